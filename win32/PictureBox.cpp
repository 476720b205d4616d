/*
 * Shows a bitmap in a child window that keeps its state in its own extra bytes. setBitmap stores
 * the handle and its DPI there and asks for a repaint; paint reads both back when the window
 * procedure gets WM_PAINT or WM_PRINTCLIENT. registerClass must succeed before create, as it
 * reserves those bytes.
 */
#include "PictureBox.h"

#include "Dpi.h"

namespace kobunote::win32 {

namespace {
// The bitmap and the DPI it is drawn for, in the window's extra bytes.
constexpr int kBitmapIndex = 0;
// Offsets count bytes: in a 64-bit build the handle is at 0, the DPI at 8, and 16 are reserved.
constexpr int kBitmapDpiIndex = sizeof(LONG_PTR);
constexpr int kExtraBytes = 2 * sizeof(LONG_PTR);
} // namespace

bool PictureBox::registerClass(HINSTANCE instance)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    windowClass.cbWndExtra = kExtraBytes;
    return RegisterClassExW(&windowClass) != 0;
}

HWND PictureBox::create(HWND parent)
{
    // No WS_CLIPCHILDREN: the strip is drawn under the click areas too.
    return CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent, nullptr,
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
}

void PictureBox::setBitmap(HWND box, HBITMAP bitmap, UINT bitmapDpi)
{
    SetWindowLongPtrW(box, kBitmapIndex, reinterpret_cast<LONG_PTR>(bitmap));
    SetWindowLongPtrW(box, kBitmapDpiIndex, LONG_PTR(bitmapDpi));
    InvalidateRect(box, nullptr, FALSE);
}

LRESULT CALLBACK PictureBox::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        // The bitmap covers the whole box.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        paint(window, dc);
        EndPaint(window, &ps);
        return 0;
    }
    // The caller supplies the DC in wParam, so BeginPaint and EndPaint are not used.
    case WM_PRINTCLIENT:
        paint(window, reinterpret_cast<HDC>(wParam));
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void PictureBox::paint(HWND window, HDC dc)
{
    auto bitmap = reinterpret_cast<HBITMAP>(GetWindowLongPtrW(window, kBitmapIndex));
    const int bitmapDpi = int(GetWindowLongPtrW(window, kBitmapDpiIndex));
    BITMAP info{};
    // Extra bytes start as zero, so a box without a bitmap draws nothing. A zero DPI must not
    // reach the MulDiv divisions below.
    if (!bitmap || bitmapDpi <= 0 || !GetObjectW(bitmap, sizeof info, &info))
        return;
    HDC source = CreateCompatibleDC(dc);
    if (!source)
        return;
    HGDIOBJ old = SelectObject(source, bitmap);
    const int dpi = int(Dpi::of(window).dotsPerInch());
    if (dpi == bitmapDpi) {
        BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    } else {
        SetStretchBltMode(dc, HALFTONE);
        // HALFTONE requires the brush origin to be set again after the mode, or the brush can be
        // misaligned.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        // A 300-pixel-wide bitmap drawn for 96 DPI becomes 450 wide at 144.
        StretchBlt(dc, 0, 0, MulDiv(info.bmWidth, dpi, bitmapDpi), MulDiv(info.bmHeight, dpi, bitmapDpi), source, 0, 0,
                   info.bmWidth, info.bmHeight, SRCCOPY);
    }
    // The bitmap belongs to the caller, so it is released from the DC before that is deleted.
    SelectObject(source, old);
    DeleteDC(source);
}

} // namespace kobunote::win32
