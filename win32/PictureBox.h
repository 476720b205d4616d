#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kobunote::win32 {

// Picture1: shows a bitmap from its top-left corner, cut to the box. A bitmap
// drawn for the window's DPI is shown unscaled, pixel for pixel; one drawn for
// another DPI is scaled by the ratio of the two, so that it stays aligned
// with the click areas laid over it.
class PictureBox {
public:
    static constexpr const wchar_t *kClassName = L"KobunotePictureBox";

    static bool registerClass(HINSTANCE instance);
    static HWND create(HWND parent);
    // The box does not own the bitmap; it must outlive the box, or the next
    // bitmap set.
    static void setBitmap(HWND box, HBITMAP bitmap, UINT bitmapDpi);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void paint(HWND window, HDC dc);
};

} // namespace kobunote::win32
