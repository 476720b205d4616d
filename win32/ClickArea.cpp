#include "ClickArea.h"

#include <windowsx.h>

namespace kobunote::win32 {

namespace {
// Set on the window while the left button went down inside it and has not
// yet come up.
constexpr const wchar_t *kPressedProperty = L"KobunotePressed";
} // namespace

bool ClickArea::registerClass(HINSTANCE instance)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_HAND);
    // No brush: the strip beneath shows through.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszClassName = kClassName;
    return RegisterClassExW(&windowClass) != 0;
}

HWND ClickArea::create(HWND parent, int id, const wchar_t *name)
{
    return CreateWindowExW(0, kClassName, name, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
}

LRESULT CALLBACK ClickArea::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        // The parent draws the strip under this area; nothing to add.
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_LBUTTONDOWN:
        SetPropW(window, kPressedProperty, reinterpret_cast<HANDLE>(1));
        SetCapture(window);
        return 0;
    case WM_LBUTTONUP: {
        const bool pressed = RemovePropW(window, kPressedProperty) != nullptr;
        ReleaseCapture();
        RECT area;
        GetClientRect(window, &area);
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (pressed && PtInRect(&area, at)) {
            const int id = GetDlgCtrlID(window);
            SendMessageW(GetAncestor(window, GA_ROOT), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(window));
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Capture taken away (a message box, Alt+Tab): that press is void.
        if (reinterpret_cast<HWND>(lParam) != window)
            RemovePropW(window, kPressedProperty);
        return 0;
    case WM_DESTROY:
        RemovePropW(window, kPressedProperty);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace kobunote::win32
