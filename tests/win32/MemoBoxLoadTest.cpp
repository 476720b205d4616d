// The memo box's load in slices: where slices end, which memos go in with
// one call, and a load into a real edit control that ends with exactly the
// memo, the box as an ordinary open leaves it.

#include "MemoBox.h"
#include "MemoBoxLoad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kobunote::win32::MemoBox;
using kobunote::win32::MemoBoxLoad;

// The slices a text is cut into, at most most characters each.
std::vector<std::wstring> slicesOf(std::wstring_view text, std::size_t most)
{
    std::vector<std::wstring> slices;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = MemoBoxLoad::sliceEnd(text, from, most);
        if (end <= from)
            break;
        slices.emplace_back(text.substr(from, end - from));
        from = end;
    }
    return slices;
}

bool highSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

struct SliceCase {
    const char *name;
    std::wstring text;
};

class SliceEnd : public ::testing::TestWithParam<SliceCase> {};

TEST_P(SliceEnd, neverSplitsAPairAndRebuildsTheText)
{
    const std::wstring &text = GetParam().text;
    for (std::size_t most = 2; most <= 9; ++most) {
        const auto slices = slicesOf(text, most);
        std::wstring rebuilt;
        for (std::size_t i = 0; i < slices.size(); ++i) {
            const std::wstring &slice = slices[i];
            ASSERT_FALSE(slice.empty());
            ASSERT_LE(slice.size(), most);
            if (i + 1 < slices.size()) {
                EXPECT_FALSE(slice.back() == L'\r' && slices[i + 1].front() == L'\n')
                    << "CR LF split after slice " << i << " at most " << most;
                EXPECT_FALSE(highSurrogate(slice.back())) << "pair split after slice " << i << " at most " << most;
            }
            rebuilt += slice;
        }
        EXPECT_EQ(rebuilt, text) << "at most " << most;
    }
}

// 😀 (U+1F600) is D83D DE00; a line break in the box is CR LF.
INSTANTIATE_TEST_SUITE_P(
    Texts, SliceEnd,
    ::testing::Values(SliceCase{"line_breaks", L"ab\r\ncd\r\n\r\nef\r\n"},
                      SliceCase{"surrogate_pairs", L"a\xD83D\xDE00\xD83D\xDE00" L"b\xD83D\xDE00\xD83D\xDE00\xD83D\xDE00"},
                      SliceCase{"both_side_by_side", L"\r\n\xD83D\xDE00\r\n\r\n\xD83D\xDE00\xD83D\xDE00\r\nx"},
                      // A lone CR and a lone half are text like any other.
                      SliceCase{"lone_cr_and_half", L"a\rb\r\r\nc\xD83D" L"d\xDE00\r"},
                      SliceCase{"japanese", L"こぶのーと\r\nメモ\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SliceEnd, takesWholeSlicesWhereNoPairIsInTheWay)
{
    const std::wstring text = L"abcdefghij";
    EXPECT_EQ(MemoBoxLoad::sliceEnd(text, 0, 4), 4u);
    EXPECT_EQ(MemoBoxLoad::sliceEnd(text, 4, 4), 8u);
    EXPECT_EQ(MemoBoxLoad::sliceEnd(text, 8, 4), 10u);
}

TEST(AtOnce, smallMemosWithOrdinaryLinesGoInWithOneCall)
{
    std::wstring line(MemoBoxLoad::kAtOnceLineCharacters, L'あ');
    EXPECT_TRUE(MemoBoxLoad::atOnce(L""));
    EXPECT_TRUE(MemoBoxLoad::atOnce(line));
    EXPECT_FALSE(MemoBoxLoad::atOnce(line + L"い")) << "a line one character too long";
    EXPECT_TRUE(MemoBoxLoad::atOnce(line + L"\r\n" + line));

    std::wstring lines;
    while (lines.size() + 42 <= MemoBoxLoad::kAtOnceCharacters)
        lines += std::wstring(40, L'か') + L"\r\n";
    EXPECT_TRUE(MemoBoxLoad::atOnce(lines));
    lines.resize(MemoBoxLoad::kAtOnceCharacters, L'き');
    EXPECT_TRUE(MemoBoxLoad::atOnce(lines));
    EXPECT_FALSE(MemoBoxLoad::atOnce(lines + L"く")) << "one character too many";
}

// A window with a memo box as the program makes it.
class LoadIntoBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 340, 260, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(m_window, nullptr);
        m_box = MemoBox::create(m_window, 1);
        ASSERT_NE(m_box, nullptr);
        MoveWindow(m_box, 8, 8, 297, 169, FALSE);
    }
    void TearDown() override
    {
        if (m_window)
            DestroyWindow(m_window);
    }

    // The load driven to its end, the messages handled between steps as the
    // window's loop would.
    void loadAll(MemoBoxLoad &load)
    {
        while (load.underWay()) {
            EXPECT_NE(GetWindowLongW(m_box, GWL_STYLE) & ES_READONLY, 0) << "read-only during the load";
            load.step();
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
        }
    }

    HWND m_window = nullptr;
    HWND m_box = nullptr;
};

TEST_F(LoadIntoBox, endsWithExactlyTheMemoAsAnOrdinaryOpenLeavesIt)
{
    // Japanese lines, each ending in a character beyond the first 65,536,
    // and one long line: slices end in all sorts of places.
    std::u16string memo;
    for (int i = 0; memo.size() < 3 * MemoBoxLoad::kAtOnceCharacters; ++i)
        memo += i % 500 == 7 ? std::u16string(20000, u'長') + u"\n"
                             : u"日本語のメモ " + std::u16string(1, char16_t(u'あ' + i % 80)) + u"\U0001F600\n";
    const std::wstring contents = MemoBox::contentsOf(memo);
    ASSERT_FALSE(MemoBoxLoad::atOnce(contents));

    MemoBoxLoad load;
    load.start(m_box, contents);
    ASSERT_TRUE(load.underWay());
    EXPECT_LT(MemoBox::contents(m_box).size(), contents.size()) << "the first slice only, at first";
    loadAll(load);

    EXPECT_TRUE(MemoBox::contents(m_box) == contents) << "the box holds exactly the memo";
    EXPECT_TRUE(MemoBox::text(m_box) == memo);
    EXPECT_EQ(GetWindowLongW(m_box, GWL_STYLE) & ES_READONLY, 0) << "takes keys again";
    EXPECT_FALSE(SendMessageW(m_box, EM_CANUNDO, 0, 0));
    EXPECT_FALSE(SendMessageW(m_box, EM_GETMODIFY, 0, 0));
    DWORD start = 1, end = 1;
    SendMessageW(m_box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(SendMessageW(m_box, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(LoadIntoBox, keepsTheRowsTheUserScrolledTo)
{
    std::u16string memo;
    while (memo.size() < 2 * MemoBoxLoad::kAtOnceCharacters)
        memo += u"スクロールした行はそのまま\n";
    MemoBoxLoad load;
    load.start(m_box, MemoBox::contentsOf(memo));
    ASSERT_TRUE(load.underWay());
    SendMessageW(m_box, EM_LINESCROLL, 0, 40);
    const LRESULT scrolledTo = SendMessageW(m_box, EM_GETFIRSTVISIBLELINE, 0, 0);
    ASSERT_GT(scrolledTo, 0);
    loadAll(load);
    EXPECT_EQ(SendMessageW(m_box, EM_GETFIRSTVISIBLELINE, 0, 0), scrolledTo);
    EXPECT_TRUE(MemoBox::text(m_box) == memo);
}

TEST_F(LoadIntoBox, aSmallMemoGoesInAtOnceAndAStopLeavesTheBox)
{
    MemoBoxLoad load;
    load.start(m_box, L"ちいさなメモ\r\n");
    EXPECT_FALSE(load.underWay());
    EXPECT_TRUE(MemoBox::contents(m_box) == L"ちいさなメモ\r\n");
    EXPECT_EQ(GetWindowLongW(m_box, GWL_STYLE) & ES_READONLY, 0);

    load.start(m_box, std::wstring(2 * MemoBoxLoad::kAtOnceCharacters, L'x'));
    ASSERT_TRUE(load.underWay());
    const std::size_t inBox = MemoBox::contents(m_box).size();
    load.stop();
    EXPECT_FALSE(load.underWay());
    EXPECT_TRUE(load.step()) << "nothing more to do";
    EXPECT_EQ(MemoBox::contents(m_box).size(), inBox);

    // Another load after one dropped halfway: the box takes keys once done.
    load.start(m_box, std::wstring(2 * MemoBoxLoad::kAtOnceCharacters, L'x'));
    load.start(m_box, L"つぎのメモ");
    EXPECT_FALSE(load.underWay());
    EXPECT_EQ(GetWindowLongW(m_box, GWL_STYLE) & ES_READONLY, 0);
    EXPECT_TRUE(MemoBox::contents(m_box) == L"つぎのメモ");
}

} // namespace
