#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kobunote::win32 {

// A transparent click area over the toolbar strip: a child window that paints
// nothing of its own, never takes the focus, and tells the top-level window
// with WM_COMMAND (its id, BN_CLICKED) when a click is pressed and released
// inside it. Its window text is its name, as screen readers read it.
class ClickArea {
public:
    static constexpr const wchar_t *kClassName = L"KobunoteClickArea";

    static bool registerClass(HINSTANCE instance);
    static HWND create(HWND parent, int id, const wchar_t *name);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

} // namespace kobunote::win32
