#include "EditHistory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using History = kobunote::EditHistory<std::u16string>;
using Kind = History::Kind;

History::Step typed(std::size_t at, std::u16string text)
{
    return {at, u"", std::move(text), at, at, Kind::Typing};
}

History::Step deleted(std::size_t at, std::u16string text, Kind kind)
{
    return {at, std::move(text), u"", at, at, kind};
}

// A memo "abc|" edited twice: whether the second edit went into the first
// step, and what that one step then holds.
struct Row {
    const char *name;
    History::Step first;
    History::Step second;
    bool endMergingBetween;
    bool savedBetween;
    bool merged;
    History::Step expected; // when merged
};

const Row kRows[] = {
    {"TypingOnAtTheEnd", typed(3, u"d"), typed(4, u"e"), false, false, true, typed(3, u"de")},
    {"TypingElsewhere", typed(3, u"d"), typed(1, u"e"), false, false, false, {}},
    {"TypingALineBreak", typed(3, u"d"), typed(4, u"\n"), false, false, false, {}},
    {"TypingOverASelection", typed(3, u"d"), {4, u"x", u"e", 4, 5, Kind::Typing}, false, false, false, {}},
    {"DeletingBackOn", deleted(2, u"c", Kind::DeletingBack), deleted(1, u"b", Kind::DeletingBack), false, false, true,
     {1, u"bc", u"", 2, 2, Kind::DeletingBack}},
    {"DeletingForwardOn", deleted(1, u"b", Kind::DeletingForward), deleted(1, u"c", Kind::DeletingForward), false,
     false, true, deleted(1, u"bc", Kind::DeletingForward)},
    {"DeletingBackThenForward", deleted(2, u"c", Kind::DeletingBack), deleted(2, u"d", Kind::DeletingForward), false,
     false, false, {}},
    {"TypingThenDeleting", typed(3, u"d"), deleted(3, u"d", Kind::DeletingBack), false, false, false, {}},
    {"OtherEdits", {3, u"", u"d", 3, 3, Kind::Other}, {4, u"", u"e", 4, 4, Kind::Other}, false, false, false, {}},
    {"TypingAfterTheCursorMoved", typed(3, u"d"), typed(4, u"e"), true, false, false, {}},
    {"TypingAfterASave", typed(3, u"d"), typed(4, u"e"), false, true, false, {}},
};

class EditHistoryMerging : public testing::TestWithParam<Row> {};

TEST_P(EditHistoryMerging, MergesWhileAnEditGoesOnFromTheStepBefore)
{
    const Row &row = GetParam();
    History history;
    history.record(row.first);
    if (row.endMergingBetween)
        history.endMerging();
    if (row.savedBetween)
        history.setModified(false);
    history.record(row.second);

    const History::Step *last = history.undo();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(history.canUndo(), !row.merged);
    if (row.merged) {
        EXPECT_EQ(last->position, row.expected.position);
        EXPECT_EQ(last->removed, row.expected.removed);
        EXPECT_EQ(last->inserted, row.expected.inserted);
        // Undone, the cursor goes back to where the first edit found it.
        EXPECT_EQ(last->positionBefore, row.expected.positionBefore);
    } else {
        EXPECT_EQ(last->inserted, row.second.inserted);
        EXPECT_EQ(last->removed, row.second.removed);
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, EditHistoryMerging, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

TEST(EditHistory, UndoingBackToTheTextAsPutInIsUnmodified)
{
    History history;
    history.record(typed(0, u"a"));
    history.record({1, u"", u"\n", 1, 1, Kind::Other});
    EXPECT_TRUE(history.isModified());
    history.undo();
    history.undo();
    EXPECT_FALSE(history.isModified());
    EXPECT_EQ(history.undo(), nullptr);
    ASSERT_NE(history.redo(), nullptr);
    EXPECT_TRUE(history.isModified());
    history.redo();
    EXPECT_EQ(history.redo(), nullptr);
}

TEST(EditHistory, AnEditAfterUndoingPastTheSavedTextLeavesItUnreachable)
{
    History history;
    history.record(typed(0, u"a"));
    history.setModified(false);
    history.undo();
    EXPECT_TRUE(history.isModified());
    // The step that led to the saved text is gone with this one.
    history.record(typed(0, u"b"));
    EXPECT_FALSE(history.canRedo());
    EXPECT_TRUE(history.isModified());
    history.undo();
    EXPECT_TRUE(history.isModified());
}

TEST(EditHistory, ForgettingKeepsWhetherTheTextIsModified)
{
    History changed;
    changed.record(typed(0, u"a"));
    changed.forget();
    EXPECT_FALSE(changed.canUndo());
    EXPECT_TRUE(changed.isModified());

    History asPutIn;
    asPutIn.record(typed(0, u"a"));
    asPutIn.undo();
    asPutIn.forget();
    EXPECT_FALSE(asPutIn.canRedo());
    EXPECT_FALSE(asPutIn.isModified());
    // And a new text put in is unmodified with nothing to undo.
    changed.clear();
    EXPECT_FALSE(changed.isModified());
    EXPECT_FALSE(changed.canUndo());
}

} // namespace
