// The journal of the memo box, once for every window: when it is written,
// when it is dropped, and what a start makes of one an earlier run left.

#include "MemoClaim.h"
#include "MemoCommands.h"
#include "MemoJournal.h"
#include "Messages.h"
#include "RecordingLog.h"
#include "RecordingView.h"
#include "TemporaryFolder.h"
#include "Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kobunote;
using namespace std::chrono_literals;

namespace {

class JournalFolder {
public:
    TemporaryFolder folder;
    fs::path memo = folder.memoFile();
    fs::path state = folder.path() / "state";

    fs::path journal() const { return journalOf(memo); }
    fs::path journalOf(const fs::path &memoFile) const
    {
        return state / ("journal-" + MemoClaim::keyOf(memoFile) + ".mem");
    }
    fs::path note() const { return fs::path(journal()).replace_extension(".txt"); }
    // The journal's text, or "<none>".
    std::u16string journalText() const
    {
        const JournalFile::Reading reading = JournalFile(state, memo).read();
        return reading.found == JournalFile::Found::Text ? reading.memo : u"<none>";
    }
    std::vector<fs::path> stateFiles() const
    {
        std::vector<fs::path> files;
        std::error_code ignored;
        for (const auto &entry : fs::directory_iterator(state, ignored))
            files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        return files;
    }
};

// ---- when: after a pause, at least every few seconds, never without a change ----

struct TimingRow {
    const char *name;
    // When the user changes the box, in milliseconds from the start.
    std::vector<int> changes;
    // When the journal is written.
    std::vector<int> writes;
};

void PrintTo(const TimingRow &row, std::ostream *os) { *os << row.name; }

std::u16string u16(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::vector<int> every(int from, int step, int to)
{
    std::vector<int> times;
    for (int t = from; t <= to; t += step)
        times.push_back(t);
    return times;
}

class MemoJournalTiming : public ::testing::TestWithParam<TimingRow>, protected JournalFolder {};

TEST_P(MemoJournalTiming, WritesWhenTheRuleSays)
{
    const TimingRow &row = GetParam();
    RecordingView view;
    std::chrono::steady_clock::time_point now{};
    RecordingLog log;
    MemoJournal journal(view, JournalFile(state, memo), log, [&] { return now; });
    const auto at = [](int milliseconds) { return std::chrono::steady_clock::time_point{} + 1ms * milliseconds; };

    // Events in time order: the user's changes, and the window's timer
    // firing when it was started for.
    std::vector<int> writes;
    std::size_t next = 0;
    // When the window's timer fires; never while it is not started.
    constexpr auto kNever = std::chrono::steady_clock::time_point::max();
    auto timer = kNever;
    for (;;) {
        const bool change = next < row.changes.size();
        if (timer != kNever && (!change || timer <= at(row.changes[next]))) {
            now = timer;
            timer = kNever;
            view.timerMilliseconds.reset();
            journal.due(0);
            journal.settle();
            writes.push_back(int((now - at(0)) / 1ms));
            // What the box held at that moment.
            EXPECT_EQ(journalText(), view.memo) << "at " << writes.back() << " ms";
        } else if (change) {
            now = at(row.changes[next]);
            view.memo = u"change " + u16(std::to_string(next++));
            journal.changed();
            ASSERT_TRUE(view.timerMilliseconds);
            timer = now + 1ms * *view.timerMilliseconds;
        } else {
            break;
        }
    }
    EXPECT_EQ(writes, row.writes);
    // A window left open writes nothing after the last change's journal.
    EXPECT_FALSE(view.timerMilliseconds);
    if (row.changes.empty()) {
        EXPECT_FALSE(fs::exists(state));
    }
    EXPECT_EQ(log.str(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Rule, MemoJournalTiming,
    ::testing::Values(
        TimingRow{"NoChangeNothingWritten", {}, {}},
        TimingRow{"OneChangeWrittenAfterThePause", {0}, {1000}},
        TimingRow{"AChangeWithinThePauseWaitsForItsOwnPause", {0, 600}, {1600}},
        TimingRow{"ChangesAfterAWriteWaitAFreshPause", {0, 2500, 2900}, {1000, 3900}},
        // A key every 200 ms never pauses a second: written 3 s after the
        // first change each journal lacks, and once the keys stop.
        TimingRow{"ContinuousChangesWrittenEveryThreeSeconds", every(100, 200, 9900), {3100, 6100, 9100, 10900}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- dropped once the memo file holds the same, kept while it does not ----

enum class Event { Save, Finish, SystemEnd };

struct KeepRow {
    const char *name;
    Event event;
    bool writable;                 // the memo file can be written
    bool answer;                   // to "end without saving?"
    std::u16string_view journal;   // what the journal holds afterwards; empty: gone
};

void PrintTo(const KeepRow &row, std::ostream *os) { *os << row.name; }

class MemoJournalKeeping : public ::testing::TestWithParam<KeepRow>, protected JournalFolder {};

TEST_P(MemoJournalKeeping, DroppedOnlyOnceTheMemoFileHoldsTheText)
{
    const KeepRow &row = GetParam();
    writeBytes(memo, "\"stored\"\r\n");
    RecordingView view;
    RecordingLog log;
    {
        MemoCommands commands(view, MemoFile::at(memo), MemoRescue::at(state), log, [this] { return state; });
        ASSERT_EQ(commands.start(), MemoCommands::Start::Open);
        view.memo = u"typed";
        commands.memoChanged();
        ASSERT_EQ(view.timerMilliseconds, MemoJournal::kPauseMilliseconds);
        commands.journalDue();
        // More typed since, part of it still in the input method: an end
        // that does not save keeps all of it.
        view.memo = u"typed more";
        commands.memoChanged();
        view.preedit = u"か";
        view.answer = row.answer;
        if (!row.writable) {
            fs::remove(memo);
            fs::create_directory(memo);
        }
        switch (row.event) {
        case Event::Save: commands.save(); break;
        case Event::Finish: commands.finish(); break;
        case Event::SystemEnd: commands.endBySystem(); break;
        }
        if (view.ends > 0) {
            EXPECT_FALSE(view.timerMilliseconds) << "a timer left running after the end";
        }
    } // what the journal's thread still had to do is done
    if (row.journal.empty()) {
        EXPECT_FALSE(fs::exists(journal()));
        EXPECT_FALSE(fs::exists(note()));
    } else {
        EXPECT_EQ(journalText(), row.journal);
    }
    if (row.writable) {
        EXPECT_EQ(readBytes(memo), "\"typed more\x82\xa9\"\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Events, MemoJournalKeeping,
    ::testing::Values(
        KeepRow{"SaveSucceedsDropsIt", Event::Save, true, false, u""},
        KeepRow{"SaveFailsKeepsIt", Event::Save, false, false, u"typed"},
        KeepRow{"FinishSavedDropsIt", Event::Finish, true, false, u""},
        KeepRow{"FinishFailsAndStaysKeepsIt", Event::Finish, false, false, u"typed"},
        KeepRow{"FinishFailsAndEndsKeepsAllThatWasTyped", Event::Finish, false, true, u"typed moreか"},
        KeepRow{"SystemEndSavedDropsIt", Event::SystemEnd, true, false, u""},
        KeepRow{"SystemEndFailsKeepsAllThatWasTyped", Event::SystemEnd, false, false, u"typed moreか"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- at start: what a journal from an earlier run means ----

struct StartRow {
    const char *name;
    // The journal's bytes; nullptr: none; "<folder>": a folder at its place,
    // which no system lets be read as a file.
    const char *journal;
    bool ofAnotherMemo;
    std::u16string_view box;
    bool restored;   // said to be brought back
    bool pointedOut; // pointed out as a rescued memo, and kept
    bool journalKept;
};

void PrintTo(const StartRow &row, std::ostream *os) { *os << row.name; }

class MemoJournalStart : public ::testing::TestWithParam<StartRow>, protected JournalFolder {};

TEST_P(MemoJournalStart, ShowsSaysAndKeeps)
{
    const StartRow &row = GetParam();
    writeBytes(memo, "\"stored\"\r\n");
    const fs::path other = folder.path() / "elsewhere" / "kobunote.mem";
    const fs::path place = row.ofAnotherMemo ? journalOf(other) : journal();
    fs::create_directories(state);
    if (row.journal && std::string_view(row.journal) == "<folder>")
        fs::create_directory(place);
    else if (row.journal)
        writeBytes(place, row.journal);

    RecordingView view;
    RecordingLog log;
    MemoCommands commands(view, MemoFile::at(memo), MemoRescue::at(state), log, [this] { return state; });
    ASSERT_EQ(commands.start(), MemoCommands::Start::Open);
    EXPECT_EQ(view.memo, row.box);

    std::u16string said;
    if (row.restored)
        said = messages::kJournalRestored;
    if (row.pointedOut) {
        // Set aside beside it, under a name of its own.
        fs::path aside;
        for (const fs::path &name : stateFiles())
            if (name != journal().filename() && name.extension() == ".mem")
                aside = state / name;
        ASSERT_FALSE(aside.empty());
        EXPECT_TRUE(fs::is_directory(aside)) << "kept as it was";
        said = messages::rescuedNotice({displayPath(aside)}, displayPath(folder.path()), u"kobunote.mem");
    }
    if (said.empty()) {
        EXPECT_TRUE(view.told.empty());
    } else {
        EXPECT_EQ(view.told, std::vector<std::u16string>{said});
        // Before the window has its memo, so before it is shown.
        EXPECT_EQ(view.calls, (std::vector<std::u16string>{u"tell", u"setMemoText"}));
    }
    if (row.journalKept) {
        EXPECT_EQ(readBytes(place), row.journal);
    } else {
        EXPECT_FALSE(fs::exists(journal()));
    }
    // The memo file is left as it is until a save.
    EXPECT_EQ(readBytes(memo), "\"stored\"\r\n");

    // What is typed now has a journal of its own.
    view.memo = u"now";
    commands.memoChanged();
    commands.journalDue();
    commands.finish();
    EXPECT_EQ(readBytes(memo), "\"now\"\r\n");
    EXPECT_FALSE(fs::exists(journal()));
    EXPECT_EQ(log.str(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Journals, MemoJournalStart,
    ::testing::Values(
        StartRow{"NoneShowsTheMemoFile", nullptr, false, u"stored", false, false, false},
        StartRow{"TheSameTextIsDroppedQuietly", "\"stored\"\r\n", false, u"stored", false, false, false},
        StartRow{"OtherTextIsBroughtBackAndSaidOnce", "\"typed\r\nlast time\"\r\n", false, u"typed\nlast time", true,
                 false, true},
        StartRow{"OneThatCannotBeReadIsKeptAndPointedOut", "<folder>", false, u"stored", false, true, false},
        StartRow{"AnotherMemosIsLeftAlone", "\"other\"\r\n", true, u"stored", false, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- a memo file changed by someone else while its journal's text was unsaved ----

class MemoJournalLineage : public ::testing::TestWithParam<bool>, protected JournalFolder {
protected:
    // A run that types and is killed after its journal was written.
    void crashedRun(std::u16string_view typed, std::u16string_view expectedBox)
    {
        RecordingView view;
        RecordingLog log;
        MemoCommands commands(view, MemoFile::at(memo), MemoRescue::at(state), log, [this] { return state; });
        ASSERT_EQ(commands.start(), MemoCommands::Start::Open);
        EXPECT_EQ(view.memo, expectedBox);
        view.memo = typed;
        commands.memoChanged();
        commands.journalDue();
    }
};

TEST_P(MemoJournalLineage, TheNextSaveKeepsAVersionNobodySaw)
{
    const bool changedElsewhere = GetParam();
    writeBytes(memo, "\"stored\"\r\n");
    crashedRun(u"typed", u"stored");
    if (changedElsewhere)
        writeBytes(memo, "\"changed by an editor\"\r\n");
    // Killed again before a save: the journal still knows what it grew from.
    crashedRun(u"typed more", u"typed");

    RecordingView view;
    MemoCommands commands(view, MemoFile::at(memo), MemoRescue::at(state), standardError(), [this] { return state; });
    ASSERT_EQ(commands.start(), MemoCommands::Start::Open);
    EXPECT_EQ(view.memo, u"typed more");
    commands.save();
    EXPECT_EQ(readBytes(memo), "\"typed more\"\r\n");
    std::vector<fs::path> copies;
    for (const auto &entry : fs::directory_iterator(folder.path()))
        if (entry.path().extension() == ".bak")
            copies.push_back(entry.path());
    if (changedElsewhere) {
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(readBytes(copies[0]), "\"changed by an editor\"\r\n");
        EXPECT_NE(view.told.back().find(messages::keptCopy(displayPath(copies[0].filename()))), std::u16string::npos);
    } else {
        EXPECT_TRUE(copies.empty()) << "the version the text grew from needs no copy";
    }
}

INSTANTIATE_TEST_SUITE_P(Memo, MemoJournalLineage, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "ChangedElsewhere" : "Unchanged"; });

// ---- what the journal never does ----

class MemoJournalTest : public ::testing::Test, protected JournalFolder {};

TEST_F(MemoJournalTest, NeverTouchesAConversionStillInTheInputMethod)
{
    RecordingView view;
    RecordingLog log;
    MemoCommands commands(view, MemoFile::at(memo), MemoRescue::at(state), log, [this] { return state; });
    ASSERT_EQ(commands.start(), MemoCommands::Start::Open);
    view.memo = u"memo ";
    view.preedit = u"こぶ";
    commands.memoChanged();
    commands.journalDue();
    commands.endBySystem(); // the save takes the conversion in
    EXPECT_EQ(view.preedit, u"");
    EXPECT_EQ(readBytes(memo), "\"memo \x82\xb1\x82\xd4\"\r\n");

    RecordingView typing;
    MemoCommands again(typing, MemoFile::at(memo), MemoRescue::at(state), log, [this] { return state; });
    ASSERT_EQ(again.start(), MemoCommands::Start::Open);
    typing.memo = u"typing ";
    typing.preedit = u"か";
    again.memoChanged();
    again.journalDue();
    again.save();
    EXPECT_EQ(readBytes(memo), "\"typing \x82\xa9\"\r\n");
    typing.memo = u"typing ";
    typing.preedit = u"か";
    again.memoChanged();
    again.journalDue();
    EXPECT_EQ(typing.preedit, u"か") << "the journal took the pre-edit";
}

TEST_F(MemoJournalTest, WhatTheRulesPutInTheBoxIsNoChange)
{
    writeBytes(memo, "\"stored\"\r\n");
    RecordingView view;
    RecordingLog log;
    MemoCommands commands(view, MemoFile::at(memo), MemoRescue::at(state), log, [this] { return state; });
    view.onChange = [&] { commands.memoChanged(); };
    ASSERT_EQ(commands.start(), MemoCommands::Start::Open);
    EXPECT_FALSE(view.timerMilliseconds);
    commands.journalDue();
    commands.finish();
    EXPECT_FALSE(fs::exists(state)) << "nothing to keep, nothing written";
}

TEST_F(MemoJournalTest, OneThatCannotBeWrittenSaysSoOnceAndCarriesOnWhenItCan)
{
    // A file where the state folder would be made.
    writeBytes(state, "");
    RecordingView view;
    RecordingLog log;
    MemoJournal journal(view, JournalFile(state, memo), log);
    for (const char16_t *typed : {u"a", u"ab", u"abc"}) {
        view.memo = typed;
        journal.changed();
        journal.due(0);
        journal.settle();
    }
    // Only the log says it, in one line, and no box.
    EXPECT_TRUE(view.told.empty());
    EXPECT_TRUE(view.errors.empty());
    const std::string said = log.str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("kobunote: " + Utf8::encode(messages::kLogJournalNotKept), 0), 0u) << said;
    EXPECT_NE(said.find(MemoError::pathText(state)), std::string::npos) << said;

    // The folder can be made again: the next write carries on.
    fs::remove(state);
    view.memo = u"abcd";
    journal.changed();
    journal.due(0);
    journal.settle();
    EXPECT_EQ(journalText(), u"abcd");
    EXPECT_EQ(log.str(), said);
}

} // namespace
