#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kobunote::win32 {

// Picture1: shows a bitmap from its top-left corner, cut to the box. At 96
// dpi the bitmap is drawn unscaled; at other DPIs it is scaled as the twips
// are, so that it stays aligned with the click areas laid over it.
class PictureBox {
public:
    static constexpr const wchar_t *kClassName = L"KobunotePictureBox";

    static bool registerClass(HINSTANCE instance);
    // The box does not own the bitmap; it must outlive the box.
    static HWND create(HWND parent, HBITMAP bitmap);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void paint(HWND window, HDC dc);
};

} // namespace kobunote::win32
