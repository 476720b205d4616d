// Reads back, from outside, what kobunote.exe shows: every top-level window
// titled こぶのーと or コブノート (the program's window and its message boxes),
// with its client area on the screen, its styles and its controls, each
// control's text as WM_GETTEXT gives it. Printed as UTF-8, one line each,
// fields separated by tabs; line breaks and tabs inside a text are written
// as \r, \n, \t and a backslash as \\.
//   window_probe
//     form <hwnd> <left> <top> <width> <height> <style> <active|inactive> <focused class> <caption>
//     box <hwnd> <left> <top> <width> <height> <default button id> <caption>
//     control <parent class> <class> <id> <left> <top> <width> <height> <style> <text>
// (an icon control's text is <icon> when it shows one).
// Control places are from their parent's client area. Exits with 1 when
// there is no such window.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring textOf(HWND window)
{
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(std::size_t(length) + 1, L'\0');
    const LRESULT copied = SendMessageW(window, WM_GETTEXT, WPARAM(text.size()), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::size_t(copied));
    return text;
}

std::wstring classOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring escaped(const std::wstring &text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'\\': out += L"\\\\"; break;
        case L'\r': out += L"\\r"; break;
        case L'\n': out += L"\\n"; break;
        case L'\t': out += L"\\t"; break;
        default: out += c;
        }
    }
    return out;
}

std::wstring hex(unsigned long value)
{
    wchar_t buffer[16];
    swprintf(buffer, 16, L"%08lx", value);
    return buffer;
}

std::wstring number(long long value) { return std::to_wstring(value); }

// Bytes as they are, whatever the console's code page.
void print(const std::wstring &line)
{
    const std::wstring withEnd = line + L"\n";
    const int size = WideCharToMultiByte(CP_UTF8, 0, withEnd.data(), int(withEnd.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, withEnd.data(), int(withEnd.size()), bytes.data(), size, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

std::wstring clientOnScreen(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return number(origin.x) + L"\t" + number(origin.y) + L"\t" + number(client.right) + L"\t" + number(client.bottom);
}

// An icon control's text is <icon> when it shows one.
std::wstring controlText(HWND control)
{
    if (classOf(control) == L"Static" && (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
        return SendMessageW(control, STM_GETICON, 0, 0) ? L"<icon>" : L"";
    return escaped(textOf(control));
}

BOOL CALLBACK printControl(HWND control, LPARAM)
{
    HWND parent = GetParent(control);
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
    print(L"control\t" + classOf(parent) + L"\t" + classOf(control) + L"\t" + number(GetDlgCtrlID(control)) + L"\t" +
          number(r.left) + L"\t" + number(r.top) + L"\t" + number(r.right - r.left) + L"\t" +
          number(r.bottom - r.top) + L"\t" + hex(DWORD(GetWindowLongW(control, GWL_STYLE))) + L"\t" +
          controlText(control));
    return TRUE;
}

// The id of the button that Return presses: the one drawn as the default.
int defaultButton(HWND box)
{
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (classOf(child) == L"Button" && (GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return GetDlgCtrlID(child);
    return 0;
}

BOOL CALLBACK collect(HWND window, LPARAM found)
{
    const std::wstring caption = textOf(window);
    if (caption == L"こぶのーと" || caption == L"コブノート")
        reinterpret_cast<std::vector<HWND> *>(found)->push_back(window);
    return TRUE;
}

} // namespace

int wmain()
{
    std::vector<HWND> found;
    EnumWindows(collect, reinterpret_cast<LPARAM>(&found));
    int shown = 0;
    for (HWND window : found) {
        if (!IsWindowVisible(window))
            continue;
        ++shown;
        const std::wstring caption = textOf(window);
        if (classOf(window) == L"#32770") {
            print(L"box\t" + hex(DWORD(reinterpret_cast<UINT_PTR>(window))) + L"\t" + clientOnScreen(window) + L"\t" +
                  number(defaultButton(window)) + L"\t" + escaped(caption));
        } else {
            GUITHREADINFO thread{};
            thread.cbSize = sizeof thread;
            GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
            const std::wstring focused = thread.hwndFocus ? classOf(thread.hwndFocus) : L"-";
            print(L"form\t" + hex(DWORD(reinterpret_cast<UINT_PTR>(window))) + L"\t" + clientOnScreen(window) + L"\t" +
                  hex(DWORD(GetWindowLongW(window, GWL_STYLE))) + L"\t" +
                  (GetForegroundWindow() == window ? L"active" : L"inactive") + L"\t" + focused + L"\t" +
                  escaped(caption));
        }
        EnumChildWindows(window, printControl, 0);
    }
    return shown ? 0 : 1;
}
