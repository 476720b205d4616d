// The rules of the window's commands, once for every window: what each event
// writes, says, asks, and whether the program then ends.

#include "FormDesign.h"
#include "MemoCommands.h"
#include "Messages.h"
#include "RecordingLog.h"
#include "RecordingView.h"
#include "TemporaryFolder.h"
#include "Utf8.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace kobunote;

namespace {

enum class Event { Save, Finish, Close, SystemEnd };
enum class Write { Succeeds, Fails };

struct Row {
    const char *name;
    Event event;
    Write write;
    bool answer; // to the question whether to end without saving
    // What follows:
    bool written;
    std::u16string_view message; // empty: none
    bool asked;
    bool ends;
    bool rescued = false; // the memo went to a rescue file, and no box was shown
};

void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

const std::string kOld = "\"old\"\r\n";
const std::string kNew = "\"abc\r\ndef\"\r\n";

class MemoCommandsEvents : public ::testing::TestWithParam<Row> {
protected:
    TemporaryFolder m_folder;
    fs::path m_memo = m_folder.memoFile();
    fs::path m_rescueFolder = m_folder.path() / "rescue";
    RecordingView m_view;
    RecordingLog m_log;
};

std::vector<fs::path> filesIn(const fs::path &folder)
{
    std::vector<fs::path> files;
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(folder, ignored))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST_P(MemoCommandsEvents, WriteSayAskEnd)
{
    const Row &row = GetParam();
    if (row.write == Write::Succeeds) {
        writeBytes(m_memo, kOld);
    } else {
        // A folder where the memo file should be: no system lets it be replaced.
        fs::create_directory(m_memo);
    }
    fs::create_directory(m_rescueFolder);
    MemoCommands commands(m_view, MemoFile::at(m_memo), MemoRescue::at(m_rescueFolder), m_log);
    m_view.memo = u"abc\ndef";
    m_view.answer = row.answer;

    // What the window does with its own closing depends on the answer.
    bool mayClose = false;
    switch (row.event) {
    case Event::Save: commands.save(); break;
    case Event::Finish: commands.finish(); break;
    case Event::Close: mayClose = commands.close(); break;
    case Event::SystemEnd: commands.endBySystem(); break;
    }

    if (row.write == Write::Succeeds) {
        EXPECT_EQ(readBytes(m_memo), row.written ? kNew : kOld);
        EXPECT_TRUE(m_view.errors.empty());
    } else if (row.rescued) {
        // Nobody may be there to answer a box: the memo goes elsewhere.
        EXPECT_TRUE(fs::is_directory(m_memo));
        EXPECT_TRUE(m_view.errors.empty());
        const std::vector<fs::path> files = filesIn(m_rescueFolder);
        ASSERT_EQ(files.size(), 2u); // the memo and its mark for the next start
        EXPECT_EQ(readBytes(files[0]), kNew);
        EXPECT_EQ(files[0].filename().string().substr(0, 9), "kobunote-");
        EXPECT_EQ(files[0].extension(), ".mem");
        const std::string log = m_log.str();
        EXPECT_NE(log.find(MemoError::pathText(m_memo)), std::string::npos) << log;
        EXPECT_NE(log.find(MemoError::pathText(files[0])), std::string::npos) << log;
    } else {
        EXPECT_TRUE(fs::is_directory(m_memo));
        EXPECT_TRUE(filesIn(m_rescueFolder).empty());
        ASSERT_EQ(m_view.errors.size(), 1u);
        EXPECT_EQ(m_view.errors[0].headline, messages::kNotSaved);
        EXPECT_EQ(m_view.errors[0].path, displayPath(m_memo));
        EXPECT_EQ(m_view.errors[0].step, messages::stepInWords(FileStep::Open));
        EXPECT_FALSE(m_view.errors[0].reason.empty());
    }
    const std::vector<std::u16string> told =
        row.message.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{std::u16string(row.message)};
    EXPECT_EQ(m_view.told, told);
    const std::vector<std::u16string> asked = row.asked ? std::vector<std::u16string>{std::u16string(
                                                              messages::kEndWithoutSaving)}
                                                        : std::vector<std::u16string>{};
    EXPECT_EQ(m_view.asked, asked);
    EXPECT_EQ(m_view.ends, row.ends ? 1 : 0);
    EXPECT_EQ(commands.ending(), row.ends);
    if (row.event == Event::Close) {
        EXPECT_EQ(mayClose, row.ends);
    }
    // The memo box keeps its text whatever happened.
    EXPECT_EQ(m_view.memo, u"abc\ndef");
    // The busy cursor while the memo is taken and written, and only then.
    EXPECT_EQ(m_view.busy, 0);
    EXPECT_FALSE(m_view.memoMovedWhileIdle);
    EXPECT_FALSE(m_view.boxWhileBusy);
}

constexpr auto kSaved = messages::kSaved;
constexpr auto kEnding = messages::kSavedAndEnding;
constexpr std::u16string_view kNone;

INSTANTIATE_TEST_SUITE_P(
    Events, MemoCommandsEvents,
    ::testing::Values(
        Row{"SaveWrites", Event::Save, Write::Succeeds, false, true, kSaved, false, false},
        Row{"SaveFailsAndRunsOn", Event::Save, Write::Fails, false, false, kNone, false, false},
        Row{"FinishWritesAndEnds", Event::Finish, Write::Succeeds, false, true, kEnding, false, true},
        Row{"FinishFailsYesEnds", Event::Finish, Write::Fails, true, false, kNone, true, true},
        Row{"FinishFailsNoStays", Event::Finish, Write::Fails, false, false, kNone, true, false},
        Row{"CloseWritesAndEnds", Event::Close, Write::Succeeds, false, true, kEnding, false, true},
        Row{"CloseFailsYesEnds", Event::Close, Write::Fails, true, false, kNone, true, true},
        Row{"CloseFailsNoStays", Event::Close, Write::Fails, false, false, kNone, true, false},
        // A system end shows no box at all: a logout must not wait for OK.
        Row{"SystemEndWritesAndEnds", Event::SystemEnd, Write::Succeeds, false, true, kNone, false, true},
        Row{"SystemEndFailsAsksNobodyRescuesAndEnds", Event::SystemEnd, Write::Fails, false, false, kNone, false, true,
            true}),
    [](const auto &info) { return std::string(info.param.name); });

class MemoCommandsTest : public ::testing::Test {
protected:
    TemporaryFolder m_folder;
    fs::path m_memo = m_folder.memoFile();
    RecordingView m_view;
};

TEST_F(MemoCommandsTest, AnEndWritesOnceAndSaysSoOnce)
{
    // The toolkit closes the window once more as the program quits: that
    // closing must neither write nor speak again.
    MemoCommands commands(m_view, MemoFile::at(m_memo));
    m_view.memo = u"once";
    commands.finish();
    fs::remove(m_memo);
    EXPECT_TRUE(commands.close());
    commands.endBySystem();
    commands.save();
    EXPECT_FALSE(fs::exists(m_memo));
    EXPECT_EQ(m_view.told, std::vector<std::u16string>{std::u16string(messages::kSavedAndEnding)});
    EXPECT_EQ(m_view.ends, 1);
}

TEST_F(MemoCommandsTest, EveryEndWritesAnUnchangedMemoAgain)
{
    writeBytes(m_memo, "\"\"\r\n");
    MemoCommands commands(m_view, MemoFile::at(m_memo));
    ASSERT_TRUE(commands.load());
    fs::remove(m_memo);
    commands.save();
    EXPECT_EQ(readBytes(m_memo), "\"\"\r\n");
}

TEST_F(MemoCommandsTest, LoadPutsTheStoredMemoInTheBox)
{
    writeBytes(m_memo, "\"abc\r\ndef\r\n\"\r\n");
    MemoCommands commands(m_view, MemoFile::at(m_memo));
    m_view.memo = u"before";
    EXPECT_TRUE(commands.load());
    EXPECT_EQ(m_view.memo, u"abc\ndef\n");
    EXPECT_TRUE(m_view.errors.empty());
    // Read and put in under the busy cursor.
    EXPECT_FALSE(m_view.memoMovedWhileIdle);
    EXPECT_EQ(m_view.busy, 0);
}

TEST_F(MemoCommandsTest, LoadWithoutAFileGivesAnEmptyBoxAndCreatesNothing)
{
    MemoCommands commands(m_view, MemoFile::at(m_memo));
    m_view.memo = u"before";
    EXPECT_TRUE(commands.load());
    EXPECT_EQ(m_view.memo, u"");
    EXPECT_FALSE(fs::exists(m_memo));
}

TEST_F(MemoCommandsTest, FailuresToFindTheMemoAreShownAndKeepTheMemo)
{
    bool known = false;
    MemoCommands commands(m_view, MemoFile([&]() -> fs::path {
        if (!known)
            throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), "program folder");
        return m_memo;
    }));
    EXPECT_FALSE(commands.load());
    ASSERT_EQ(m_view.errors.size(), 1u);
    EXPECT_EQ(m_view.errors[0].headline, messages::kNotRead);
    EXPECT_EQ(m_view.errors[0].step, messages::stepInWords(FileStep::FindFolder));
    EXPECT_TRUE(m_view.errors[0].path.empty());

    m_view.memo = u"keep me";
    commands.save();
    ASSERT_EQ(m_view.errors.size(), 2u);
    EXPECT_EQ(m_view.errors[1].headline, messages::kNotSaved);
    EXPECT_EQ(m_view.memo, u"keep me");
    EXPECT_EQ(m_view.ends, 0);

    known = true;
    commands.save();
    EXPECT_EQ(readBytes(m_memo), "\"keep me\"\r\n");
}

TEST_F(MemoCommandsTest, AnyOtherFailureIsShownWithItsReason)
{
    MemoCommands commands(m_view, MemoFile([]() -> fs::path { throw std::runtime_error("out of memory"); }));
    m_view.memo = u"keep me";
    commands.finish();
    ASSERT_EQ(m_view.errors.size(), 1u);
    EXPECT_EQ(m_view.errors[0].reason, u"out of memory");
    EXPECT_EQ(m_view.asked.size(), 1u);
    EXPECT_EQ(m_view.memo, u"keep me");
}

TEST_F(MemoCommandsTest, ErrorTextHasHeadlinePathStepAndReason)
{
    const ErrorReport report{u"ほぞんできませんでした。", u"/a/kobunote.mem", u"ひらけません。", u"denied"};
    EXPECT_EQ(report.text(), u"ほぞんできませんでした。\n\n/a/kobunote.mem\nひらけません。\ndenied");
    const ErrorReport bare{u"ほぞんできませんでした。", u"", u"", u"no memory"};
    EXPECT_EQ(bare.text(), u"ほぞんできませんでした。\n\nno memory");
}

struct RollUpRow {
    const char *name;
    std::u16string_view flag;
    int heightTwips;
    std::u16string_view newFlag;
};

void PrintTo(const RollUpRow &row, std::ostream *os) { *os << row.name; }

class MemoCommandsRollUp : public ::testing::TestWithParam<RollUpRow> {};

TEST_P(MemoCommandsRollUp, SetsHeightAndFlag)
{
    const RollUpRow &row = GetParam();
    TemporaryFolder folder;
    RecordingView view;
    view.flag = row.flag;
    view.clientHeightTwips = 0;
    MemoCommands commands(view, MemoFile::at(folder.memoFile()));
    commands.toggleRollUp();
    EXPECT_EQ(view.clientHeightTwips, row.heightTwips);
    EXPECT_EQ(view.flag, row.newFlag);
    // Nothing is written by a roll-up.
    EXPECT_FALSE(fs::exists(folder.memoFile()));
}

INSTANTIATE_TEST_SUITE_P(
    Flags, MemoCommandsRollUp,
    ::testing::Values(RollUpRow{"ExpandedRollsUp", u"1", 965, u"0"},
                      RollUpRow{"RolledUpExpands", u"0", 3750, u"1"},
                      RollUpRow{"AnythingElseExpands", u"1 ", 3750, u"1"},
                      RollUpRow{"EmptyExpands", u"", 3750, u"1"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- start: one window per memo, rescued memos pointed out ----

class MemoCommandsStart : public ::testing::Test {
protected:
    TemporaryFolder m_folder;
    fs::path m_memo = m_folder.memoFile();
    fs::path m_rescueFolder = m_folder.path() / "rescue";
    RecordingLog m_log;

    MemoCommands commandsFor(RecordingView &view)
    {
        return MemoCommands(view, MemoFile::at(m_memo), MemoRescue::at(m_rescueFolder), m_log,
                            [this] { return m_rescueFolder; });
    }
};

TEST_F(MemoCommandsStart, ASecondStartBringsTheFirstToTheFrontAndOpensNothing)
{
    writeBytes(m_memo, "\"first\"\r\n");
    RecordingView firstView, secondView;
    MemoCommands first = commandsFor(firstView);
    ASSERT_EQ(first.start(), MemoCommands::Start::Open);
    EXPECT_EQ(firstView.memo, u"first");
    EXPECT_NE(first.wakeHandle(), -1);

    // The second start runs as its own program would, while the first
    // does what its window does when its wake handle fires.
    MemoCommands second = commandsFor(secondView);
    auto started = std::async(std::launch::async, [&] { return second.start(); });
    while (started.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        first.otherStartAsked();
    first.otherStartAsked();
    EXPECT_EQ(started.get(), MemoCommands::Start::HandedOver);
    EXPECT_TRUE(secondView.calls.empty()); // no memo read, nothing said
    EXPECT_EQ(firstView.raised, 1);
    // Only a start that asked brings it forward.
    first.otherStartAsked();
    EXPECT_EQ(firstView.raised, 1);
    // The first copy's text is what gets saved; the second never wrote.
    EXPECT_EQ(readBytes(m_memo), "\"first\"\r\n");
}

TEST_F(MemoCommandsStart, TheFirstEndingLetsTheNextStartOpen)
{
    RecordingView firstView, nextView;
    {
        MemoCommands first = commandsFor(firstView);
        ASSERT_EQ(first.start(), MemoCommands::Start::Open);
        first.finish();
    }
    MemoCommands next = commandsFor(nextView);
    EXPECT_EQ(next.start(), MemoCommands::Start::Open);
    // Looking for rescued memos makes no folder for them.
    EXPECT_FALSE(fs::exists(m_rescueFolder));
}

TEST_F(MemoCommandsStart, AFailedSystemEndIsPointedOutAtTheNextStartOnce)
{
    writeBytes(m_memo, "\"old\"\r\n");
    fs::path rescued;
    {
        RecordingView view;
        MemoCommands commands = commandsFor(view);
        ASSERT_EQ(commands.start(), MemoCommands::Start::Open);
        view.memo = u"typed\nbefore the end";
        // The memo file turns into a folder: no save can replace it.
        fs::remove(m_memo);
        fs::create_directory(m_memo);
        commands.endBySystem();
        EXPECT_EQ(view.ends, 1);
        EXPECT_TRUE(view.told.empty());
        EXPECT_TRUE(view.errors.empty());
        for (const auto &entry : fs::directory_iterator(m_rescueFolder))
            if (entry.path().extension() == ".mem")
                rescued = entry.path();
        ASSERT_FALSE(rescued.empty());
        EXPECT_EQ(readBytes(rescued), "\"typed\r\nbefore the end\"\r\n");
        EXPECT_NE(m_log.str().find(MemoError::pathText(rescued)), std::string::npos) << m_log.str();
    }
    fs::remove(m_memo);
    writeBytes(m_memo, "\"old\"\r\n");

    RecordingView next;
    MemoCommands commands = commandsFor(next);
    ASSERT_EQ(commands.start(), MemoCommands::Start::Open);
    ASSERT_EQ(next.told.size(), 1u);
    const std::u16string &notice = next.told[0];
    const std::u16string head = std::u16string(messages::kRescuedBefore) + u"\n\n" + displayPath(rescued) + u"\n\n";
    EXPECT_EQ(notice.substr(0, head.size()), head);
    // How to put it back: renamed to the memo's name, in the memo's folder,
    // which has a line of its own.
    EXPECT_NE(notice.find(u"なまえを kobunote.mem にかえて"), std::u16string::npos);
    EXPECT_NE(notice.find(u"\n" + displayPath(m_memo.parent_path()) + u"\n"), std::u16string::npos);
    // Said before the window has its memo, so before it is shown.
    EXPECT_EQ(next.calls, (std::vector<std::u16string>{u"tell", u"setMemoText"}));

    RecordingView later;
    commands.finish();
    MemoCommands again = commandsFor(later);
    ASSERT_EQ(again.start(), MemoCommands::Start::Open);
    EXPECT_TRUE(later.told.empty());
    EXPECT_TRUE(fs::exists(rescued)); // pointed out once, kept always
}

TEST_F(MemoCommandsStart, AFailedSystemEndLogsEachLineBehindTheProgramsName)
{
    fs::create_directory(m_memo);
    RecordingView view;
    MemoCommands commands = commandsFor(view);
    view.memo = u"typed";
    // The same failure as a box shows it, for the system's reason.
    commands.save();
    ASSERT_EQ(view.errors.size(), 1u);
    const std::string reason = Utf8::encode(view.errors[0].reason);
    ASSERT_FALSE(reason.empty());

    commands.endBySystem();
    fs::path rescued;
    for (const auto &entry : fs::directory_iterator(m_rescueFolder))
        if (entry.path().extension() == ".mem")
            rescued = entry.path();
    ASSERT_FALSE(rescued.empty());
    EXPECT_EQ(m_log.str(), "kobunote: メモをほぞんできませんでした。\n"
                           "kobunote: " + MemoError::pathText(m_memo) + "\n"
                           "kobunote: メモのファイルをひらけませんでした。\n"
                           "kobunote: " + reason + "\n"
                           "kobunote: メモはここにのこしました。\n"
                           "kobunote: " + MemoError::pathText(rescued) + "\n");
}

TEST_F(MemoCommandsStart, WhenTheRescueFailsTooTheMemoGoesToTheLog)
{
    fs::create_directory(m_memo);
    RecordingView view;
    // A file where the rescue folder would be made.
    writeBytes(m_folder.path() / "in the way", "");
    MemoCommands commands(view, MemoFile::at(m_memo), MemoRescue::at(m_folder.path() / "in the way" / "rescue"),
                          m_log);
    view.memo = u"last words";
    commands.endBySystem();
    EXPECT_EQ(view.ends, 1);
    EXPECT_TRUE(view.errors.empty());
    EXPECT_NE(m_log.str().find("last words"), std::string::npos) << m_log.str();
}

TEST_F(MemoCommandsStart, ASaveThatKeptAnotherVersionNamesItOnASecondLine)
{
    writeBytes(m_memo, "\"ours\"\r\n");
    RecordingView view;
    MemoCommands commands = commandsFor(view);
    ASSERT_EQ(commands.start(), MemoCommands::Start::Open);
    writeBytes(m_memo, "\"changed by an editor\"\r\n");
    commands.save();
    ASSERT_EQ(view.told.size(), 1u);
    const std::u16string &told = view.told[0];
    const std::u16string first(messages::kSaved);
    ASSERT_EQ(told.substr(0, first.size() + 1), first + u"\n");
    std::vector<fs::path> copies;
    for (const auto &entry : fs::directory_iterator(m_folder.path()))
        if (entry.path().extension() == ".bak")
            copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(told.substr(first.size() + 1), messages::keptCopy(displayPath(copies[0].filename())));
    EXPECT_EQ(readBytes(copies[0]), "\"changed by an editor\"\r\n");
    // The next save finds its own version: one line.
    commands.save();
    EXPECT_EQ(view.told.back(), messages::kSaved);
}

// A name of bytes that are not UTF-8 (POSIX), or of UTF-16 with a lone
// surrogate (Windows): neither is text.
#ifdef _WIN32
const fs::path::string_type kNotText = L"memo\xD800";
#else
const fs::path::string_type kNotText = "memo\xff\xfe";
#endif

TEST(MemoCommandsPaths, ANameThatIsNotTextIsShownWithReplacementCharacters)
{
    const fs::path path = fs::path(kNotText) / "kobunote.mem";
    EXPECT_NE(displayPath(path).find(u"memo\uFFFD"), std::u16string::npos);
    EXPECT_NE(MemoError::pathText(path).find("memo\xEF\xBF\xBD"), std::string::npos);
    const MemoError error(MemoError::Operation::Write, FileStep::Open, path,
                          std::make_error_code(std::errc::permission_denied), "denied");
    EXPECT_NE(std::string(error.what()).find("memo\xEF\xBF\xBD"), std::string::npos);
    const ErrorReport report = ErrorReport::from(messages::kNotSaved, error);
    EXPECT_NE(report.path.find(u"memo\uFFFD"), std::u16string::npos);
}

TEST_F(MemoCommandsStart, AFolderNameThatIsNotTextStillShowsEveryError)
{
    const fs::path odd = m_folder.path() / kNotText;
#ifdef _WIN32
    // The library's own calls would throw while turning such a name into
    // text for their errors; the system's do not.
    if (!::CreateDirectoryW(odd.c_str(), nullptr))
        GTEST_SKIP() << "this file system cannot hold a name with a lone surrogate (Wine's cannot)";
#else
    fs::create_directory(odd);
#endif
    const fs::path memo = odd / "kobunote.mem";
    fs::create_directory(memo);
    RecordingView view;
    MemoCommands commands(view, MemoFile::at(memo), MemoRescue::at(m_rescueFolder), m_log,
                          [this] { return m_rescueFolder; });
    ASSERT_EQ(commands.start(), MemoCommands::Start::Open);
    view.memo = u"keep me";
    commands.save();
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0].headline, messages::kNotSaved);
    EXPECT_NE(view.errors[0].path.find(u"memo\uFFFD"), std::u16string::npos);
    EXPECT_EQ(view.memo, u"keep me");
    EXPECT_EQ(view.ends, 0);
    // The folder itself works.
    fs::remove(memo);
    commands.finish();
    EXPECT_EQ(readBytes(memo), "\"keep me\"\r\n");
}

} // namespace
