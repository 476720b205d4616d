#include "MemoBox.h"

#include "FormDesign.h"

#include <imm.h>
#include <oleacc.h>
#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cwctype>
#include <optional>
#include <tuple>
#include <utility>

namespace kobunote::win32 {

namespace {

constexpr UINT_PTR kIdleTimerId = 1;
constexpr UINT_PTR kAutoScrollTimerId = 2;

// The context menu's commands.
enum : UINT { kUndoCommand = 1, kRedoCommand, kCutCommand, kCopyCommand, kPasteCommand, kDeleteCommand,
              kSelectAllCommand };

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// What a word is made of: a run of one kind.
enum class Kind { Space, Break, Word, Hiragana, Katakana, Kanji, Other };

Kind kindOf(char16_t c)
{
    if (c == u'\n')
        return Kind::Break;
    if (c == u' ' || c == u'\t' || c == u'\u3000')
        return Kind::Space;
    if ((c >= 0x3041 && c <= 0x309F))
        return Kind::Hiragana;
    if ((c >= 0x30A0 && c <= 0x30FF) || (c >= 0xFF66 && c <= 0xFF9F))
        return Kind::Katakana;
    if ((c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || c == u'々' || (c >= 0xD800 && c <= 0xDFFF))
        return Kind::Kanji;
    if (c == u'_' || std::iswalnum(wint_t(c)) || (c >= 0xFF10 && c <= 0xFF5A))
        return Kind::Word;
    return Kind::Other;
}

// Text from outside (paste, WM_SETTEXT, EM_REPLACESEL) with one LF per line
// break, whether it came as CR LF, CR or LF; no NUL, which would cut the
// memo short wherever it is read as a C string.
std::u16string withLineFeeds(const wchar_t *text, std::size_t length)
{
    std::u16string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const wchar_t c = text[i];
        if (c == L'\r') {
            out.push_back(u'\n');
            if (i + 1 < length && text[i + 1] == L'\n')
                ++i;
        } else if (c != L'\0') {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

std::wstring withCrLf(std::u16string_view text)
{
    std::wstring out;
    out.reserve(text.size() + text.size() / 16);
    for (char16_t c : text) {
        if (c == u'\n')
            out.push_back(L'\r');
        out.push_back(wchar_t(c));
    }
    return out;
}

// Wine's oleacc exports the edit proxy's name with nothing behind it:
// called, it ends the process.
bool hasEditProxy()
{
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return !wine;
}

bool control() { return GetKeyState(VK_CONTROL) < 0; }
bool shift() { return GetKeyState(VK_SHIFT) < 0; }

} // namespace

bool MemoBox::registerClass(HINSTANCE instance)
{
    // The system's edit control answers to the name too, until ours is
    // registered: a class of the program's own comes first.
    WNDCLASSEXW boxClass{};
    boxClass.cbSize = sizeof boxClass;
    if (GetClassInfoExW(instance, kClassName, &boxClass) && boxClass.lpfnWndProc == procedure)
        return true;
    boxClass = WNDCLASSEXW{};
    boxClass.cbSize = sizeof boxClass;
    boxClass.style = CS_DBLCLKS;
    boxClass.lpfnWndProc = procedure;
    boxClass.hInstance = instance;
    boxClass.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    boxClass.lpszClassName = kClassName;
    return RegisterClassExW(&boxClass) != 0;
}

HWND MemoBox::create(HWND parent, int id)
{
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    if (!registerClass(instance))
        return nullptr;
    // The edit control's style bits, which the accessible proxy reads.
    return CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"",
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                               ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL,
                           0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

std::u16string MemoBox::text(HWND box)
{
    MemoBox *self = of(box);
    return self ? self->m_text.text() : std::u16string();
}

void MemoBox::setText(HWND box, std::u16string_view memo)
{
    if (MemoBox *self = of(box))
        self->setMemo(std::u16string(memo));
}

MemoBox::MemoBox(HWND box) : m_box(box), m_layout(m_text)
{
    m_measureDc = CreateCompatibleDC(nullptr);
    setFont(nullptr);
}

MemoBox::~MemoBox()
{
    if (m_measureDc)
        DeleteDC(m_measureDc);
}

MemoBox *MemoBox::of(HWND box)
{
    // Ours, not the system's edit control of the same name.
    if (!box || GetClassLongPtrW(box, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(&procedure))
        return nullptr;
    return reinterpret_cast<MemoBox *>(GetWindowLongPtrW(box, GWLP_USERDATA));
}

LRESULT CALLBACK MemoBox::procedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *self = new MemoBox(box);
        SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto *self = reinterpret_cast<MemoBox *>(GetWindowLongPtrW(box, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(box, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(box, GWLP_USERDATA, 0);
        delete self;
        return DefWindowProcW(box, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

void MemoBox::setFont(HFONT font)
{
    m_font = font;
    SelectObject(m_measureDc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(m_measureDc, &metrics);
    m_lineHeight = std::max<int>(1, metrics.tmHeight);
    SIZE space{};
    GetTextExtentPoint32W(m_measureDc, L" ", 1, &space);
    const int tabWidth = 8 * space.cx;
    HDC dc = m_measureDc;
    m_layout.setMeasure([dc, tabWidth](std::u16string_view c) {
        if (c.size() == 1 && c[0] == u'\t')
            return tabWidth;
        SIZE size{};
        GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t *>(c.data()), int(c.size()), &size);
        return int(size.cx);
    });
    m_top = {};
    m_top = m_layout.placeOf(m_layout.startOf(m_top));
    startIdle();
}

void MemoBox::setMemo(std::u16string memo)
{
    m_text.setText(std::move(memo));
    m_layout.reset();
    m_history.clear();
    m_position = m_anchor = 0;
    m_atLineEnd = false;
    m_wantedX = -1;
    m_top = {};
    m_highSurrogate = 0;
    updateScrollBar();
    updateCaret();
    InvalidateRect(m_box, nullptr, FALSE);
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, m_box, OBJID_CLIENT, CHILDID_SELF);
    startIdle();
}

void MemoBox::edit(std::size_t from, std::size_t to, std::u16string_view text, EditKind kind)
{
    from = std::min(from, m_text.size());
    to = std::clamp(to, from, m_text.size());
    if (from == to && text.empty())
        return;
    m_history.record({from, m_text.text().substr(from, to - from), std::u16string(text), m_position, m_anchor, kind});
    change(from, to - from, text, from + text.size(), from + text.size());
}

void MemoBox::change(std::size_t position, std::size_t removed, std::u16string_view inserted, std::size_t cursor,
                     std::size_t anchor)
{
    // The top row is kept by the text it starts with.
    std::size_t top = m_layout.startOf(m_top);
    if (top > position + removed)
        top = top - removed + inserted.size();
    else if (top > position)
        top = position;
    const int first = m_text.lineOf(position);
    const int oldLast = m_text.lineOf(position + removed);
    m_text.replace(position, removed, inserted);
    const int newLast = m_text.lineOf(position + inserted.size());
    m_layout.replaced(position, first, oldLast, newLast);
    m_top = m_layout.placeOf(m_layout.startOf(m_layout.placeOf(top)));
    m_position = cursor;
    m_anchor = anchor;
    m_atLineEnd = false;
    m_wantedX = -1;
    ensureCursorVisible();
    updateScrollBar();
    InvalidateRect(m_box, nullptr, FALSE);
    updateCaret();
    startIdle();
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, m_box, OBJID_CLIENT, CHILDID_SELF);
    notifyParent(EN_CHANGE);
}

void MemoBox::undo()
{
    // A copy: telling the parent of the change may reach the history.
    if (const History::Step *undone = m_history.undo()) {
        const History::Step step = *undone;
        change(step.position, step.inserted.size(), step.removed, step.positionBefore, step.anchorBefore);
    }
}

void MemoBox::redo()
{
    if (const History::Step *redone = m_history.redo()) {
        const History::Step step = *redone;
        const std::size_t end = step.position + step.inserted.size();
        change(step.position, step.removed.size(), step.inserted, end, end);
    }
}

void MemoBox::notifyParent(WORD code)
{
    HWND parent = GetParent(m_box);
    if (parent)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_box), code), reinterpret_cast<LPARAM>(m_box));
}

void MemoBox::typed(std::u16string_view text)
{
    if (!editable() || text.empty())
        return;
    edit(selectionStart(), selectionEnd(), text, EditKind::Typing);
}

void MemoBox::deleteSelection()
{
    if (editable() && m_position != m_anchor)
        edit(selectionStart(), selectionEnd(), {}, EditKind::Other);
}

void MemoBox::copy()
{
    if (m_position == m_anchor || !OpenClipboard(m_box))
        return;
    const std::wstring text = withCrLf(std::u16string_view(m_text.text()).substr(selectionStart(),
                                                                               selectionEnd() - selectionStart()));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (memory) {
        if (void *data = GlobalLock(memory)) {
            std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t *>(data));
            GlobalUnlock(memory);
            if (!SetClipboardData(CF_UNICODETEXT, memory))
                GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

void MemoBox::cut()
{
    if (!editable() || m_position == m_anchor)
        return;
    copy();
    deleteSelection();
}

void MemoBox::paste()
{
    if (!editable() || !IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(m_box))
        return;
    // Whatever the clipboard holds or fails to give: an owner gone gives
    // nothing, a text may lack its end.
    std::u16string text;
    if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto *data = static_cast<const wchar_t *>(GlobalLock(memory))) {
            const std::size_t most = GlobalSize(memory) / sizeof(wchar_t);
            text = withLineFeeds(data, std::find(data, data + most, L'\0') - data);
            GlobalUnlock(memory);
        }
    }
    CloseClipboard();
    if (!text.empty())
        edit(selectionStart(), selectionEnd(), text, EditKind::Other);
}

void MemoBox::selectAll()
{
    m_anchor = 0;
    m_position = m_text.size();
    m_atLineEnd = false;
    m_history.endMerging();
    InvalidateRect(m_box, nullptr, FALSE);
    updateCaret();
}

void MemoBox::contextMenu(POINT screen)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    const bool selected = m_position != m_anchor;
    const bool canEdit = editable();
    const auto add = [menu](UINT id, std::u16string_view label, bool enabled) {
        const std::wstring text(label.begin(), label.end());
        AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), id, text.c_str());
    };
    add(kUndoCommand, design::kMemoUndoLabel, canEdit && m_history.canUndo());
    add(kRedoCommand, design::kMemoRedoLabel, canEdit && m_history.canRedo());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    add(kCutCommand, design::kMemoCutLabel, canEdit && selected);
    add(kCopyCommand, design::kMemoCopyLabel, selected);
    add(kPasteCommand, design::kMemoPasteLabel, canEdit && IsClipboardFormatAvailable(CF_UNICODETEXT));
    add(kDeleteCommand, design::kMemoDeleteLabel, canEdit && selected);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    add(kSelectAllCommand, design::kMemoSelectAllLabel, m_text.size() > 0);
    if (screen.x == -1 && screen.y == -1) {
        // From the keyboard: at the cursor.
        screen = pointOf(m_position, m_atLineEnd);
        screen.y += m_lineHeight;
        ClientToScreen(m_box, &screen);
    }
    const UINT chosen = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y,
                                            0, m_box, nullptr));
    DestroyMenu(menu);
    switch (chosen) {
    case kUndoCommand: if (canEdit) undo(); break;
    case kRedoCommand: if (canEdit) redo(); break;
    case kCutCommand: cut(); break;
    case kCopyCommand: copy(); break;
    case kPasteCommand: paste(); break;
    case kDeleteCommand: deleteSelection(); break;
    case kSelectAllCommand: selectAll(); break;
    default: break;
    }
}

std::size_t MemoBox::previousCodePoint(std::size_t position) const
{
    if (position == 0)
        return 0;
    const std::u16string &text = m_text.text();
    if (position >= 2 && isLowSurrogate(text[position - 1]) && isHighSurrogate(text[position - 2]))
        return position - 2;
    return position - 1;
}

std::size_t MemoBox::nextCodePoint(std::size_t position) const
{
    if (position >= m_text.size())
        return m_text.size();
    return position + m_layout.codePointLength(position);
}

std::size_t MemoBox::nextWord(std::size_t position) const
{
    const std::u16string &text = m_text.text();
    const std::size_t end = std::min(text.size(), position + kWordReach);
    if (position >= text.size())
        return text.size();
    std::size_t at = position;
    const Kind kind = kindOf(text[at]);
    if (kind == Kind::Break)
        return at + 1;
    if (kind != Kind::Space)
        while (at < end && kindOf(text[at]) == kind)
            ++at;
    while (at < end && kindOf(text[at]) == Kind::Space)
        ++at;
    return at;
}

std::size_t MemoBox::previousWord(std::size_t position) const
{
    const std::u16string &text = m_text.text();
    if (position == 0)
        return 0;
    const std::size_t start = position > kWordReach ? position - kWordReach : 0;
    std::size_t at = position;
    while (at > start && kindOf(text[at - 1]) == Kind::Space)
        --at;
    if (at > start && kindOf(text[at - 1]) == Kind::Break)
        return at == position ? at - 1 : at;
    if (at > start) {
        const Kind kind = kindOf(text[at - 1]);
        while (at > start && kindOf(text[at - 1]) == kind)
            --at;
    }
    return at;
}

std::pair<std::size_t, std::size_t> MemoBox::wordAt(std::size_t position) const
{
    const std::u16string &text = m_text.text();
    if (text.empty())
        return {0, 0};
    if (position >= text.size() || (kindOf(text[position]) == Kind::Break && position > 0))
        position = position > 0 ? position - 1 : 0;
    const Kind kind = kindOf(text[position]);
    if (kind == Kind::Break)
        return {position, position};
    std::size_t from = position, to = position;
    const std::size_t start = position > kWordReach ? position - kWordReach : 0;
    const std::size_t end = std::min(text.size(), position + kWordReach);
    while (from > start && kindOf(text[from - 1]) == kind)
        --from;
    while (to < end && kindOf(text[to]) == kind)
        ++to;
    return {from, to};
}

RECT MemoBox::textRect() const
{
    RECT client{};
    GetClientRect(m_box, &client);
    client.left += m_leftMargin;
    client.right = std::max(client.left + 1, client.right - m_rightMargin);
    return client;
}

int MemoBox::fullRows() const
{
    const RECT rect = textRect();
    return std::max(1, int(rect.bottom - rect.top) / m_lineHeight);
}

int MemoBox::xOf(MemoLayout::Place place, std::size_t position)
{
    int x = 0;
    for (std::size_t at = m_layout.startOf(place); at < position && at < m_text.size(); at = nextCodePoint(at))
        x += m_layout.advance(at);
    return x;
}

std::pair<std::size_t, bool> MemoBox::positionInRow(MemoLayout::Place place, int x)
{
    const std::size_t start = m_layout.startOf(place);
    const std::size_t end = m_layout.endOf(place);
    const bool continued = end < m_text.lineEnd(place.line);
    int left = 0;
    for (std::size_t at = start; at < end; at = nextCodePoint(at)) {
        const int width = m_layout.advance(at);
        if (x < left + (width + 1) / 2)
            return {at, false};
        left += width;
    }
    return {end, continued};
}

std::pair<std::size_t, bool> MemoBox::hitTest(POINT point)
{
    const RECT rect = textRect();
    int rows = point.y >= rect.top ? (point.y - rect.top) / m_lineHeight : -1 - (rect.top - point.y) / m_lineHeight;
    MemoLayout::Place place = m_top;
    for (; rows > 0; --rows) {
        const auto next = m_layout.next(place);
        if (!next)
            return {m_text.size(), false};
        place = *next;
    }
    for (; rows < 0; ++rows) {
        const auto previous = m_layout.previous(place);
        if (!previous)
            return {0, false};
        place = *previous;
    }
    return positionInRow(place, point.x - rect.left);
}

POINT MemoBox::pointOf(std::size_t position, bool atLineEnd)
{
    const MemoLayout::Place place = m_layout.placeOf(position, atLineEnd);
    const RECT rect = textRect();
    const std::int64_t rows = m_layout.indexOf(place) - m_layout.indexOf(m_top);
    const std::int64_t y = rect.top + rows * m_lineHeight;
    return POINT{rect.left + xOf(place, position), LONG(std::clamp<std::int64_t>(y, -30000, 30000))};
}

void MemoBox::moveCursor(std::size_t position, bool keepAnchor, bool atLineEnd)
{
    m_position = std::min(position, m_text.size());
    if (!keepAnchor)
        m_anchor = m_position;
    m_atLineEnd = atLineEnd;
    m_wantedX = -1;
    m_history.endMerging();
    ensureCursorVisible();
    InvalidateRect(m_box, nullptr, FALSE);
    updateCaret();
}

void MemoBox::moveVertically(int rows, bool keepAnchor, bool page)
{
    MemoLayout::Place place = cursorPlace();
    const int x = m_wantedX >= 0 ? m_wantedX : xOf(place, m_position);
    int moved = 0;
    for (; moved < std::abs(rows); ++moved) {
        const auto next = rows > 0 ? m_layout.next(place) : m_layout.previous(place);
        if (!next)
            break;
        place = *next;
    }
    if (page && moved > 0)
        scrollBy(rows > 0 ? moved : -moved);
    auto [position, atLineEnd] = positionInRow(place, x);
    if (moved < std::abs(rows) && !page)
        std::tie(position, atLineEnd) =
            rows > 0 ? std::pair{m_layout.endOf(place), false} : std::pair{m_layout.startOf(place), false};
    moveCursor(position, keepAnchor, atLineEnd);
    m_wantedX = x;
}

void MemoBox::keyDown(WPARAM key)
{
    const bool select = shift();
    const bool ctrl = control();
    const bool selected = m_position != m_anchor;
    switch (key) {
    case VK_LEFT:
        if (selected && !select)
            moveCursor(selectionStart(), false);
        else
            moveCursor(ctrl ? previousWord(m_position) : previousCodePoint(m_position), select);
        break;
    case VK_RIGHT:
        if (selected && !select)
            moveCursor(selectionEnd(), false);
        else
            moveCursor(ctrl ? nextWord(m_position) : nextCodePoint(m_position), select);
        break;
    case VK_UP: moveVertically(-1, select, false); break;
    case VK_DOWN: moveVertically(1, select, false); break;
    case VK_PRIOR: moveVertically(-fullRows(), select, true); break;
    case VK_NEXT: moveVertically(fullRows(), select, true); break;
    case VK_HOME:
        moveCursor(ctrl ? 0 : m_layout.startOf(cursorPlace()), select);
        break;
    case VK_END:
        if (ctrl) {
            moveCursor(m_text.size(), select);
        } else {
            const MemoLayout::Place place = cursorPlace();
            const std::size_t end = m_layout.endOf(place);
            moveCursor(end, select, end < m_text.lineEnd(place.line));
        }
        break;
    case VK_DELETE:
        if (select && !ctrl)
            cut();
        else if (selected)
            deleteSelection();
        else if (editable())
            edit(m_position, nextCodePoint(m_position), {}, EditKind::DeletingForward);
        break;
    case VK_INSERT:
        if (ctrl)
            copy();
        else if (select)
            paste();
        break;
    default:
        if (!ctrl || select)
            break;
        switch (key) {
        case 'A': selectAll(); break;
        case 'C': copy(); break;
        case 'X': cut(); break;
        case 'V': paste(); break;
        case 'Z': if (editable()) undo(); break;
        case 'Y': if (editable()) redo(); break;
        default: break;
        }
    }
}

void MemoBox::character(wchar_t c)
{
    if (isHighSurrogate(c)) {
        m_highSurrogate = c;
        return;
    }
    const wchar_t high = std::exchange(m_highSurrogate, 0);
    if (isLowSurrogate(c)) {
        // Half a pair is no character: it waits for, or lacks, its other half.
        if (high) {
            const char16_t pair[2] = {char16_t(high), char16_t(c)};
            typed(std::u16string_view(pair, 2));
        }
        return;
    }
    if (c == L'\r') {
        typed(u"\n");
    } else if (c == L'\b') {
        if (m_position != m_anchor)
            deleteSelection();
        else if (editable() && m_position > 0)
            edit(previousCodePoint(m_position), m_position, {}, EditKind::DeletingBack);
    } else if (c == L'\t' || (c >= 0x20 && c != 0x7F)) {
        const char16_t one = char16_t(c);
        typed(std::u16string_view(&one, 1));
    }
}

void MemoBox::scrollTo(MemoLayout::Place top)
{
    if (top == m_top)
        return;
    m_top = top;
    updateScrollBar();
    InvalidateRect(m_box, nullptr, FALSE);
    updateCaret();
}

void MemoBox::scrollBy(int rows)
{
    MemoLayout::Place top = m_top;
    for (; rows > 0; --rows)
        if (const auto next = m_layout.next(top))
            top = *next;
    for (; rows < 0; ++rows)
        if (const auto previous = m_layout.previous(top))
            top = *previous;
    scrollTo(top);
}

void MemoBox::ensureCursorVisible()
{
    const MemoLayout::Place place = cursorPlace();
    const std::int64_t row = m_layout.indexOf(place);
    const std::int64_t top = m_layout.indexOf(m_top);
    if (row < top) {
        m_top = place;
    } else if (row >= top + fullRows()) {
        MemoLayout::Place first = place;
        for (int rows = fullRows() - 1; rows > 0; --rows)
            if (const auto previous = m_layout.previous(first))
                first = *previous;
        m_top = first;
    }
    updateScrollBar();
}

void MemoBox::updateScrollBar()
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = int(std::min<std::int64_t>(m_layout.total(), INT_MAX) - 1);
    info.nPage = UINT(fullRows());
    info.nPos = int(std::min<std::int64_t>(m_layout.indexOf(m_top), INT_MAX));
    SetScrollInfo(m_box, SB_VERT, &info, TRUE);
}

void MemoBox::updateCaret()
{
    if (!m_focused)
        return;
    const POINT at = pointOf(m_position, m_atLineEnd);
    SetCaretPos(at.x, at.y);
    placeComposition();
}

void MemoBox::placeComposition()
{
    HIMC context = ImmGetContext(m_box);
    if (!context)
        return;
    COMPOSITIONFORM form{};
    form.dwStyle = CFS_POINT;
    form.ptCurrentPos = pointOf(m_position, m_atLineEnd);
    ImmSetCompositionWindow(context, &form);
    LOGFONTW font{};
    if (GetObjectW(m_font ? static_cast<HGDIOBJ>(m_font) : GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font))
        ImmSetCompositionFont(context, &font);
    ImmReleaseContext(m_box, context);
}

void MemoBox::startIdle()
{
    if (!m_idle && !m_layout.isExact() && m_box)
        m_idle = SetTimer(m_box, kIdleTimerId, kIdleIntervalMs, nullptr) != 0;
}

void MemoBox::paint(HDC target, const RECT &update)
{
    RECT client{};
    GetClientRect(m_box, &client);
    const int width = std::max<int>(1, client.right), height = std::max<int>(1, client.bottom);
    // Drawn aside and put on the screen at once: no flicker while typing.
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, width, height);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    const bool enabled = IsWindowEnabled(m_box);
    FillRect(dc, &client, GetSysColorBrush(enabled && !m_readOnly ? COLOR_WINDOW : COLOR_3DFACE));
    HGDIOBJ oldFont = SelectObject(dc, m_font ? static_cast<HGDIOBJ>(m_font) : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, OPAQUE);
    const RECT rect = textRect();
    const std::size_t from = selectionStart(), to = selectionEnd();
    const COLORREF text = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    const COLORREF ground = GetSysColor(enabled && !m_readOnly ? COLOR_WINDOW : COLOR_3DFACE);
    std::wstring row;
    std::vector<INT> advances;
    std::optional<MemoLayout::Place> place = m_top;
    for (int y = rect.top; place && y < std::max<int>(rect.bottom, update.top + 1); y += m_lineHeight) {
        if (y + m_lineHeight > update.top) {
            const std::size_t start = m_layout.startOf(*place);
            const std::size_t end = m_layout.endOf(*place);
            row.assign(m_text.text().begin() + std::ptrdiff_t(start), m_text.text().begin() + std::ptrdiff_t(end));
            advances.assign(row.size(), 0);
            for (std::size_t at = start; at < end; at = nextCodePoint(at))
                advances[at - start] = m_layout.advance(at);
            // A tab is room, not a glyph.
            std::replace(row.begin(), row.end(), L'\t', L' ');
            // Before, in and after the selection.
            const std::size_t cuts[4] = {start, std::clamp(from, start, end), std::clamp(to, start, end), end};
            int x = rect.left;
            for (int part = 0; part < 3; ++part) {
                const std::size_t a = cuts[part], b = cuts[part + 1];
                int partWidth = 0;
                for (std::size_t i = a; i < b; ++i)
                    partWidth += advances[i - start];
                const bool selected = part == 1;
                SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
                SetBkColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHT) : ground);
                RECT cell{x, y, x + partWidth, y + m_lineHeight};
                if (b > a)
                    ExtTextOutW(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &cell, row.c_str() + (a - start), UINT(b - a),
                                advances.data() + (a - start));
                x += partWidth;
            }
            // A selected line break shows as a little room after its line.
            if (from <= end && to > end && end == m_text.lineEnd(place->line) && end < m_text.size()) {
                RECT cell{x, y, x + m_lineHeight / 3 + 1, y + m_lineHeight};
                SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
                ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &cell, L"", 0, nullptr);
            }
        }
        place = m_layout.next(*place);
    }
    BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

LRESULT MemoBox::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_box, &ps);
        if (dc)
            paint(dc, ps.rcPaint);
        EndPaint(m_box, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFONT:
        setFont(reinterpret_cast<HFONT>(wParam));
        updateScrollBar();
        if (m_focused) {
            DestroyCaret();
            CreateCaret(m_box, nullptr, 1, m_lineHeight);
            ShowCaret(m_box);
        }
        updateCaret();
        if (LOWORD(lParam))
            InvalidateRect(m_box, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_SIZE: {
        const std::size_t top = m_layout.startOf(m_top);
        m_layout.setWidth(int(textRect().right - textRect().left));
        m_top = m_layout.placeOf(m_layout.startOf(m_layout.placeOf(top)));
        updateScrollBar();
        updateCaret();
        startIdle();
        InvalidateRect(m_box, nullptr, FALSE);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kIdleTimerId) {
            const std::int64_t total = m_layout.total();
            if (!m_layout.work(kIdleSliceMs)) {
                KillTimer(m_box, kIdleTimerId);
                m_idle = false;
            }
            if (m_layout.total() != total) {
                updateScrollBar();
                updateCaret();
            }
        } else if (wParam == kAutoScrollTimerId && m_dragging) {
            const RECT rect = textRect();
            if (m_dragPoint.y < rect.top)
                scrollBy(-1);
            else if (m_dragPoint.y >= rect.bottom)
                scrollBy(1);
            const auto [position, atLineEnd] = hitTest(m_dragPoint);
            moveCursor(position, true, atLineEnd);
        }
        return 0;
    case WM_VSCROLL: {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        GetScrollInfo(m_box, SB_VERT, &info);
        switch (LOWORD(wParam)) {
        case SB_LINEUP: scrollBy(-1); break;
        case SB_LINEDOWN: scrollBy(1); break;
        case SB_PAGEUP: scrollBy(-fullRows()); break;
        case SB_PAGEDOWN: scrollBy(fullRows()); break;
        case SB_TOP: scrollTo({}); break;
        case SB_BOTTOM: scrollTo(m_layout.placeAt(std::max<std::int64_t>(0, m_layout.total() - fullRows()))); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: scrollTo(m_layout.placeAt(info.nTrackPos)); break;
        default: break;
        }
        return 0;
    }
    case WM_MOUSEWHEEL: {
        UINT lines = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        scrollBy(lines == WHEEL_PAGESCROLL ? -notches * fullRows() : -notches * int(lines));
        return 0;
    }
    case WM_SETFOCUS:
        m_focused = true;
        CreateCaret(m_box, nullptr, 1, m_lineHeight);
        updateCaret();
        ShowCaret(m_box);
        notifyParent(EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        m_focused = false;
        m_highSurrogate = 0;
        DestroyCaret();
        notifyParent(EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        if (!wParam && m_dragging) {
            m_dragging = false;
            KillTimer(m_box, kAutoScrollTimerId);
            ReleaseCapture();
        }
        InvalidateRect(m_box, nullptr, FALSE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_HASSETSEL;
    case WM_KEYDOWN:
        // A box disabled, rolled out of sight, takes no key, however sent.
        if (IsWindowEnabled(m_box))
            keyDown(wParam);
        return 0;
    case WM_CHAR:
    case WM_IME_CHAR:
        if (IsWindowEnabled(m_box))
            character(wchar_t(wParam));
        return 0;
    case WM_UNICHAR:
        if (wParam == UNICODE_NOCHAR)
            return TRUE;
        if (IsWindowEnabled(m_box) && wParam <= 0x10FFFF) {
            if (wParam >= 0x10000) {
                const char16_t pair[2] = {char16_t(0xD800 + ((wParam - 0x10000) >> 10)),
                                          char16_t(0xDC00 + ((wParam - 0x10000) & 0x3FF))};
                typed(std::u16string_view(pair, 2));
            } else {
                character(wchar_t(wParam));
            }
        }
        return 0;
    case WM_IME_STARTCOMPOSITION:
        placeComposition();
        return DefWindowProcW(m_box, message, wParam, lParam);
    case WM_IME_COMPOSITION: {
        // What the input method hands over comes in here; what it is still
        // converting stays in its own window, never in the memo.
        constexpr LPARAM kResult = GCS_RESULTSTR | GCS_RESULTREADSTR | GCS_RESULTCLAUSE | GCS_RESULTREADCLAUSE;
        if (lParam & GCS_RESULTSTR) {
            std::u16string result;
            if (HIMC context = ImmGetContext(m_box)) {
                const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
                if (bytes > 0) {
                    std::wstring buffer(std::size_t(bytes) / sizeof(wchar_t), L'\0');
                    ImmGetCompositionStringW(context, GCS_RESULTSTR, buffer.data(), DWORD(bytes));
                    result = withLineFeeds(buffer.data(), buffer.size());
                }
                ImmReleaseContext(m_box, context);
            }
            if (IsWindowEnabled(m_box))
                typed(result);
            placeComposition();
            if (!(lParam & ~kResult))
                return 0;
            lParam &= ~kResult;
        }
        return DefWindowProcW(m_box, message, wParam, lParam);
    }
    case WM_LBUTTONDOWN: {
        SetFocus(m_box);
        SetCapture(m_box);
        m_dragging = true;
        m_dragPoint = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const auto [position, atLineEnd] = hitTest(m_dragPoint);
        moveCursor(position, (wParam & MK_SHIFT) != 0, atLineEnd);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        SetFocus(m_box);
        const auto [position, atLineEnd] = hitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        const auto [from, to] = wordAt(position);
        moveCursor(from, false);
        moveCursor(to, true);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_dragging) {
            m_dragPoint = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const RECT rect = textRect();
            if (m_dragPoint.y < rect.top || m_dragPoint.y >= rect.bottom)
                SetTimer(m_box, kAutoScrollTimerId, kAutoScrollIntervalMs, nullptr);
            else
                KillTimer(m_box, kAutoScrollTimerId);
            const auto [position, atLineEnd] = hitTest(m_dragPoint);
            moveCursor(position, true, atLineEnd);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (m_dragging) {
            m_dragging = false;
            KillTimer(m_box, kAutoScrollTimerId);
            if (message == WM_LBUTTONUP)
                ReleaseCapture();
        }
        return 0;
    case WM_CONTEXTMENU:
        if (IsWindowEnabled(m_box)) {
            SetFocus(m_box);
            contextMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        }
        return 0;
    case WM_GETOBJECT:
        // Screen readers read the box as an edit control, through the
        // messages below: the system's edit proxy on Windows; under Wine the
        // reader makes it itself for a window of the edit control's class.
        if (LONG(lParam) == LONG(OBJID_CLIENT) && hasEditProxy()) {
            IAccessible *accessible = nullptr;
            if (SUCCEEDED(CreateStdAccessibleProxyW(m_box, L"EDIT", OBJID_CLIENT, IID_IAccessible,
                                                    reinterpret_cast<void **>(&accessible)))) {
                const LRESULT result = LresultFromObject(IID_IAccessible, wParam, accessible);
                accessible->Release();
                return result;
            }
        }
        return DefWindowProcW(m_box, message, wParam, lParam);

    // The edit control's messages, positions counted with CR LF.
    case WM_GETTEXTLENGTH:
        return LRESULT(m_text.sizeWithCrLf());
    case WM_GETTEXT: {
        auto *buffer = reinterpret_cast<wchar_t *>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        const std::size_t most = std::size_t(wParam) - 1;
        std::size_t copied = 0;
        for (char16_t c : m_text.text()) {
            if (c == u'\n') {
                if (copied + 2 > most)
                    break;
                buffer[copied++] = L'\r';
            } else if (copied + 1 > most) {
                break;
            }
            buffer[copied++] = wchar_t(c);
        }
        buffer[copied] = L'\0';
        return LRESULT(copied);
    }
    case WM_SETTEXT: {
        const auto *text = reinterpret_cast<const wchar_t *>(lParam);
        setMemo(text ? withLineFeeds(text, wcslen(text)) : std::u16string());
        return TRUE;
    }
    case EM_GETSEL: {
        const DWORD start = DWORD(m_text.withCrLf(selectionStart()));
        const DWORD end = DWORD(m_text.withCrLf(selectionEnd()));
        if (wParam)
            *reinterpret_cast<DWORD *>(wParam) = start;
        if (lParam)
            *reinterpret_cast<DWORD *>(lParam) = end;
        return start > 0xFFFF || end > 0xFFFF ? -1 : MAKELRESULT(start, end);
    }
    case EM_SETSEL: {
        const auto start = LONG_PTR(INT(wParam)), end = LONG_PTR(INT(lParam));
        if (start < 0) {
            m_anchor = m_position;
        } else {
            m_anchor = m_text.withoutCrLf(std::size_t(start));
            m_position = end < 0 ? m_text.size() : m_text.withoutCrLf(std::size_t(end));
        }
        m_atLineEnd = false;
        m_history.endMerging();
        InvalidateRect(m_box, nullptr, FALSE);
        updateCaret();
        return 0;
    }
    case EM_REPLACESEL: {
        const auto *text = reinterpret_cast<const wchar_t *>(lParam);
        if (text && !m_readOnly)
            edit(selectionStart(), selectionEnd(), withLineFeeds(text, wcslen(text)), EditKind::Other);
        return 0;
    }
    case EM_GETMODIFY:
        return m_history.isModified();
    case EM_SETMODIFY:
        m_history.setModified(wParam != 0);
        return 0;
    case EM_CANUNDO:
        return m_history.canUndo();
    case EM_UNDO:
    case WM_UNDO:
        if (m_readOnly || !m_history.canUndo())
            return FALSE;
        undo();
        return TRUE;
    case EM_EMPTYUNDOBUFFER:
        m_history.forget();
        return 0;
    case EM_SETREADONLY:
        m_readOnly = wParam != 0;
        SetWindowLongPtrW(m_box, GWL_STYLE,
                          (GetWindowLongPtrW(m_box, GWL_STYLE) & ~LONG_PTR(ES_READONLY)) | (m_readOnly ? ES_READONLY : 0));
        InvalidateRect(m_box, nullptr, FALSE);
        return TRUE;
    case EM_SETLIMITTEXT:
        // No limit: the memo is as long as it is.
        return 0;
    case EM_GETLIMITTEXT:
        return 0x7FFFFFFE;
    case EM_SETMARGINS:
        if (wParam & EC_LEFTMARGIN)
            m_leftMargin = LOWORD(lParam);
        if (wParam & EC_RIGHTMARGIN)
            m_rightMargin = HIWORD(lParam);
        return handle(WM_SIZE, 0, 0);
    case EM_GETMARGINS:
        return MAKELRESULT(m_leftMargin, m_rightMargin);
    case EM_GETRECT:
        if (lParam)
            *reinterpret_cast<RECT *>(lParam) = textRect();
        return 0;
    case EM_SCROLLCARET:
        ensureCursorVisible();
        InvalidateRect(m_box, nullptr, FALSE);
        updateCaret();
        return 0;
    case EM_GETFIRSTVISIBLELINE:
        return LRESULT(m_layout.indexOf(m_top));
    case EM_GETLINECOUNT:
        return LRESULT(m_layout.total());
    case EM_LINEFROMCHAR: {
        const std::size_t position =
            INT(wParam) < 0 ? selectionStart() : m_text.withoutCrLf(std::size_t(wParam));
        return LRESULT(m_layout.indexOf(m_layout.placeOf(position)));
    }
    case EM_LINEINDEX: {
        const std::int64_t row = INT(wParam) < 0 ? m_layout.indexOf(cursorPlace()) : std::int64_t(wParam);
        if (row >= m_layout.total())
            return -1;
        return LRESULT(m_text.withCrLf(m_layout.startOf(m_layout.placeAt(row))));
    }
    case EM_LINELENGTH: {
        const std::size_t position = INT(wParam) < 0 ? selectionStart() : m_text.withoutCrLf(std::size_t(wParam));
        const MemoLayout::Place place = m_layout.placeOf(position);
        return LRESULT(m_layout.endOf(place) - m_layout.startOf(place));
    }
    case EM_GETLINE: {
        auto *buffer = reinterpret_cast<wchar_t *>(lParam);
        if (!buffer || std::int64_t(wParam) >= m_layout.total())
            return 0;
        const std::size_t room = *reinterpret_cast<const WORD *>(buffer);
        const MemoLayout::Place place = m_layout.placeAt(std::int64_t(wParam));
        const std::size_t start = m_layout.startOf(place);
        const std::size_t length = std::min(room, m_layout.endOf(place) - start);
        std::copy_n(m_text.text().begin() + std::ptrdiff_t(start), length, buffer);
        return LRESULT(length);
    }
    case EM_POSFROMCHAR: {
        const std::size_t position = m_text.withoutCrLf(std::size_t(wParam));
        const POINT at = pointOf(position, false);
        return MAKELRESULT(WORD(SHORT(at.x)), WORD(SHORT(at.y)));
    }
    case EM_CHARFROMPOS: {
        const auto [position, atLineEnd] = hitTest(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        const std::int64_t row = m_layout.indexOf(m_layout.placeOf(position, atLineEnd));
        return MAKELRESULT(WORD(m_text.withCrLf(position)), WORD(row));
    }
    case WM_COPY: copy(); return 0;
    case WM_CUT: cut(); return 0;
    case WM_PASTE: paste(); return 0;
    case WM_CLEAR: deleteSelection(); return 0;
    default:
        return DefWindowProcW(m_box, message, wParam, lParam);
    }
}

} // namespace kobunote::win32
