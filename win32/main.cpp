#include "Form1.h"

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // Common controls 6 (from the manifest) give the controls and message
    // boxes the system's own look.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    Form1 window(instance);
    if (!window.create())
        return 1;
    switch (window.start()) {
    case kobunote::MemoCommands::Start::Open: break;
    case kobunote::MemoCommands::Start::HandedOver: return 0;
    case kobunote::MemoCommands::Start::Failed: return 1;
    case kobunote::MemoCommands::Start::Ended: return 0;
    }
    window.show();
    return window.run();
}
