// Reading and writing the memo file on a real file system, and the failures
// that must leave the old memo as it was.

#include "MemoFile.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using kobunote::MemoError;
using kobunote::MemoFile;

namespace {

// Every name in the folder: a failed or finished write leaves no other file.
std::vector<std::string> namesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class MemoFileTest : public ::testing::Test {
protected:
    TemporaryFolder m_folder;
    fs::path m_memo = m_folder.memoFile();
};

TEST_F(MemoFileTest, NoFileReadsEmptyAndCreatesNothing)
{
    EXPECT_EQ(MemoFile::at(m_memo).read(), u"");
    EXPECT_TRUE(namesIn(m_folder.path()).empty());
}

TEST_F(MemoFileTest, FolderNamedLikeTheMemoReadsEmpty)
{
    fs::create_directory(m_memo);
    EXPECT_EQ(MemoFile::at(m_memo).read(), u"");
}

TEST_F(MemoFileTest, WritesTheRecordAndReadsItBack)
{
    MemoFile::at(m_memo).write(u"abc\ndef");
    EXPECT_EQ(readBytes(m_memo), "\"abc\r\ndef\"\r\n");
    EXPECT_EQ(MemoFile::at(m_memo).read(), u"abc\ndef");
    EXPECT_EQ(namesIn(m_folder.path()), std::vector<std::string>{"kobunote.mem"});
}

TEST_F(MemoFileTest, ReplacesTheWholeOldContent)
{
    writeBytes(m_memo, "\"a much longer memo than the next\"\r\ntrailing junk");
    MemoFile::at(m_memo).write(u"");
    EXPECT_EQ(readBytes(m_memo), "\"\"\r\n");
}

TEST_F(MemoFileTest, FileDeletedBetweenWritesIsCreatedAgain)
{
    MemoFile::at(m_memo).write(u"one");
    fs::remove(m_memo);
    MemoFile::at(m_memo).write(u"two");
    EXPECT_EQ(readBytes(m_memo), "\"two\"\r\n");
}

TEST_F(MemoFileTest, WritingOverAFolderFailsAndLeavesIt)
{
    fs::create_directory(m_memo);
    EXPECT_THROW(MemoFile::at(m_memo).write(u"memo"), MemoError);
    EXPECT_TRUE(fs::is_directory(m_memo));
    EXPECT_EQ(namesIn(m_folder.path()), std::vector<std::string>{"kobunote.mem"});
}

TEST_F(MemoFileTest, ErrorNamesOperationPathAndReason)
{
    fs::create_directory(m_memo);
    try {
        MemoFile::at(m_memo).write(u"memo");
        FAIL() << "no error";
    } catch (const MemoError &error) {
        EXPECT_EQ(error.operation(), MemoError::Operation::Write);
        EXPECT_EQ(error.path(), m_memo);
        EXPECT_TRUE(error.code());
        EXPECT_FALSE(error.reason().empty());
        EXPECT_NE(std::string(error.what()).find(m_memo.string()), std::string::npos);
    }
}

TEST_F(MemoFileTest, FolderNamedInJapanese)
{
    const fs::path folder = m_folder.path() / u8"メモ置き場";
    fs::create_directory(folder);
    MemoFile::at(folder / "kobunote.mem").write(u"こぶ");
    EXPECT_EQ(readBytes(folder / "kobunote.mem"), "\"\x82\xb1\x82\xd4\"\r\n");
    EXPECT_EQ(MemoFile::at(folder / "kobunote.mem").read(), u"こぶ");
}

#ifndef _WIN32

constexpr uid_t kNobody = 65534;

// Runs body in a child process and gives back what it returned; a failure a
// test must see is made real there (another user, a file size limit) without
// touching the test's own process.
int inChild(const std::function<int()> &body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The errno of a failed write, 0 for success.
int writeErrno(const fs::path &memo, std::u16string_view text)
{
    try {
        MemoFile::at(memo).write(text);
        return 0;
    } catch (const MemoError &error) {
        return error.code().value();
    }
}

// Write as a user that may not write the folder: root is let in everywhere,
// so as root the write happens in a child that has dropped to nobody.
int writeErrnoAsUnprivileged(const fs::path &memo, std::u16string_view text)
{
    if (::geteuid() != 0)
        return writeErrno(memo, text);
    return inChild([&] {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            return 99;
        return writeErrno(memo, text);
    });
}

TEST_F(MemoFileTest, FolderThatCannotBeWrittenLeavesTheOldMemo)
{
    writeBytes(m_memo, "\"old memo\"\r\n");
    if (::geteuid() == 0) {
        // The file itself is writable; only the folder is not.
        ASSERT_EQ(::chown(m_memo.c_str(), kNobody, kNobody), 0);
    }
    fs::permissions(m_folder.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(writeErrnoAsUnprivileged(m_memo, u"new memo"), EACCES);
    EXPECT_EQ(readBytes(m_memo), "\"old memo\"\r\n");
    EXPECT_EQ(namesIn(m_folder.path()), std::vector<std::string>{"kobunote.mem"});
}

TEST_F(MemoFileTest, FolderThatCannotBeWrittenCreatesNothing)
{
    fs::permissions(m_folder.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(writeErrnoAsUnprivileged(m_memo, u"new memo"), EACCES);
    EXPECT_TRUE(namesIn(m_folder.path()).empty());
}

TEST_F(MemoFileTest, ReadOnlyMemoIsNotReplacedEvenByRoot)
{
    writeBytes(m_memo, "\"kept\"\r\n");
    fs::permissions(m_memo, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(writeErrno(m_memo, u"new memo"), EACCES);
    try {
        MemoFile::at(m_memo).write(u"new memo");
    } catch (const MemoError &error) {
        // Told apart from a memo that cannot be opened.
        EXPECT_EQ(error.step(), kobunote::FileStep::ReadOnly);
        EXPECT_TRUE(error.reason().empty());
    }
    EXPECT_EQ(readBytes(m_memo), "\"kept\"\r\n");
    EXPECT_EQ(namesIn(m_folder.path()), std::vector<std::string>{"kobunote.mem"});
}

// POSIX only: Windows has no per-process limit on a file's size, and a full
// volume cannot be made under Wine, whose drives are folders of the host.
TEST_F(MemoFileTest, FullDiskLeavesTheOldMemo)
{
    writeBytes(m_memo, "\"old memo\"\r\n");
    const std::u16string big(64 * 1024, u'あ');
    const int result = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 99;
        return writeErrno(m_memo, big);
    });
    EXPECT_EQ(result, EFBIG);
    EXPECT_EQ(readBytes(m_memo), "\"old memo\"\r\n");
    EXPECT_EQ(namesIn(m_folder.path()), std::vector<std::string>{"kobunote.mem"});
}

TEST_F(MemoFileTest, UnreadableFileIsAnErrorNotAnEmptyMemo)
{
    // A loop of links cannot be opened, even by root.
    fs::create_symlink("loop", m_memo);
    fs::create_symlink("kobunote.mem", m_folder.path() / "loop");
    try {
        MemoFile::at(m_memo).read();
        FAIL() << "no error";
    } catch (const MemoError &error) {
        EXPECT_EQ(error.operation(), MemoError::Operation::Read);
        EXPECT_EQ(error.code().value(), ELOOP);
    }
}

TEST_F(MemoFileTest, KeepsThePermissionsOfAnExistingFile)
{
    writeBytes(m_memo, "\"old\"\r\n");
    fs::permissions(m_memo, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    MemoFile::at(m_memo).write(u"new");
    EXPECT_EQ(fs::status(m_memo).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(MemoFileTest, NewFileGetsTheUsualPermissions)
{
    const mode_t old = ::umask(022);
    MemoFile::at(m_memo).write(u"new");
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat(m_memo.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(MemoFileTest, LinkedMemoKeepsItsLink)
{
    writeBytes(m_folder.path() / "real.mem", "\"old\"\r\n");
    fs::create_symlink("real.mem", m_memo);
    MemoFile::at(m_memo).write(u"new");
    EXPECT_TRUE(fs::is_symlink(m_memo));
    EXPECT_EQ(readBytes(m_folder.path() / "real.mem"), "\"new\"\r\n");
}

TEST_F(MemoFileTest, StaleTemporaryOfAKilledWriteIsRemoved)
{
    const fs::path stale = m_folder.path() / ".kobunote.mem.abcdefghij.tmp";
    const fs::path live = m_folder.path() / ".kobunote.mem.klmnopqrst.tmp";
    const fs::path other = m_folder.path() / ".kobunote.mem.keep";
    writeBytes(stale, "\"half");
    writeBytes(live, "\"being written");
    writeBytes(other, "x");
    // A write still under way holds its lock.
    const int liveFd = ::open(live.c_str(), O_RDONLY);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);
    MemoFile::at(m_memo).write(u"memo");
    ::close(liveFd);
    EXPECT_EQ(namesIn(m_folder.path()),
              (std::vector<std::string>{".kobunote.mem.keep", ".kobunote.mem.klmnopqrst.tmp", "kobunote.mem"}));
}

#endif

#ifdef _WIN32

void setAttributes(const fs::path &path, DWORD attributes)
{
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), attributes));
}

DWORD writeError(const fs::path &memo, std::u16string_view text)
{
    try {
        MemoFile::at(memo).write(text);
        return 0;
    } catch (const MemoError &error) {
        return static_cast<DWORD>(error.code().value());
    }
}

TEST_F(MemoFileTest, ReadOnlyMemoIsReadButNeverReplaced)
{
    writeBytes(m_memo, "\"kept\"\r\n");
    setAttributes(m_memo, FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(MemoFile::at(m_memo).read(), u"kept");
    try {
        MemoFile::at(m_memo).write(u"new memo");
        ADD_FAILURE() << "a read-only memo was replaced";
    } catch (const MemoError &error) {
        // Told apart from a memo that cannot be opened, in the step's words
        // alone: the system would only say "access denied".
        EXPECT_EQ(error.step(), kobunote::FileStep::ReadOnly);
        EXPECT_EQ(error.code().value(), ERROR_ACCESS_DENIED);
        EXPECT_TRUE(error.reason().empty());
    }
    setAttributes(m_memo, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readBytes(m_memo), "\"kept\"\r\n");
    EXPECT_EQ(namesIn(m_folder.path()), std::vector<std::string>{"kobunote.mem"});
}

struct Marked {
    const char *name;
    DWORD attributes;
};

void PrintTo(const Marked &row, std::ostream *os) { *os << row.name; }

class MemoFileMarked : public MemoFileTest, public ::testing::WithParamInterface<Marked> {};

// Hidden, system and archive are marks on an ordinary file: such a memo is
// read and saved as any other, and keeps its marks.
TEST_P(MemoFileMarked, IsAnOrdinaryMemo)
{
    writeBytes(m_memo, "\"before\"\r\n");
    setAttributes(m_memo, GetParam().attributes);
    MemoFile memo = MemoFile::at(m_memo);
    EXPECT_EQ(memo.read(), u"before");
    memo.write(u"after");
    EXPECT_EQ(readBytes(m_memo), "\"after\"\r\n");
    constexpr DWORD kMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    EXPECT_EQ(::GetFileAttributesW(m_memo.c_str()) & kMarks, GetParam().attributes & kMarks);
    EXPECT_EQ(memo.read(), u"after");
    // No copy: the file was the version read.
    EXPECT_EQ(namesIn(m_folder.path()), std::vector<std::string>{"kobunote.mem"});
}

INSTANTIATE_TEST_SUITE_P(Attributes, MemoFileMarked,
                         ::testing::Values(Marked{"None", FILE_ATTRIBUTE_NORMAL},
                                           Marked{"Hidden", FILE_ATTRIBUTE_HIDDEN},
                                           Marked{"System", FILE_ATTRIBUTE_SYSTEM},
                                           Marked{"HiddenSystem", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
                                           Marked{"Archive", FILE_ATTRIBUTE_ARCHIVE},
                                           Marked{"HiddenArchive", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MemoFileTest, FileHeldOpenByAnotherProgramLeavesTheOldMemo)
{
    writeBytes(m_memo, "\"old memo\"\r\n");
    HANDLE held = ::CreateFileW(m_memo.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const DWORD error = writeError(m_memo, u"new memo");
    ::CloseHandle(held);
    EXPECT_NE(error, 0u);
    EXPECT_EQ(readBytes(m_memo), "\"old memo\"\r\n");
    EXPECT_EQ(namesIn(m_folder.path()), std::vector<std::string>{"kobunote.mem"});
}

TEST_F(MemoFileTest, StaleTemporaryOfAKilledWriteIsRemoved)
{
    const fs::path stale = m_folder.path() / ".kobunote.mem.abcdefghij.tmp";
    const fs::path live = m_folder.path() / ".kobunote.mem.klmnopqrst.tmp";
    writeBytes(stale, "\"half");
    writeBytes(live, "\"being written");
    // A write still under way holds its file open without sharing.
    HANDLE held = ::CreateFileW(live.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    MemoFile::at(m_memo).write(u"memo");
    ::CloseHandle(held);
    EXPECT_EQ(namesIn(m_folder.path()), (std::vector<std::string>{".kobunote.mem.klmnopqrst.tmp", "kobunote.mem"}));
}

#endif

} // namespace
