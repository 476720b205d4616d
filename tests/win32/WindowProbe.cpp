// Reads back, from outside, what kobunote.exe shows: every top-level window
// titled こぶのーと or コブノート (the program's window and its message boxes),
// with its client area on the screen, its styles and its controls, each
// control's text as WM_GETTEXT gives it and its name and state as an
// accessibility client (a screen reader) reads them. Printed as UTF-8, one
// line each, fields separated by tabs; line breaks and tabs inside a text are
// written as \r, \n, \t and a backslash as \\.
//   window_probe [--short]
//     form <hwnd> <left> <top> <width> <height> <style> <active|inactive> <focused class> <caption>
//     box <hwnd> <left> <top> <width> <height> <default button id> <caption>
//     control <parent class> <class> <id> <left> <top> <width> <height> <style> <text> <name> <state>
//     strip <id> <left> <top> <width> <height> <frame> <face>
//     edit <id> <length> <selection> <first visible line> <modified> <can undo> <read-only>
// An icon control's text is <icon error> when it shows the system's error
// icon, <icon> for another. <name> is - when there is none; <state> is the
// accessible state in hex. A strip line is written for each click area over
// the strip, from the pixels on the screen: its place, then as left,top,
// width,height the bounds of the colour at its top-left pixel around it (a
// button's frame) and of the colour at its centre within the strip (the
// emblem's face). Control places are from their parent's client area. An
// edit line follows each edit control's: its text's length, its selection as
// start,end (- when either is past 65,535, which the message cannot say),
// and 1 or 0 for each state. --short cuts each control's text after 64
// characters, for a probe that only looks at the rest while a large memo is
// in the box. Exits with 1 when there is no such window.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <oleacc.h>

#include <algorithm>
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

// What the screen shows of a window-relative rectangle, 32-bit pixels row by
// row from the top.
class Pixels {
public:
    Pixels(HWND window, RECT r) : m_width(r.right - r.left), m_height(r.bottom - r.top)
    {
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&r), 2);
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = m_width;
        info.bmiHeader.biHeight = -m_height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void *bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, m_width, m_height, screen, r.left, r.top, SRCCOPY);
        GdiFlush();
        if (bits)
            m_pixels.assign(static_cast<const DWORD *>(bits), static_cast<const DWORD *>(bits) + m_width * m_height);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }

    bool valid() const { return !m_pixels.empty(); }
    DWORD at(int x, int y) const { return m_pixels[std::size_t(y * m_width + x)] & 0xffffff; }

    // The smallest rectangle within area that holds every pixel of colour.
    RECT boundsOf(DWORD colour, RECT area) const
    {
        RECT bounds{area.right, area.bottom, area.left, area.top};
        for (int y = std::max(0L, area.top); y < std::min(LONG(m_height), area.bottom); ++y)
            for (int x = std::max(0L, area.left); x < std::min(LONG(m_width), area.right); ++x)
                if (at(x, y) == colour) {
                    bounds.left = std::min(bounds.left, LONG(x));
                    bounds.top = std::min(bounds.top, LONG(y));
                    bounds.right = std::max(bounds.right, LONG(x + 1));
                    bounds.bottom = std::max(bounds.bottom, LONG(y + 1));
                }
        return bounds;
    }

private:
    int m_width;
    int m_height;
    std::vector<DWORD> m_pixels;
};

std::wstring rectText(const RECT &r)
{
    return number(r.left) + L"," + number(r.top) + L"," + number(r.right - r.left) + L"," + number(r.bottom - r.top);
}

// Whether the icon control shows the system's error icon: its pixels on the
// screen against that icon drawn here on the control's own background.
bool showsErrorIcon(HWND control)
{
    RECT r;
    GetClientRect(control, &r);
    const Pixels shown(control, r);
    if (!shown.valid())
        return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = r.right;
    info.bmiHeader.biHeight = -r.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const DWORD background = shown.at(0, 0);
    HBRUSH brush = CreateSolidBrush(RGB(background >> 16, (background >> 8) & 0xff, background & 0xff));
    FillRect(memory, &r, brush);
    DeleteObject(brush);
    DrawIconEx(memory, 0, 0, LoadIconW(nullptr, IDI_ERROR), r.right, r.bottom, 0, nullptr, DI_NORMAL);
    GdiFlush();
    bool same = bits != nullptr;
    for (int y = 0; same && y < r.bottom; ++y)
        for (int x = 0; same && x < r.right; ++x)
            same = (static_cast<const DWORD *>(bits)[y * r.right + x] & 0xffffff) == shown.at(x, y);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return same;
}

bool g_short = false;
constexpr std::size_t kShortText = 64;

std::wstring controlText(HWND control)
{
    if (classOf(control) == L"Static" && (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        if (!SendMessageW(control, STM_GETICON, 0, 0))
            return L"";
        return showsErrorIcon(control) ? L"<icon error>" : L"<icon>";
    }
    std::wstring text = textOf(control);
    if (g_short && text.size() > kShortText)
        text.resize(kShortText);
    return escaped(text);
}

// What an edit control says of its state, as one line.
void printEdit(HWND edit)
{
    const LRESULT selection = SendMessageW(edit, EM_GETSEL, 0, 0);
    const std::wstring selected =
        selection == -1 ? L"-" : number(LOWORD(selection)) + L"," + number(HIWORD(selection));
    const auto flag = [](bool on) { return on ? L"1" : L"0"; };
    print(L"edit\t" + number(GetDlgCtrlID(edit)) + L"\t" + number(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0)) +
          L"\t" + selected + L"\t" + number(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0)) + L"\t" +
          flag(SendMessageW(edit, EM_GETMODIFY, 0, 0)) + L"\t" + flag(SendMessageW(edit, EM_CANUNDO, 0, 0)) +
          L"\t" + flag(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY));
}

// The name and state an accessibility client reads for the control.
std::wstring accessible(HWND control)
{
    IAccessible *object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, DWORD(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void **>(&object))) ||
        !object)
        return L"-\t-";
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::wstring text = L"-";
    if (object->get_accName(self, &name) == S_OK && name && SysStringLen(name) > 0)
        text = escaped(std::wstring(name, SysStringLen(name)));
    SysFreeString(name);
    VARIANT state;
    VariantInit(&state);
    if (SUCCEEDED(object->get_accState(self, &state)) && state.vt == VT_I4)
        text += L"\t" + hex(DWORD(state.lVal));
    else
        text += L"\t-";
    object->Release();
    return text;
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
          controlText(control) + L"\t" + accessible(control));
    if (classOf(control) == L"Edit")
        printEdit(control);
    return TRUE;
}

// The strip as the screen shows it under each click area.
void printStrip(HWND form)
{
    for (HWND strip = FindWindowExW(form, nullptr, L"KobunotePictureBox", nullptr); strip;
         strip = FindWindowExW(form, strip, L"KobunotePictureBox", nullptr)) {
        RECT client;
        GetClientRect(strip, &client);
        const Pixels pixels(strip, client);
        if (!pixels.valid())
            continue;
        for (HWND area = GetWindow(strip, GW_CHILD); area; area = GetWindow(area, GW_HWNDNEXT)) {
            RECT r;
            GetWindowRect(area, &r);
            MapWindowPoints(nullptr, strip, reinterpret_cast<POINT *>(&r), 2);
            const RECT around{r.left - 8, r.top - 8, r.right + 8, r.bottom + 8};
            const DWORD corner = pixels.at(r.left, r.top);
            const DWORD centre = pixels.at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            print(L"strip\t" + number(GetDlgCtrlID(area)) + L"\t" + number(r.left) + L"\t" + number(r.top) + L"\t" +
                  number(r.right - r.left) + L"\t" + number(r.bottom - r.top) + L"\t" +
                  rectText(pixels.boundsOf(corner, around)) + L"\t" + rectText(pixels.boundsOf(centre, client)));
        }
    }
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

int wmain(int argc, wchar_t **argv)
{
    g_short = argc > 1 && std::wstring(argv[1]) == L"--short";
    CoInitialize(nullptr);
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
        if (classOf(window) != L"#32770")
            printStrip(window);
    }
    return shown ? 0 : 1;
}
