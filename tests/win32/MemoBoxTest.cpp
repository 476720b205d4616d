// The Win32 memo box driven through its messages, as the window, the system
// and screen readers drive it; its layout checked against the same lines
// laid out whole.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <imm.h>

#include "MemoBox.h"
#include "MemoLayout.h"
#include "MemoText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kobunote::win32::MemoBox;
using kobunote::win32::MemoLayout;
using kobunote::win32::MemoText;

namespace {

// ---- layout ----

// Latin letters 6 pixels, spaces 3, kana and kanji 12, a pair 14.
int fakeWidth(std::u16string_view c)
{
    if (c.size() == 2)
        return 14;
    if (c[0] == u' ')
        return 3;
    return c[0] < 0x3000 ? 6 : 12;
}

std::u16string repeated(std::u16string_view piece, std::size_t length)
{
    std::u16string text;
    while (text.size() < length)
        text += piece;
    text.resize(length);
    // Never ends on half a pair.
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
        text.back() = u'x';
    return text;
}

struct LayoutCase {
    const char *name;
    std::u16string piece;
    int width;
};

class LayoutPieces : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutPieces, BreaksInPiecesAreTheBreaksLaidOutWhole)
{
    const LayoutCase &row = GetParam();
    MemoText text;
    text.setText(u"first line\n" + repeated(row.piece, 3 * MemoLayout::kPieceCharacters + 777) + u"\nlast");
    MemoLayout layout(text);
    layout.setMeasure(fakeWidth);
    layout.setWidth(row.width);
    const std::vector<int> whole = layout.breaksLaidOutWhole(1);
    ASSERT_GT(whole.size(), 10u);

    // Asked for from the end first, then walked: the same rows.
    const std::size_t start = text.lineStart(1);
    const MemoLayout::Place last = layout.placeOf(text.lineEnd(1));
    EXPECT_EQ(last.visual, int(whole.size()) - 1);
    for (std::size_t visual = 0; visual < whole.size(); ++visual)
        EXPECT_EQ(layout.startOf({1, int(visual)}), start + std::size_t(whole[visual])) << visual;
    for (int at : whole) {
        const char16_t c = text.text()[start + std::size_t(at)];
        EXPECT_FALSE(c >= 0xDC00 && c <= 0xDFFF) << "a row starts inside a pair at " << at;
    }
    while (layout.work(50)) {
    }
    EXPECT_TRUE(layout.isExact());
    // The short lines around it as they are.
    const auto others = std::int64_t(layout.breaksLaidOutWhole(0).size() + layout.breaksLaidOutWhole(2).size());
    EXPECT_EQ(layout.total(), std::int64_t(whole.size()) + others);

    // An edit in the middle, laid out again from there: the same as whole.
    const std::size_t middle = start + 2 * MemoLayout::kPieceCharacters + 5;
    text.replace(middle, 3, u"あいう abc ");
    layout.replaced(middle, 1, 1, 1);
    while (layout.work(50)) {
    }
    const std::vector<int> after = layout.breaksLaidOutWhole(1);
    EXPECT_EQ(layout.total(), std::int64_t(after.size()) + others);
    for (std::size_t visual = 0; visual < after.size(); ++visual)
        ASSERT_EQ(layout.startOf({1, int(visual)}), start + std::size_t(after[visual])) << visual;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LayoutPieces,
    testing::Values(LayoutCase{"japanese", u"こぶのーとは、ものぐさ専用のメモです。", 100},
                    LayoutCase{"words", u"a lazy memo pad keeps one memo ", 100},
                    LayoutCase{"unbroken", u"abcdefghijklmnopqrstuvwxyz0123456789", 100},
                    LayoutCase{"pairs", u"\U00020B9F\U0001F600漢字\U00020B9F", 50},
                    LayoutCase{"narrow", u"ab\U0001F600c", 1}),
    [](const testing::TestParamInfo<LayoutCase> &info) { return info.param.name; });

TEST(Layout, BreaksAtSpacesBetweenKanaNeverBeforeClosingMarks)
{
    MemoText text;
    MemoLayout layout(text);
    layout.setMeasure(fakeWidth);
    layout.setWidth(36);
    // 6 letters fill a row; "abc def" breaks after the space.
    text.setText(u"abc defgh");
    layout.reset();
    EXPECT_EQ(layout.breaksLaidOutWhole(0), (std::vector<int>{0, 4}));
    // Three kana a row; 。 stays with the kana before it.
    text.setText(u"あいう。えお");
    layout.reset();
    EXPECT_EQ(layout.breaksLaidOutWhole(0), (std::vector<int>{0, 2, 5}));
}

// ---- the box ----

class Parent {
public:
    Parent()
    {
        WNDCLASSW parentClass{};
        parentClass.lpfnWndProc = procedure;
        parentClass.hInstance = GetModuleHandleW(nullptr);
        parentClass.lpszClassName = L"MemoBoxTestParent";
        RegisterClassW(&parentClass);
        window = CreateWindowExW(0, L"MemoBoxTestParent", L"test", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        label = CreateWindowExW(0, L"STATIC", L"メモ", WS_CHILD, 0, 0, 0, 0, window, nullptr, nullptr, nullptr);
        box = MemoBox::create(window, 105);
        SetWindowPos(box, nullptr, 0, 0, 300, 200, SWP_NOZORDER);
        s_changes = 0;
    }
    ~Parent() { DestroyWindow(window); }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE)
            ++s_changes;
        return DefWindowProcW(window, message, wParam, lParam);
    }

    std::wstring text() const
    {
        std::wstring text(std::size_t(SendMessageW(box, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
        text.resize(std::size_t(SendMessageW(box, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
        return text;
    }
    void type(std::wstring_view keys) const
    {
        for (wchar_t c : keys)
            SendMessageW(box, WM_CHAR, c, 0);
    }
    void key(WPARAM key, bool control = false, bool shift = false) const
    {
        BYTE state[256] = {};
        state[VK_CONTROL] = control ? 0x80 : 0;
        state[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(state);
        SendMessageW(box, WM_KEYDOWN, key, 0);
        BYTE none[256] = {};
        SetKeyboardState(none);
    }
    std::pair<DWORD, DWORD> selection() const
    {
        DWORD from = 0, to = 0;
        SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        return {from, to};
    }

    HWND window = nullptr;
    HWND label = nullptr;
    HWND box = nullptr;
    static inline int s_changes = 0;
};

TEST(MemoBox, TextInCrLfFormAndTheMemoWithLineFeeds)
{
    Parent parent;
    ASSERT_TRUE(parent.box);
    SetWindowTextW(parent.box, L"one\r\ntwo\rthree\n\U0001F600");
    EXPECT_EQ(parent.text(), L"one\r\ntwo\r\nthree\r\n\U0001F600");
    EXPECT_EQ(MemoBox::text(parent.box), u"one\ntwo\nthree\n\U0001F600");
    EXPECT_EQ(Parent::s_changes, 0) << "putting text in is no change";
    EXPECT_FALSE(SendMessageW(parent.box, EM_GETMODIFY, 0, 0));
    // A buffer too short: cut, never a half line break.
    wchar_t shortBuffer[5] = {};
    EXPECT_EQ(SendMessageW(parent.box, WM_GETTEXT, 5, reinterpret_cast<LPARAM>(shortBuffer)), 3);
    EXPECT_STREQ(shortBuffer, L"one");

    MemoBox::setText(parent.box, u"ab\ncd");
    // Positions count CR LF as two: "cd" starts at 4.
    SendMessageW(parent.box, EM_SETSEL, 4, 6);
    EXPECT_EQ(parent.selection(), (std::pair<DWORD, DWORD>{4, 6}));
    SendMessageW(parent.box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"X\r\nY"));
    EXPECT_EQ(MemoBox::text(parent.box), u"ab\nX\nY");
    EXPECT_EQ(parent.selection(), (std::pair<DWORD, DWORD>{8, 8}));
    EXPECT_EQ(Parent::s_changes, 1);
    EXPECT_TRUE(SendMessageW(parent.box, EM_GETMODIFY, 0, 0));
    EXPECT_EQ(SendMessageW(parent.box, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(parent.box, EM_LINEINDEX, 2, 0), 7);
    EXPECT_EQ(SendMessageW(parent.box, EM_LINEFROMCHAR, 5, 0), 1);
    SendMessageW(parent.box, EM_SETSEL, 0, -1);
    EXPECT_EQ(parent.selection(), (std::pair<DWORD, DWORD>{0, 8}));
}

struct EditingCase {
    const char *name;
    std::u16string memo;
    std::wstring typed;
    std::u16string after;
    // After one undo, and after a redo of it.
    std::u16string undone;
};

class Editing : public testing::TestWithParam<EditingCase> {};

TEST_P(Editing, TypedUndoneAndRedone)
{
    const EditingCase &row = GetParam();
    Parent parent;
    MemoBox::setText(parent.box, row.memo);
    parent.key(VK_END, true);
    parent.type(row.typed);
    EXPECT_EQ(MemoBox::text(parent.box), row.after);
    parent.key('Z', true);
    EXPECT_EQ(MemoBox::text(parent.box), row.undone);
    parent.key('Y', true);
    EXPECT_EQ(MemoBox::text(parent.box), row.after);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Editing,
    testing::Values(
        // Typing goes into one step; a line break starts the next.
        EditingCase{"typing_merged", u"memo", L" abc", u"memo abc", u"memo"},
        EditingCase{"enter_starts_a_step", u"", L"ab\rcd", u"ab\ncd", u"ab"},
        // Backspace by code point: a pair goes whole, the kanji before it stays.
        EditingCase{"backspace_pair", u"漢\U0001F600", L"\b", u"漢", u"漢\U0001F600"},
        EditingCase{"backspaces_merged", u"abcdef", L"\b\b\b", u"abc", u"abcdef"},
        EditingCase{"typed_pair", u"x", L"\xD83D\xDE00", u"x\U0001F600", u"x"},
        // Half a pair typed alone is nothing.
        EditingCase{"lone_low_half", u"x", L"\xDE00y", u"xy", u"x"},
        EditingCase{"control_characters_ignored", u"x", L"\x01\x03\x16\x1a\x7f", u"x", u"x"}),
    [](const testing::TestParamInfo<EditingCase> &info) { return info.param.name; });

TEST(MemoBox, KeysMoveSelectAndDeleteByCodePoint)
{
    Parent parent;
    MemoBox::setText(parent.box, u"ab \U0001F600cd\nsecond");
    parent.key(VK_HOME, true);
    parent.key(VK_RIGHT, true);  // past "ab "
    EXPECT_EQ(parent.selection(), (std::pair<DWORD, DWORD>{3, 3}));
    parent.key(VK_RIGHT, false, true);  // the pair, both halves
    EXPECT_EQ(parent.selection(), (std::pair<DWORD, DWORD>{3, 5}));
    parent.key(VK_DELETE);
    EXPECT_EQ(MemoBox::text(parent.box), u"ab cd\nsecond");
    parent.key(VK_DOWN);
    parent.key(VK_END, false, true);
    parent.key('C', true);
    parent.key(VK_END, true);
    parent.key('V', true);
    EXPECT_EQ(MemoBox::text(parent.box), u"ab cd\nsecondond");
    parent.key('A', true);
    parent.key('X', true);
    EXPECT_EQ(MemoBox::text(parent.box), u"");
    parent.key('V', true);
    EXPECT_EQ(MemoBox::text(parent.box), u"ab cd\nsecondond");
    parent.key('Z', true);
    parent.key('Z', true);
    EXPECT_EQ(MemoBox::text(parent.box), u"ab cd\nsecondond") << "the cut undone";
}

TEST(MemoBox, PasteTakesWhatTheClipboardGivesAndNeverCrashes)
{
    Parent parent;
    MemoBox::setText(parent.box, u"memo");
    parent.key(VK_END, true);
    // Nothing on the clipboard.
    ASSERT_TRUE(OpenClipboard(parent.window));
    EmptyClipboard();
    CloseClipboard();
    SendMessageW(parent.box, WM_PASTE, 0, 0);
    EXPECT_EQ(MemoBox::text(parent.box), u"memo");
    // Text to be given later by an owner that is gone by then.
    HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, nullptr);
    CloseClipboard();
    DestroyWindow(owner);
    SendMessageW(parent.box, WM_PASTE, 0, 0);
    EXPECT_EQ(MemoBox::text(parent.box), u"memo");
    // Text with CR LF and a lone CR: one LF each.
    ASSERT_TRUE(OpenClipboard(parent.window));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 8 * sizeof(wchar_t));
    auto *data = static_cast<wchar_t *>(GlobalLock(memory));
    std::copy_n(L"\r\na\rb\r\n", 8, data);
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    SendMessageW(parent.box, WM_PASTE, 0, 0);
    EXPECT_EQ(MemoBox::text(parent.box), u"memo\na\nb\n");
}

TEST(MemoBox, InputMethodResultInsertedItsCompositionNot)
{
    Parent parent;
    MemoBox::setText(parent.box, u"memo");
    parent.key(VK_END, true);
    // A conversion under way, as the input method reports it.
    SendMessageW(parent.box, WM_IME_STARTCOMPOSITION, 0, 0);
    SendMessageW(parent.box, WM_IME_COMPOSITION, L'こ', GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS);
    EXPECT_EQ(MemoBox::text(parent.box), u"memo");
    // Its result as characters, as the system's input method window sends it.
    SendMessageW(parent.box, WM_IME_CHAR, L'こ', 0);
    SendMessageW(parent.box, WM_IME_CHAR, L'ぶ', 0);
    SendMessageW(parent.box, WM_IME_ENDCOMPOSITION, 0, 0);
    EXPECT_EQ(MemoBox::text(parent.box), u"memoこぶ");
    EXPECT_EQ(Parent::s_changes, 2);
}

TEST(MemoBox, DisabledTakesNoKey)
{
    Parent parent;
    MemoBox::setText(parent.box, u"memo");
    EnableWindow(parent.box, FALSE);
    parent.type(L"lost\b\r");
    parent.key(VK_DELETE);
    parent.key('V', true);
    SendMessageW(parent.box, WM_IME_CHAR, L'こ', 0);
    EXPECT_EQ(MemoBox::text(parent.box), u"memo");
    EXPECT_EQ(Parent::s_changes, 0);
    EnableWindow(parent.box, TRUE);
    parent.type(L"!");
    EXPECT_EQ(MemoBox::text(parent.box), u"!memo");
}

} // namespace
