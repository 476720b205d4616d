// No file the program writes is more open than the memo it comes from: the
// new memo, the copy of another version, and rescued memos; and a file
// system that holds no modes or owners still saves.

#include "MemoFile.h"
#include "MemoRescue.h"
#include "OtherUser.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kobunote::MemoFile;
using kobunote::MemoRescue;

namespace {

struct Owner {
    mode_t mode;
    uid_t uid;
    gid_t gid;
    friend bool operator==(const Owner &, const Owner &) = default;
};

std::ostream &operator<<(std::ostream &os, const Owner &o)
{
    return os << std::oct << o.mode << std::dec << ' ' << o.uid << ':' << o.gid;
}

Owner ownerOf(const fs::path &path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return {st.st_mode & 07777, st.st_uid, st.st_gid};
}

void make(const fs::path &path, const std::string &bytes, const Owner &owner)
{
    writeBytes(path, bytes);
    ASSERT_EQ(::chown(path.c_str(), owner.uid, owner.gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), owner.mode), 0);
}

constexpr gid_t kTeam = 4242; // a group the saver may or may not be in
constexpr uid_t kUser = other_user::kUid;
constexpr gid_t kUserGroup = other_user::kGid;

struct ModeRow {
    const char *name;
    Owner memo;                 // the memo at start
    bool byRoot;                // saved by root, else by kUser
    std::vector<gid_t> groups;  // kUser's other groups
    Owner after;                // the memo after the save
};

void PrintTo(const ModeRow &row, std::ostream *os) { *os << row.name; }

class MemoFileModes : public ::testing::TestWithParam<ModeRow> {
protected:
    void SetUp() override
    {
        if (const std::string why = other_user::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_EQ(::chown(m_folder.path().c_str(), kUser, kUserGroup), 0);
    }
    // Runs body as the row's saver.
    bool asSaver(const ModeRow &row, const std::function<bool()> &body)
    {
        return row.byRoot ? body() : other_user::run(body, kUser, kUserGroup, row.groups);
    }

    TemporaryFolder m_folder;
    fs::path m_memo = m_folder.memoFile();
};

TEST_P(MemoFileModes, TheNewMemoIsNoMoreOpenThanTheOld)
{
    const ModeRow &row = GetParam();
    make(m_memo, "\"old\"\r\n", row.memo);
    EXPECT_TRUE(asSaver(row, [&] {
        MemoFile file = MemoFile::at(m_memo);
        file.read();
        return file.write(u"new").keptCopy.empty();
    }));
    EXPECT_EQ(readBytes(m_memo), "\"new\"\r\n");
    EXPECT_EQ(ownerOf(m_memo), row.after);
}

TEST_P(MemoFileModes, TheCopyOfAnotherVersionIsThatVersionsOwnFile)
{
    const ModeRow &row = GetParam();
    make(m_memo, "\"old\"\r\n", row.memo);
    // Put in the memo's place by someone else meanwhile.
    const Owner theirs{0640, kUser, kTeam};
    make(m_folder.path() / "theirs", "\"theirs\"\r\n", theirs);
    fs::path kept;
    EXPECT_TRUE(asSaver(row, [&] {
        MemoFile file = MemoFile::at(m_memo);
        file.read();
        fs::rename(m_folder.path() / "theirs", m_memo);
        return !file.write(u"new").keptCopy.empty();
    }));
    for (const auto &entry : fs::directory_iterator(m_folder.path()))
        if (entry.path().extension() == ".bak")
            kept = entry.path();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(readBytes(kept), "\"theirs\"\r\n");
    EXPECT_EQ(ownerOf(kept), theirs);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MemoFileModes,
    ::testing::Values(ModeRow{"PrivateMemo", {0600, kUser, kUserGroup}, false, {}, {0600, kUser, kUserGroup}},
                      ModeRow{"GroupMemoOfTheSaversGroup", {0640, kUser, kTeam}, false, {kTeam}, {0640, kUser, kTeam}},
                      // The group could not be kept: it gets no rights.
                      ModeRow{"GroupMemoOfAnotherGroup", {0660, kUser, kTeam}, false, {}, {0600, kUser, kUserGroup}},
                      ModeRow{"SavedByRoot", {0640, kUser, kTeam}, true, {}, {0640, kUser, kTeam}}),
    [](const ::testing::TestParamInfo<ModeRow> &info) { return std::string(info.param.name); });

// Rescued memos: private files in folders made private.
TEST(MemoRescueModesTest, RescuedMemosArePrivateInFoldersMadePrivate)
{
    TemporaryFolder folder;
    const fs::path state = folder.path() / "home" / ".local" / "state" / "kobunote";
    fs::create_directory(folder.path() / "home");
    ::chmod((folder.path() / "home").c_str(), 0755);
    // Whatever the umask would let through.
    const mode_t mask = ::umask(0);
    fs::path rescued;
    try {
        rescued = MemoRescue::at(state).keep(u"rescued");
    } catch (...) {
        ::umask(mask);
        throw;
    }
    ::umask(mask);
    EXPECT_EQ(ownerOf(rescued).mode, 0600);
    EXPECT_EQ(ownerOf(state).mode, 0700);
    EXPECT_EQ(ownerOf(state.parent_path()).mode, 0700);
    EXPECT_EQ(ownerOf(state.parent_path().parent_path()).mode, 0700);
    // A folder that was there already is left as it was.
    EXPECT_EQ(ownerOf(folder.path() / "home").mode, 0755);
}

TEST(MemoRescueModesTest, AnOpenFolderOfTheUsersOwnIsClosed)
{
    TemporaryFolder folder;
    const fs::path state = folder.path() / "kobunote";
    fs::create_directory(state);
    ::chmod(state.c_str(), 0755);
    const fs::path rescued = MemoRescue::at(state).keep(u"rescued");
    EXPECT_EQ(ownerOf(state).mode, 0700);
    EXPECT_EQ(ownerOf(rescued).mode, 0600);
}

// A file system that holds no modes, owners, swap or hard links, made by a
// shim loaded into the probe program.
struct RefusingRow {
    const char *name;
    const char *refused;
};

void PrintTo(const RefusingRow &row, std::ostream *os) { *os << row.name; }

class RefusingFileSystem : public ::testing::TestWithParam<RefusingRow> {};

int runProbe(const fs::path &probe, const char *refused, const std::vector<std::string> &arguments)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("LD_PRELOAD", REFUSING_FILE_SYSTEM, 1);
        ::setenv("KOBUNOTE_REFUSE", refused, 1);
        // The shim comes before the sanitizers' own library.
        ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
        std::vector<char *> argv{const_cast<char *>(probe.c_str())};
        for (const auto &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(probe.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_P(RefusingFileSystem, StillSaves)
{
    TemporaryFolder folder;
    const fs::path probe = folder.path() / MEMO_PROBE;
    fs::copy_file(MEMO_PROBE_PATH, probe);
    const fs::path memo = folder.memoFile();
    writeBytes(memo, "\"old\"\r\n");
    ::chmod(memo.c_str(), 0644);
    ASSERT_EQ(runProbe(probe, GetParam().refused, {"write", "new"}), 0);
    EXPECT_EQ(readBytes(memo), "\"new\"\r\n");
    // Never more open than the memo was.
    EXPECT_EQ(ownerOf(memo).mode & ~0644u, 0u);
    for (const auto &entry : fs::directory_iterator(folder.path()))
        EXPECT_TRUE(entry.path() == memo || entry.path() == probe) << entry.path();
    // A memo where there was none.
    fs::remove(memo);
    ASSERT_EQ(runProbe(probe, GetParam().refused, {"write", "first"}), 0);
    EXPECT_EQ(readBytes(memo), "\"first\"\r\n");
}

INSTANTIATE_TEST_SUITE_P(Refused, RefusingFileSystem,
                         ::testing::Values(RefusingRow{"NoModesNorOwners", "modes,owners"},
                                           RefusingRow{"NoSwap", "modes,owners,swap"},
                                           RefusingRow{"NoSwapNorLinks", "modes,owners,swap,links"}),
                         [](const ::testing::TestParamInfo<RefusingRow> &info) { return std::string(info.param.name); });

} // namespace
