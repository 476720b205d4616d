// The journal file of a memo: one per memo, a memo record a person can put
// in place, its note naming the memo, private to the user.

#include "JournalFile.h"
#include "MemoRecord.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "OtherUser.h"

#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using kobunote::JournalFile;

namespace {

struct TextRow {
    const char *name;
    std::u16string_view text;
};

void PrintTo(const TextRow &row, std::ostream *os) { *os << row.name; }

class JournalFileText : public ::testing::TestWithParam<TextRow> {};

TEST_P(JournalFileText, IsTheMemoRecordAndReadsBack)
{
    TemporaryFolder folder;
    const fs::path state = folder.path() / "state";
    JournalFile journal(state, folder.memoFile());
    journal.write(GetParam().text, {true, 0x0123456789abcdefull});
    // Byte for byte what kobunote.mem would hold: it can be put in place.
    EXPECT_EQ(readBytes(journal.path()), kobunote::MemoRecord::encode(GetParam().text));
    const JournalFile::Reading reading = JournalFile(state, folder.memoFile()).read();
    EXPECT_EQ(reading.found, JournalFile::Found::Text);
    EXPECT_EQ(reading.memo, GetParam().text);
    EXPECT_EQ(reading.base, (JournalFile::Base{true, 0x0123456789abcdefull}));
}

INSTANTIATE_TEST_SUITE_P(
    Memos, JournalFileText,
    ::testing::Values(TextRow{"Empty", u""}, TextRow{"JapaneseLinesAndQuotes", u"こぶ\n\"のーと\"\n"},
                      TextRow{"OutsideCodePage932", u"emoji 😀 and ¥"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(JournalFileTest, ItsNoteNamesTheMemo)
{
    TemporaryFolder folder;
    JournalFile journal(folder.path() / "state", folder.memoFile());
    journal.write(u"x", {});
    const std::string note = readBytes(journal.notePath());
    // The full path alone on the first line; a version not known, no more.
    EXPECT_EQ(note, kobunote::MemoError::pathText(fs::absolute(folder.memoFile())) + "\r\n");
    EXPECT_EQ(journal.notePath().parent_path(), journal.path().parent_path());
    EXPECT_EQ(JournalFile(folder.path() / "state", folder.memoFile()).read().base, JournalFile::Base{});
}

TEST(JournalFileTest, OneJournalAMemoWhateverPathLeadsToIt)
{
    TemporaryFolder folder;
    const fs::path state = folder.path() / "state";
    fs::create_directory(folder.path() / "other");
    const JournalFile one(state, folder.memoFile());
    EXPECT_EQ(one.path().parent_path(), state);
    EXPECT_EQ(one.path().filename().string().substr(0, 8), "journal-");
    EXPECT_EQ(JournalFile(state, folder.path() / "other" / ".." / "kobunote.mem").path(), one.path());
    EXPECT_NE(JournalFile(state, folder.path() / "other" / "kobunote.mem").path(), one.path());
}

TEST(JournalFileTest, ReadsWhatIsThere)
{
    TemporaryFolder folder;
    const fs::path state = folder.path() / "state";
    JournalFile journal(state, folder.memoFile());
    EXPECT_EQ(journal.read().found, JournalFile::Found::Nothing);
    EXPECT_FALSE(fs::exists(state)) << "looking makes nothing";
    fs::create_directories(journal.path());
    EXPECT_EQ(journal.read().found, JournalFile::Found::Unreadable);

    // Set aside, it is kept whole, and the place is free for the next.
    const fs::path first = journal.setAside();
    writeBytes(first / "inside", "kept");
    fs::create_directory(journal.path());
    const fs::path second = journal.setAside();
    EXPECT_NE(first, second);
    EXPECT_EQ(readBytes(first / "inside"), "kept");
    EXPECT_EQ(journal.read().found, JournalFile::Found::Nothing);
    EXPECT_EQ(first.parent_path(), state);
    EXPECT_EQ(first.extension(), ".mem");
}

TEST(JournalFileTest, DropRemovesItAndItsNote)
{
    TemporaryFolder folder;
    JournalFile journal(folder.path() / "state", folder.memoFile());
    journal.drop();
    journal.write(u"x", {true, 1});
    journal.drop();
    EXPECT_FALSE(fs::exists(journal.path()));
    EXPECT_FALSE(fs::exists(journal.notePath()));
    // Written again after a drop: the note comes back too.
    journal.write(u"y", {true, 1});
    EXPECT_TRUE(fs::exists(journal.notePath()));
}

#ifndef _WIN32
TEST(JournalFileTest, IsTheUsersAlone)
{
    TemporaryFolder folder;
    const fs::path state = folder.path() / "state";
    const mode_t mask = ::umask(022);
    JournalFile journal(state, folder.memoFile());
    journal.write(u"first", {true, 1});
    // One that someone made readable to others is private again once written.
    ::chmod(journal.path().c_str(), 0644);
    journal.write(u"second", {true, 2});
    ::umask(mask);
    const auto modeOf = [](const fs::path &path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 07777;
    };
    EXPECT_EQ(modeOf(state), 0700u);
    EXPECT_EQ(modeOf(journal.path()), 0600u);
    EXPECT_EQ(modeOf(journal.notePath()), 0600u);
}

TEST(JournalFileTest, AStateFolderClosedToTheUserHoldsNoneToBringBack)
{
    if (const std::string why = other_user::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    TemporaryFolder folder;
    ::chmod(folder.path().c_str(), 0755);
    const fs::path state = folder.path() / "state";
    JournalFile(state, folder.memoFile()).write(u"another user's", {});
    // Nothing to point out and nothing to set aside: it cannot even be told
    // whether one is there. A write fails, as any write there would.
    EXPECT_TRUE(other_user::run([&] {
        JournalFile journal(state, folder.memoFile());
        if (journal.read().found != JournalFile::Found::Nothing)
            return false;
        try {
            journal.write(u"mine", {});
        } catch (const kobunote::MemoError &) {
            return true;
        }
        return false;
    }));
    EXPECT_EQ(JournalFile(state, folder.memoFile()).read().memo, u"another user's");
}
#endif

} // namespace
