# Adds the program's icon and version information to a Windows target:
#   kobunote_add_windows_resources(TARGET)
# The .rc is configured from assets/ with the project's one version, so the
# function works from any folder, whichever is added first.
function(kobunote_add_windows_resources target)
    set(rc ${PROJECT_BINARY_DIR}/assets/kobunote.rc)
    configure_file(${PROJECT_SOURCE_DIR}/assets/kobunote.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    # The resource compiler reports no dependencies: the icon named here.
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
        OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/assets/kobunote.ico)
    # The .rc finds the icon through the assets folder.
    target_include_directories(${target} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${PROJECT_SOURCE_DIR}/assets>)
endfunction()
