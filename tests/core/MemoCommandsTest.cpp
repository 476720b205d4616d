// The rules of the window's commands, once for every window: what each event
// writes, says, asks, and whether the program then ends.

#include "FormDesign.h"
#include "MemoCommands.h"
#include "Messages.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace kobunote;

namespace {

// A window that remembers what it was told to do.
class RecordingView : public MemoView {
public:
    std::u16string memo;
    std::vector<std::u16string> told;
    std::vector<ErrorReport> errors;
    std::vector<std::u16string> asked;
    bool answer = false;
    std::u16string flag{design::kExpandedFlag};
    int clientHeightTwips = design::kExpandedClientHeightTwips;
    int ends = 0;
    int raised = 0;

    std::u16string memoText() override { return memo; }
    void setMemoText(std::u16string_view text) override { memo = text; }
    void tell(std::u16string_view message) override { told.emplace_back(message); }
    void showError(const ErrorReport &report) override { errors.push_back(report); }
    bool ask(std::u16string_view question) override
    {
        asked.emplace_back(question);
        return answer;
    }
    std::u16string rollUpFlag() override { return flag; }
    void setRollUp(int heightTwips, std::u16string_view newFlag) override
    {
        clientHeightTwips = heightTwips;
        flag = newFlag;
    }
    void bringToFront() override { ++raised; }
    void end() override { ++ends; }
};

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
    std::ostringstream m_log;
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

} // namespace
