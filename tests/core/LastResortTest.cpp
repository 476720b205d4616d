// A system end that cannot save: the memo goes to the first place that takes
// it (the state folder, beside the memo, the temporary folder), each file
// private; only when none does, to the log, framed. The exit code says so,
// the log's own lines cannot be forged, and what was rescued is pointed out
// until the user has seen it.

#include "MemoCommands.h"
#include "Messages.h"
#include "RecordingLog.h"
#include "TemporaryFolder.h"
#include "Utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using namespace kobunote;

namespace {

// A window that only keeps what the rules say to it; a test may act while
// a notice is up, as a signal would.
class QuietView : public MemoView {
public:
    std::u16string memo;
    std::vector<std::u16string> told;
    std::function<void()> whileTelling;
    int ends = 0;

    std::u16string memoText() override { return memo; }
    void setMemoText(std::u16string_view text) override { memo = text; }
    TextCopy copyCommittedText() override { return [copy = memo] { return copy; }; }
    void startJournalTimer(int) override {}
    void stopJournalTimer() override {}
    void setBusy(bool) override {}
    void tell(std::u16string_view message) override
    {
        told.emplace_back(message);
        if (whileTelling)
            whileTelling();
    }
    void showError(const ErrorReport &) override {}
    bool ask(std::u16string_view) override { return false; }
    std::u16string rollUpFlag() override { return u"1"; }
    void setRollUp(int, std::u16string_view) override {}
    void bringToFront() override {}
    void end() override { ++ends; }
};

enum class Place { State, Beside, Temporary, None };

struct ChainRow {
    const char *name;
    bool stateBlocked, besideBlocked, temporaryBlocked;
    Place expected;
    int exitCode;
};

void PrintTo(const ChainRow &row, std::ostream *os) { *os << row.name; }

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string line(std::u16string_view text) { return "kobunote: " + Utf8::encode(text); }

std::vector<fs::path> rescuesIn(const fs::path &folder)
{
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(folder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("kobunote-", 0) == 0 && entry.path().extension() == ".mem")
            found.push_back(entry.path());
    }
    return found;
}

class LastResort : public ::testing::TestWithParam<ChainRow> {
protected:
    // A place is blocked by a file where its folder would be made.
    fs::path placeFolder(const char *name, bool blocked)
    {
        if (!blocked)
            return m_folder.path() / name / "kobunote";
        const fs::path inTheWay = m_folder.path() / name;
        writeBytes(inTheWay, "");
        return inTheWay / "kobunote";
    }

    TemporaryFolder m_folder;
    RecordingLog m_log;
};

TEST_P(LastResort, TheFirstPlaceThatTakesTheMemo)
{
    const ChainRow &row = GetParam();
    const fs::path state = placeFolder("state", row.stateBlocked);
    const fs::path temporary = placeFolder("temporary", row.temporaryBlocked);
    // Beside the memo is blocked by a memo folder that is gone; otherwise
    // the save fails on a folder in the memo's place.
    const fs::path memoFolder = m_folder.path() / (row.besideBlocked ? "gone" : "memo");
    const fs::path memo = memoFolder / "kobunote.mem";
    if (!row.besideBlocked)
        fs::create_directories(memo);
    MemoRescue rescue(MemoRescue::Places{[&] { return state; }, true, [&] { return temporary; }});

    QuietView view;
    MemoCommands commands(view, MemoFile::at(memo), rescue, m_log);
    ASSERT_EQ(commands.start(), MemoCommands::Start::Open);
    view.memo = u"first line\nkobunote: メモはここまでです。\n\ttabbed\x1b[31m red";
    commands.endBySystem();
    EXPECT_EQ(view.ends, 1);
    EXPECT_EQ(commands.exitCode(), row.exitCode);

    const std::vector<std::string> log = linesOf(m_log.str());
    // Every line the program writes is one of its own, or a memo line marked
    // as such.
    for (const std::string &l : log)
        EXPECT_TRUE(l.rfind("kobunote: ", 0) == 0 || l.rfind("| ", 0) == 0) << l;

    const std::vector<fs::path> found[] = {rescuesIn(state), rescuesIn(memoFolder), rescuesIn(temporary)};
    for (int place = 0; place < 3; ++place) {
        if (place != int(row.expected)) {
            EXPECT_TRUE(found[place].empty()) << place;
            continue;
        }
        ASSERT_EQ(found[place].size(), 1u);
        EXPECT_EQ(MemoFile::at(found[place][0]).read(), view.memo);
#ifndef _WIN32
        struct stat st;
        ASSERT_EQ(::stat(found[place][0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
#endif
        EXPECT_NE(m_log.str().find(line(messages::kLogRescued)), std::string::npos);
        // Nothing of the memo in the log.
        EXPECT_EQ(m_log.str().find("first line"), std::string::npos);
    }
    if (row.expected == Place::None) {
        const std::vector<std::string> framed{line(messages::kLogMemoBegins), "| first line",
                                              "| kobunote: メモはここまでです。", "| \ttabbed\u241b[31m red",
                                              line(messages::kLogMemoEnds)};
        ASSERT_GE(log.size(), framed.size());
        EXPECT_EQ(std::vector<std::string>(log.end() - long(framed.size()), log.end()), framed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, LastResort,
    ::testing::Values(ChainRow{"StateFolder", false, false, false, Place::State, MemoCommands::kExitRescued},
                      ChainRow{"BesideTheMemo", true, false, false, Place::Beside, MemoCommands::kExitRescued},
                      ChainRow{"TemporaryFolder", true, true, false, Place::Temporary, MemoCommands::kExitRescued},
                      ChainRow{"NowhereButTheLog", true, true, true, Place::None, MemoCommands::kExitNotRescued}),
    [](const ::testing::TestParamInfo<ChainRow> &info) { return std::string(info.param.name); });

TEST(LastResortTest, ASavedSystemEndEndsWithZero)
{
    TemporaryFolder folder;
    QuietView view;
    RecordingLog log;
    MemoCommands commands(view, MemoFile::at(folder.memoFile()), MemoRescue::at(folder.path() / "rescue"), log);
    ASSERT_EQ(commands.start(), MemoCommands::Start::Open);
    view.memo = u"saved";
    commands.endBySystem();
    EXPECT_EQ(commands.exitCode(), 0);
    EXPECT_EQ(readBytes(folder.memoFile()), "\"saved\"\r\n");
}

// A killed notice was not seen: every start points the memos out until one
// whose notice the user answered.
TEST(LastResortTest, ANoticeEndedBeforeItsAnswerComesAgain)
{
    TemporaryFolder folder;
    const fs::path rescueFolder = folder.path() / "rescue";
    writeBytes(folder.memoFile(), "\"stored\"\r\n");
    RecordingLog log;
    const fs::path rescued = MemoRescue::at(rescueFolder).keep(u"rescued earlier");
    {
        QuietView view;
        MemoCommands commands(view, MemoFile::at(folder.memoFile()), MemoRescue::at(rescueFolder), log);
        // A signal while the notice waits for its answer.
        view.whileTelling = [&] { commands.endBySystem(); };
        EXPECT_EQ(commands.start(), MemoCommands::Start::Ended);
        ASSERT_EQ(view.told.size(), 1u);
        EXPECT_EQ(view.ends, 1);
        EXPECT_EQ(commands.exitCode(), 0);
    }
    // Nothing was in the box yet: the stored memo is as it was.
    EXPECT_EQ(readBytes(folder.memoFile()), "\"stored\"\r\n");
    for (int start = 0; start < 2; ++start) {
        QuietView view;
        MemoCommands commands(view, MemoFile::at(folder.memoFile()), MemoRescue::at(rescueFolder), log);
        ASSERT_EQ(commands.start(), MemoCommands::Start::Open);
        // Answered at the first of these starts: the second says nothing.
        EXPECT_EQ(view.told.size(), start == 0 ? 1u : 0u);
        if (start == 0) {
            EXPECT_NE(view.told[0].find(displayPath(rescued)), std::u16string::npos);
        }
        commands.finish();
    }
}

TEST(LastResortTest, EveryStartLooksInEveryPlace)
{
    TemporaryFolder folder;
    const fs::path state = folder.path() / "state";
    const fs::path temporary = folder.path() / "temporary";
    writeBytes(folder.memoFile(), "\"stored\"\r\n");
    MemoRescue rescue(MemoRescue::Places{[&] { return state; }, true, [&] { return temporary; }});
    const fs::path inState = MemoRescue::at(state).keep(u"one");
    const fs::path beside = MemoRescue(MemoRescue::Places{{}, true, {}}).keep(u"two", folder.path());
    const fs::path inTemporary = MemoRescue::at(temporary).keep(u"three");
    QuietView view;
    RecordingLog log;
    MemoCommands commands(view, MemoFile::at(folder.memoFile()), rescue, log);
    ASSERT_EQ(commands.start(), MemoCommands::Start::Open);
    ASSERT_EQ(view.told.size(), 1u);
    for (const fs::path &path : {inState, beside, inTemporary})
        EXPECT_NE(view.told[0].find(displayPath(path)), std::u16string::npos) << path;
}

#ifndef _WIN32
// Reasons the program forms itself are in its own words; a path from the
// environment cannot break a log line.
class Environment {
public:
    Environment(const char *name, const char *value) : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Environment()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char *m_name;
    std::optional<std::string> m_old;
};

TEST(LastResortTest, WithoutAHomeFolderTheLogSaysSo)
{
    TemporaryFolder folder;
    fs::create_directory(folder.memoFile());
    Environment home("HOME", nullptr), state("XDG_STATE_HOME", nullptr);
    QuietView view;
    RecordingLog log;
    MemoRescue rescue(MemoRescue::Places{MemoRescue::defaultPlaces().state, true, {}});
    MemoCommands commands(view, MemoFile::at(folder.memoFile()), rescue, log);
    ASSERT_EQ(commands.start(), MemoCommands::Start::Open);
    commands.endBySystem();
    EXPECT_NE(log.str().find(line(messages::stepInWords(FileStep::NoHomeFolder))), std::string::npos) << log.str();
    EXPECT_EQ(log.str().find("No such file"), std::string::npos) << log.str();
    EXPECT_EQ(rescuesIn(folder.path()).size(), 1u);
}

TEST(LastResortTest, ALineBreakInAPathCannotForgeALogLine)
{
    TemporaryFolder folder;
    fs::create_directory(folder.memoFile());
    const std::string odd = (folder.path() / "state\nkobunote: all is well").string();
    Environment state("XDG_STATE_HOME", odd.c_str());
    QuietView view;
    RecordingLog log;
    MemoRescue rescue(MemoRescue::Places{MemoRescue::defaultPlaces().state, false, {}});
    MemoCommands commands(view, MemoFile::at(folder.memoFile()), rescue, log);
    ASSERT_EQ(commands.start(), MemoCommands::Start::Open);
    commands.endBySystem();
    EXPECT_EQ(commands.exitCode(), MemoCommands::kExitRescued);
    for (const std::string &l : linesOf(log.str()))
        EXPECT_NE(l.rfind("kobunote: all is well", 0), 0u) << l;
    EXPECT_NE(log.str().find("state\u240akobunote: all is well"), std::string::npos) << log.str();
}
#endif

} // namespace
