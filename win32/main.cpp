#include "Form1.h"
#include "RunningCopy.h"

#include <commctrl.h>

#include <optional>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // Common controls 6 (from the manifest) give the controls and message
    // boxes the system's own look.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    // A memo whose place cannot be found is not kept from being shown: the
    // window's load reports that.
    std::optional<RunningCopy> copy;
    try {
        copy.emplace(kobunote::MemoFilePath());
    } catch (const std::exception &) {
    }
    if (copy && !copy->takeOrRaise())
        return 0;

    Form1 window(instance);
    if (!window.create())
        return 1;
    if (copy)
        copy->mark(window.handle());
    if (!window.load())
        return 1;
    window.show();
    return window.run();
}
