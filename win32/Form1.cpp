#include "Form1.h"

#include "ClickArea.h"
#include "Dpi.h"
#include "FormDesign.h"
#include "MemoBox.h"
#include "Messages.h"
#include "PictureBox.h"
#include "ScreenReaderName.h"
#include "WindowPlacement.h"

#include <imm.h>

#include <string>
#include <tuple>

namespace kobunote::win32 {

namespace {

constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = 0;

// Control ids; the click areas report theirs with WM_COMMAND.
enum : int {
    kHozonId = 101,
    kKobuId,
    kOwaruId,
    kLabel1Id,
    kTxt1Id,
    kTxtFlagId,
    // The memo box's name for screen readers.
    kTxt1NameId,
    // Keys handled by the window rather than by the memo box.
    kSaveKeyId = 201,
    kSelectAllKeyId,
};

// Posted by the thread pool when a later start asks for this window.
constexpr UINT kOtherStartMessage = WM_APP + 1;

// The journal's timer, on the window.
constexpr UINT_PTR kJournalTimerId = 1;

void CALLBACK otherStartSignalled(void *window, BOOLEAN)
{
    PostMessageW(static_cast<HWND>(window), kOtherStartMessage, 0, 0);
}

// MessageBoxW's boxes are of the system's dialog class.
bool isMessageBox(HWND window)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return std::wstring_view(name) == L"#32770";
}

BOOL CALLBACK closeBox(HWND window, LPARAM)
{
    if (isMessageBox(window))
        EndDialog(window, IDCANCEL);
    return TRUE;
}

std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

COLORREF colour(const design::Rgb &rgb) { return RGB(rgb.red, rgb.green, rgb.blue); }

// While a message box of ours is up: its buttons are labelled はい and いいえ
// whatever the system's language would call them, and a box sized to a short
// message is widened to show its whole title.
class BoxHook {
public:
    BoxHook() { t_hook = SetWindowsHookExW(WH_CALLWNDPROCRET, procedure, nullptr, GetCurrentThreadId()); }
    ~BoxHook()
    {
        if (t_hook)
            UnhookWindowsHookEx(t_hook);
        t_hook = nullptr;
    }
    BoxHook(const BoxHook &) = delete;
    BoxHook &operator=(const BoxHook &) = delete;

private:
    static LRESULT CALLBACK procedure(int code, WPARAM wParam, LPARAM lParam)
    {
        // Once the box has laid itself out, before it is shown.
        const auto *call = reinterpret_cast<const CWPRETSTRUCT *>(lParam);
        if (code == HC_ACTION && call->message == WM_INITDIALOG && isMessageBox(call->hwnd)) {
            if (GetDlgItem(call->hwnd, IDYES) && GetDlgItem(call->hwnd, IDNO)) {
                SetDlgItemTextW(call->hwnd, IDYES, wide(kobunote::messages::kYes).c_str());
                SetDlgItemTextW(call->hwnd, IDNO, wide(kobunote::messages::kNo).c_str());
            }
            widenForTitle(call->hwnd);
        }
        return CallNextHookEx(t_hook, code, wParam, lParam);
    }

    static void widenForTitle(HWND box)
    {
        wchar_t title[128] = {};
        const int length = GetWindowTextW(box, title, 128);
        const Dpi dpi = Dpi::of(box);
        LOGFONTW captionFont = dpi.captionFont();
        HDC dc = GetDC(box);
        if (!dc)
            return;
        HFONT font = CreateFontIndirectW(&captionFont);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE text{};
        GetTextExtentPoint32W(dc, title, length, &text);
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(box, dc);
        // Room beside the title for the window menu's icon and for as many
        // title-bar buttons as a window manager may draw.
        const int needed = text.cx + GetSystemMetrics(SM_CXSMICON) + 4 * GetSystemMetrics(SM_CXSIZE) + dpi.scaled(48);
        RECT outer;
        GetWindowRect(box, &outer);
        const int extra = needed - (outer.right - outer.left);
        if (extra <= 0)
            return;
        // Wider on both sides: the text and the buttons stay centred.
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            RECT r;
            GetWindowRect(child, &r);
            MapWindowPoints(nullptr, box, reinterpret_cast<POINT *>(&r), 2);
            MoveWindow(child, r.left + extra / 2, r.top, r.right - r.left, r.bottom - r.top, FALSE);
        }
        SetWindowPos(box, nullptr, outer.left - extra / 2, outer.top, outer.right - outer.left + extra,
                     outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    static inline thread_local HHOOK t_hook = nullptr;
};

HFONT fontOf(const LOGFONTW &font) { return CreateFontIndirectW(&font); }

} // namespace

Form1::Form1(HINSTANCE instance, kobunote::MemoFile memoFile)
    : m_instance(instance),
      m_clientHeightTwips(design::kExpandedClientHeightTwips),
      m_commands(*this, std::move(memoFile), kobunote::MemoRescue(), m_log)
{
}

Form1::~Form1()
{
    stopWatchingOtherStarts();
    if (m_window)
        DestroyWindow(m_window);
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(m_strip), static_cast<HGDIOBJ>(m_background),
                           static_cast<HGDIOBJ>(m_memoFont), static_cast<HGDIOBJ>(m_noticeFont)})
        if (object)
            DeleteObject(object);
    if (m_keys)
        DestroyAcceleratorTable(m_keys);
    for (HICON icon : {m_bigIcon, m_smallIcon})
        if (icon)
            DestroyIcon(icon);
}

bool Form1::create()
{
    if (!loadResources() || !registerClasses() || !createWindow() || !createControls())
        return false;
    addKeys();
    const Dpi dpi = Dpi::of(m_window);
    layOut(dpi);
    placeOnScreen();
    return m_strip != nullptr;
}

bool Form1::loadResources()
{
    m_background = CreateSolidBrush(colour(design::kBackgroundColour));
    return m_background != nullptr;
}

bool Form1::registerClasses()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = m_instance;
    windowClass.hIcon = LoadIconW(m_instance, L"IDI_ICON1");
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(m_instance, L"IDI_ICON1", IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = m_background;
    windowClass.lpszClassName = kClassName;
    return RegisterClassExW(&windowClass) && PictureBox::registerClass(m_instance) &&
           ClickArea::registerClass(m_instance);
}

bool Form1::createWindow()
{
    // Made at the design place, then sized for the DPI of the screen it is on.
    const Dpi systemDpi = Dpi::of(nullptr);
    const RECT outer = outerRect(systemDpi, POINT{systemDpi.pixels(design::kClientAreaTwips.left),
                                                  systemDpi.pixels(design::kClientAreaTwips.top)},
                                 m_clientHeightTwips);
    m_window = CreateWindowExW(kExStyle, kClassName, wide(design::kCaption).c_str(), kStyle, outer.left, outer.top,
                               outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, m_instance, this);
    return m_window != nullptr;
}

bool Form1::createControls()
{
    const auto child = [this](const wchar_t *windowClass, const wchar_t *text, DWORD style, int id) {
        return CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, m_window,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), m_instance, nullptr);
    };
    Picture1 = PictureBox::create(m_window);
    if (!Picture1)
        return false;
    Hozon = ClickArea::create(Picture1, kHozonId, wide(design::kHozonName).c_str());
    Kobu = ClickArea::create(Picture1, kKobuId, wide(design::kKobuName).c_str());
    Owaru = ClickArea::create(Picture1, kOwaruId, wide(design::kOwaruName).c_str());
    Label1 = child(L"STATIC", wide(design::kNoticeText).c_str(),
                   WS_CLIPSIBLINGS | SS_RIGHT | SS_CENTERIMAGE | SS_NOPREFIX, kLabel1Id);
    txt1 = MemoBox::create(m_window, kTxt1Id);
    // Never shown, so that no screen reader reads a stray "1"; the roll-up
    // rule reads its caption all the same.
    txtFlag = CreateWindowExW(0, L"STATIC", wide(design::kExpandedFlag).c_str(), WS_CHILD | SS_NOPREFIX, 0, 0, 0, 0,
                              m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTxtFlagId)), m_instance, nullptr);
    if (!Hozon || !Kobu || !Owaru || !Label1 || !txt1 || !txtFlag)
        return false;
    // The memo box lies over the notice's last 15 twips.
    SetWindowPos(txt1, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!nameForScreenReaders(txt1, wide(design::kTxt1Name).c_str(), kTxt1NameId))
        return false;
    return true;
}

void Form1::addKeys()
{
    ACCEL keys[] = {
        {FVIRTKEY | FCONTROL, 'S', kSaveKeyId},
        {FVIRTKEY | FCONTROL, 'A', kSelectAllKeyId},
    };
    m_keys = CreateAcceleratorTableW(keys, int(std::size(keys)));
}

void Form1::placeOnScreen()
{
    // Always opens expanded at the same place, from the primary screen's
    // top-left corner (0, 0 on Windows), moved only as far as it takes to
    // stand on the screen's work area.
    const Dpi dpi = Dpi::of(m_window);
    const design::Rect clientPixels = design::pixels(design::kClientAreaTwips, int(dpi.dotsPerInch()));
    const RECT frame = dpi.windowRectForClient(RECT{0, 0, 0, 0}, kStyle, kExStyle);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor))
        work = monitor.rcWork;
    const kobunote::placement::Place place =
        kobunote::placement::place(clientPixels, {-frame.left, -frame.top, frame.right, frame.bottom},
                                   {work.left, work.top, work.right - work.left, work.bottom - work.top});
    // Made there already when the screen has room: not moved again.
    RECT now{};
    if (GetWindowRect(m_window, &now) && now.left == place.outer.left && now.top == place.outer.top &&
        now.right - now.left == place.outer.width && now.bottom - now.top == place.outer.height)
        return;
    SetWindowPos(m_window, nullptr, place.outer.left, place.outer.top, place.outer.width, place.outer.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

kobunote::MemoCommands::Start Form1::start()
{
    const auto started = m_commands.start();
    if (started == kobunote::MemoCommands::Start::Open)
        watchOtherStarts();
    return started;
}

void Form1::watchOtherStarts()
{
    const std::intptr_t wake = m_commands.wakeHandle();
    if (wake < 0 || m_otherStartsWait)
        return;
    if (!RegisterWaitForSingleObject(&m_otherStartsWait, reinterpret_cast<HANDLE>(wake), otherStartSignalled,
                                     m_window, INFINITE, WT_EXECUTEONLYONCE))
        m_otherStartsWait = nullptr;
}

void Form1::stopWatchingOtherStarts()
{
    if (!m_otherStartsWait)
        return;
    // Waits for a callback under way: none may post after this.
    UnregisterWaitEx(m_otherStartsWait, INVALID_HANDLE_VALUE);
    m_otherStartsWait = nullptr;
}

void Form1::otherStartAsked()
{
    stopWatchingOtherStarts();
    if (m_commands.ending())
        return;
    // Takes the requests, which resets the event before the wait is armed
    // again.
    m_commands.otherStartAsked();
    watchOtherStarts();
}

void Form1::show()
{
    ShowWindow(m_window, SW_SHOWNORMAL);
    UpdateWindow(m_window);
    SetForegroundWindow(m_window);
    SetFocus(txt1);
}

int Form1::run()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (m_keys && TranslateAcceleratorW(m_window, m_keys, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return int(message.wParam);
}

LRESULT CALLBACK Form1::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *form = static_cast<Form1 *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        form->m_window = window;
    }
    auto *form = reinterpret_cast<Form1 *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    return form->handle(message, wParam, lParam);
}

LRESULT Form1::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kOtherStartMessage:
        otherStartAsked();
        return 0;
    case WM_COMMAND:
        // Every change of the memo box's text, by keys, paste or input method.
        if (LOWORD(wParam) == kTxt1Id && HIWORD(wParam) == EN_CHANGE)
            m_commands.memoChanged();
        else
            command(LOWORD(wParam));
        return 0;
    case WM_TIMER:
        if (wParam != kJournalTimerId)
            return DefWindowProcW(m_window, message, wParam, lParam);
        // One shot.
        KillTimer(m_window, kJournalTimerId);
        m_commands.journalDue();
        return 0;
    case WM_CTLCOLORSTATIC: {
        // Labels on the window's own colour; the notice in blue.
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetBkMode(dc, TRANSPARENT);
        SetBkColor(dc, colour(design::kBackgroundColour));
        if (reinterpret_cast<HWND>(lParam) == Label1)
            SetTextColor(dc, colour(design::kNoticeColour));
        return reinterpret_cast<LRESULT>(m_background);
    }
    case WM_ACTIVATE:
        // Back to the window, back to the memo box, unless it is rolled
        // away: then the window keeps the keys, and does nothing with them.
        if (LOWORD(wParam) != WA_INACTIVE && txt1 && IsWindowEnabled(txt1))
            SetFocus(txt1);
        return 0;
    case WM_SETFOCUS:
        if (txt1 && IsWindowEnabled(txt1))
            SetFocus(txt1);
        return 0;
    case WM_CLOSE:
        // The rules end the program, or keep it when the user stays.
        m_commands.close();
        return 0;
    case WM_QUERYENDSESSION:
        // Never refused: the memo is saved when the session does end.
        return TRUE;
    case WM_ENDSESSION:
        // The process may be gone once this returns: saved now, no box.
        if (wParam)
            m_commands.endBySystem();
        return 0;
    case WM_DPICHANGED: {
        const Dpi dpi(HIWORD(wParam));
        layOut(dpi);
        const RECT *suggested = reinterpret_cast<const RECT *>(lParam);
        // Where the system puts the window, at the size the twips give.
        RECT frame = dpi.windowRectForClient(RECT{0, 0, 0, 0}, kStyle, kExStyle);
        const RECT outer = outerRect(dpi, POINT{suggested->left - frame.left, suggested->top - frame.top},
                                     m_clientHeightTwips);
        SetWindowPos(m_window, nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    default:
        return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

void Form1::command(int id)
{
    switch (id) {
    case kHozonId:
    case kSaveKeyId:
        m_commands.save();
        break;
    case kOwaruId:
        m_commands.finish();
        break;
    case kKobuId:
        m_commands.toggleRollUp();
        break;
    case kSelectAllKeyId:
        SendMessageW(txt1, EM_SETSEL, 0, -1);
        break;
    default:
        break;
    }
}

void Form1::layOut(const Dpi &dpi)
{
    const auto place = [&dpi](HWND control, const design::Rect &twips) {
        const RECT r = dpi.rect(twips);
        SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place(Picture1, design::kPicture1Twips);
    place(Hozon, design::kHozonTwips);
    place(Kobu, design::kKobuTwips);
    place(Owaru, design::kOwaruTwips);
    place(Label1, design::kLabel1Twips);
    place(txt1, design::kTxt1Twips);
    place(txtFlag, design::kTxtFlagTwips);

    LOGFONTW memo = dpi.messageFont();
    LOGFONTW notice = memo;
    notice.lfHeight = -dpi.scaled(design::kNoticeFontPixels);
    for (HFONT *font : {&m_memoFont, &m_noticeFont})
        if (*font)
            DeleteObject(*font);
    m_memoFont = fontOf(memo);
    m_noticeFont = fontOf(notice);
    SendMessageW(txt1, WM_SETFONT, reinterpret_cast<WPARAM>(m_memoFont), TRUE);
    // A little room between the border and the text, at every DPI.
    const int margin = dpi.scaled(3);
    SendMessageW(txt1, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margin, margin));
    SendMessageW(Label1, WM_SETFONT, reinterpret_cast<WPARAM>(m_noticeFont), TRUE);
    SendMessageW(txtFlag, WM_SETFONT, reinterpret_cast<WPARAM>(m_noticeFont), TRUE);
    showStrip(dpi);
    setIcons(dpi);
}

bool Form1::showStrip(const Dpi &dpi)
{
    const int stripDpi = design::stripDpi(int(dpi.dotsPerInch()));
    if (m_strip && m_stripDpi == UINT(stripDpi))
        return true;
    // The resource's id is the DPI it is drawn for.
    auto strip = static_cast<HBITMAP>(
        LoadImageW(m_instance, MAKEINTRESOURCEW(stripDpi), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!strip)
        return false;
    PictureBox::setBitmap(Picture1, strip, UINT(stripDpi));
    if (m_strip)
        DeleteObject(m_strip);
    m_strip = strip;
    m_stripDpi = UINT(stripDpi);
    return true;
}

void Form1::setIcons(const Dpi &dpi)
{
    // At the system's DPI the class's icons are the sizes asked for: a
    // window that sets none shows those, and the window manager is handed
    // them once, not three times (5 ms of a start under Wine).
    if (!m_bigIcon && !m_smallIcon && dpi.metric(SM_CXICON) == GetSystemMetrics(SM_CXICON) &&
        dpi.metric(SM_CYICON) == GetSystemMetrics(SM_CYICON) &&
        dpi.metric(SM_CXSMICON) == GetSystemMetrics(SM_CXSMICON) &&
        dpi.metric(SM_CYSMICON) == GetSystemMetrics(SM_CYSMICON))
        return;
    // The icon file holds each size the system asks for at 100 to 200 %;
    // between them the system scales the nearest.
    const auto load = [&](int width, int height) {
        return static_cast<HICON>(
            LoadImageW(m_instance, L"IDI_ICON1", IMAGE_ICON, dpi.metric(width), dpi.metric(height), 0));
    };
    for (auto [icon, kind, width, height] : {std::tuple{&m_bigIcon, ICON_BIG, SM_CXICON, SM_CYICON},
                                             std::tuple{&m_smallIcon, ICON_SMALL, SM_CXSMICON, SM_CYSMICON}}) {
        HICON loaded = load(width, height);
        if (!loaded)
            continue;
        SendMessageW(m_window, WM_SETICON, WPARAM(kind), reinterpret_cast<LPARAM>(loaded));
        if (*icon)
            DestroyIcon(*icon);
        *icon = loaded;
    }
}

RECT Form1::outerRect(const Dpi &dpi, POINT clientTopLeft, int clientHeightTwips) const
{
    const RECT client{clientTopLeft.x, clientTopLeft.y, clientTopLeft.x + dpi.pixels(design::kClientAreaTwips.width),
                      clientTopLeft.y + dpi.pixels(clientHeightTwips)};
    return dpi.windowRectForClient(client, kStyle, kExStyle);
}

HWND Form1::boxOwner() const
{
    return m_window && IsWindowVisible(m_window) ? m_window : nullptr;
}

void Form1::commitComposition()
{
    HIMC context = ImmGetContext(txt1);
    if (!context)
        return;
    ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
    ImmReleaseContext(txt1, context);
    // The result may come as posted messages: into the box before it is read.
    MSG message;
    for (const auto &[first, last] : {std::pair<UINT, UINT>{WM_IME_STARTCOMPOSITION, WM_IME_KEYLAST},
                                      std::pair<UINT, UINT>{WM_CHAR, WM_CHAR},
                                      std::pair<UINT, UINT>{WM_IME_SETCONTEXT, WM_IME_KEYUP}})
        while (PeekMessageW(&message, txt1, first, last, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
}

std::u16string Form1::memoText()
{
    commitComposition();
    return copyCommittedText()();
}

kobunote::MemoView::TextCopy Form1::copyCommittedText()
{
    // A conversion still open lives in the input method's window, not in
    // the box's text.
    return [text = MemoBox::text(txt1)] { return text; };
}

void Form1::startJournalTimer(int milliseconds)
{
    // The same id again replaces the time.
    SetTimer(m_window, kJournalTimerId, UINT(milliseconds), nullptr);
}

void Form1::stopJournalTimer()
{
    KillTimer(m_window, kJournalTimerId);
}

void Form1::setMemoText(std::u16string_view memo)
{
    MemoBox::setText(txt1, memo);
}

void Form1::setBusy(bool busy)
{
    // The cursor changes at once; while the work holds the message loop, no
    // WM_SETCURSOR comes to put the arrow back.
    if (busy && m_busy++ == 0)
        m_cursorBeforeBusy = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    else if (!busy && --m_busy == 0)
        SetCursor(m_cursorBeforeBusy ? m_cursorBeforeBusy : LoadCursorW(nullptr, IDC_ARROW));
}

int Form1::showBox(std::u16string_view text, UINT type)
{
    BoxHook hook;
    return MessageBoxW(boxOwner(), wide(text).c_str(), wide(design::kApplicationTitle).c_str(), type);
}

void Form1::tell(std::u16string_view message)
{
    showBox(message, MB_OK);
}

void Form1::showError(const kobunote::ErrorReport &report)
{
    // The error icon, so that a failure never looks like ほぞんしました。.
    showBox(report.text(), MB_OK | MB_ICONERROR);
}

bool Form1::ask(std::u16string_view question)
{
    return showBox(question, MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

std::u16string Form1::rollUpFlag()
{
    std::wstring flag(std::size_t(GetWindowTextLengthW(txtFlag)) + 1, L'\0');
    flag.resize(std::size_t(GetWindowTextW(txtFlag, flag.data(), int(flag.size()))));
    return std::u16string(flag.begin(), flag.end());
}

void Form1::setRollUp(int clientHeightTwips, std::u16string_view flag)
{
    // Rolled up, the memo box lies out of sight: no key may reach it, and a
    // conversion still open goes in first. Unrolled, it has the focus back.
    const bool rolledUp = clientHeightTwips < design::kExpandedClientHeightTwips;
    if (rolledUp) {
        commitComposition();
        EnableWindow(txt1, FALSE);
        if (GetFocus() == txt1 || !GetFocus())
            SetFocus(m_window);
    } else {
        EnableWindow(txt1, TRUE);
    }
    m_clientHeightTwips = clientHeightTwips;
    // Only the height changes: the window shrinks and grows at its lower edge.
    RECT window;
    GetWindowRect(m_window, &window);
    const Dpi dpi = Dpi::of(m_window);
    const RECT outer = outerRect(dpi, POINT{0, 0}, clientHeightTwips);
    SetWindowPos(m_window, nullptr, 0, 0, window.right - window.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextW(txtFlag, wide(flag).c_str());
    if (!rolledUp && GetForegroundWindow() == m_window)
        SetFocus(txt1);
}

void Form1::bringToFront()
{
    if (IsIconic(m_window))
        ShowWindow(m_window, SW_RESTORE);
    SetWindowPos(m_window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    // A box the window shows comes first; the later start has handed its
    // leave to take the foreground on to this process.
    SetForegroundWindow(GetLastActivePopup(m_window));
}

void Form1::closeBoxes()
{
    EnumThreadWindows(GetCurrentThreadId(), closeBox, 0);
}

void Form1::end()
{
    // The claim and its event go with the ending program.
    stopWatchingOtherStarts();
    ShowWindow(m_window, SW_HIDE);
    closeBoxes();
    // Non-zero after a system end that could not save.
    PostQuitMessage(m_commands.exitCode());
}

} // namespace kobunote::win32
