#include "Form1.h"

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // Common controls 6 (from the manifest) give the controls and message
    // boxes the system's own look.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    kobunote::win32::Form1 window(instance);
    if (!window.create())
        return 1;
    if (const auto exitCode = kobunote::MemoCommands::exitCodeWithoutWindow(window.start()))
        return *exitCode;
    window.show();
    return window.run();
}
