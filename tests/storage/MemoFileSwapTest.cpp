// A version that another program puts in the memo's place while a save is
// under way, after the save looked but before the new memo is in place, is
// kept: the swap takes it out, and only then is it looked at. Also where
// the file system has no such swap, or no hard links either.

#include "MemoFile.h"
#include "Platform.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kobunote::MemoFile;
using kobunote::MemoWrite;
namespace testing_hooks = kobunote::platform::testing;

namespace {

struct SwapRow {
    const char *name;
    bool tmpfs;
    bool withoutSwap;
    bool links;
};

void PrintTo(const SwapRow &row, std::ostream *os) { *os << row.name; }

std::vector<fs::path> copiesIn(const fs::path &folder)
{
    std::vector<fs::path> copies;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".bak")
            copies.push_back(entry.path());
    return copies;
}

std::size_t filesIn(const fs::path &folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class MemoFileSwap : public ::testing::TestWithParam<SwapRow> {
protected:
    void SetUp() override
    {
        m_place = m_folder.path();
        if (GetParam().tmpfs) {
            m_place = m_folder.path() / "tmpfs";
            fs::create_directory(m_place);
            if (::mount("tmpfs", m_place.c_str(), "tmpfs", 0, "size=16m") != 0)
                GTEST_SKIP() << "mounting a tmpfs needs root (CI runs as root)";
            m_mounted = true;
        }
        testing_hooks::setWithoutSwap(GetParam().withoutSwap, GetParam().links);
    }
    void TearDown() override
    {
        testing_hooks::setBeforeSwap({});
        testing_hooks::setWithoutSwap(false);
        if (m_mounted)
            ::umount2(m_place.c_str(), MNT_DETACH);
    }

    TemporaryFolder m_folder;
    fs::path m_place;
    bool m_mounted = false;
};

TEST_P(MemoFileSwap, AVersionRenamedOverTheMemoMidSaveIsKept)
{
    const fs::path memo = m_place / "kobunote.mem";
    writeBytes(memo, "\"ours\"\r\n");
    MemoFile file = MemoFile::at(memo);
    file.read();
    // Between the write of the new memo and its swap into place.
    testing_hooks::setBeforeSwap([&] {
        writeBytes(m_place / "synced", "\"theirs\"\r\n");
        fs::rename(m_place / "synced", memo);
    });
    const MemoWrite written = file.write(u"new");
    testing_hooks::setBeforeSwap({});
    EXPECT_EQ(readBytes(memo), "\"new\"\r\n");
    const std::vector<fs::path> copies = copiesIn(m_place);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(written.keptCopy, copies[0]);
    EXPECT_EQ(readBytes(copies[0]), "\"theirs\"\r\n");
    // Nothing else left behind; the next save finds its own version.
    EXPECT_EQ(filesIn(m_place), 2u);
    EXPECT_TRUE(file.write(u"newer").keptCopy.empty());
    EXPECT_EQ(filesIn(m_place), 2u);
}

TEST_P(MemoFileSwap, OurOwnVersionTakenOutIsRemoved)
{
    const fs::path memo = m_place / "kobunote.mem";
    MemoFile file = MemoFile::at(memo);
    file.read();
    for (const char16_t *text : {u"one", u"two", u"three"})
        EXPECT_TRUE(file.write(text).keptCopy.empty());
    EXPECT_EQ(readBytes(memo), "\"three\"\r\n");
    EXPECT_EQ(filesIn(m_place), 1u);
}

TEST_P(MemoFileSwap, ALinkPutInTheMemosPlaceMidSaveIsNotFollowed)
{
    const fs::path memo = m_place / "kobunote.mem";
    const fs::path secret = m_folder.path() / "secret";
    writeBytes(secret, "SECRET\n");
    writeBytes(memo, "\"ours\"\r\n");
    MemoFile file = MemoFile::at(memo);
    file.read();
    testing_hooks::setBeforeSwap([&] {
        fs::remove(memo);
        fs::create_symlink(secret, memo);
    });
    file.write(u"new");
    testing_hooks::setBeforeSwap({});
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(memo)));
    EXPECT_EQ(readBytes(memo), "\"new\"\r\n");
    EXPECT_EQ(readBytes(secret), "SECRET\n");
    EXPECT_TRUE(copiesIn(m_place).empty());
}

INSTANTIATE_TEST_SUITE_P(FileSystems, MemoFileSwap,
                         ::testing::Values(SwapRow{"Disk", false, false, true}, SwapRow{"Tmpfs", true, false, true},
                                           SwapRow{"WithoutSwap", false, true, true},
                                           SwapRow{"TmpfsWithoutSwap", true, true, true},
                                           SwapRow{"WithoutSwapOrLinks", false, true, false}),
                         [](const ::testing::TestParamInfo<SwapRow> &info) { return std::string(info.param.name); });

// However often a save is tried, a version is kept once, and the message of
// a save names a copy only when that save made it.
TEST(MemoFileRetriesTest, FailedRetriesKeepOneCopy)
{
    TemporaryFolder folder;
    const fs::path memo = folder.memoFile();
    writeBytes(memo, "\"ours\"\r\n");
    MemoFile file = MemoFile::at(memo);
    file.read();
    // Replaced by another program with a read-only file: never replaced,
    // so nothing of it needs keeping, however often the user tries.
    writeBytes(folder.path() / "other", "\"theirs\"\r\n");
    ::chmod((folder.path() / "other").c_str(), 0444);
    fs::rename(folder.path() / "other", memo);
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_THROW(file.write(u"new"), kobunote::MemoError);
    EXPECT_TRUE(copiesIn(folder.path()).empty());
    EXPECT_EQ(readBytes(memo), "\"theirs\"\r\n");

    // Made writable again, and saves that fail just before the swap: one
    // copy, named by the save that made it.
    ::chmod(memo.c_str(), 0644);
    int tries = 0;
    testing_hooks::setBeforeSwap([&] {
        if (++tries < 3)
            throw kobunote::platform::Failure(kobunote::FileStep::Rename,
                                              std::make_error_code(std::errc::io_error), "rename");
    });
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(file.write(u"new"), kobunote::MemoError);
    const MemoWrite written = file.write(u"new");
    testing_hooks::setBeforeSwap({});
    ASSERT_EQ(copiesIn(folder.path()).size(), 1u);
    EXPECT_EQ(written.keptCopy, copiesIn(folder.path())[0]);
    EXPECT_TRUE(file.write(u"newer").keptCopy.empty());
    EXPECT_EQ(copiesIn(folder.path()).size(), 1u);
}

} // namespace
