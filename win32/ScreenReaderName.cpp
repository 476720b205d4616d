#include "ScreenReaderName.h"

namespace kobunote::win32 {

HWND nameForScreenReaders(HWND control, const wchar_t *name, int labelId)
{
    HWND parent = GetParent(control);
    HWND label = CreateWindowExW(0, L"STATIC", name, WS_CHILD | SS_NOPREFIX, 0, 0, 0, 0, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(labelId)),
                                 reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (!label)
        return nullptr;
    // Directly above the control: below the window above it, or on top.
    HWND above = GetWindow(control, GW_HWNDPREV);
    SetWindowPos(label, above ? above : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return label;
}

} // namespace kobunote::win32
