// Links at the memo's place, with a second user who shares the memo's
// folder: a link is read and written through only where nobody else could
// have made or turned it, and what it leads to then must be what was read.

#include "MemoFile.h"
#include "OtherUser.h"
#include "TemporaryFolder.h"
#include "Utf8.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kobunote::MemoError;
using kobunote::MemoFile;

namespace {

const std::string kSecret = "SECRET KEY\n";
const std::string kOurs = "\"ours\"\r\n";
const std::string kNew = "\"new\"\r\n";

struct Folders {
    fs::path shared;  // 2775, a group the other user is in
    fs::path own;     // only the user may write it
    fs::path secret;  // a private file of the user's, in a folder of its own
};

struct LinkRow {
    const char *name;
    // Makes what lies at the memo's place at start; gives the memo's path.
    std::function<fs::path(const Folders &)> atStart;
    // What happens between the read and the save; may be empty.
    std::function<void(const Folders &, const fs::path &memo)> during;
    const char *read;       // what the read gives
    bool linkStays;         // the memo's path is still a link afterwards
    // Where the new memo is written, and its mode.
    std::function<fs::path(const Folders &, const fs::path &memo)> written;
    mode_t writtenMode;
    const char *kept;       // the copy kept beside what was written; nullptr: none
};

void PrintTo(const LinkRow &row, std::ostream *os) { *os << row.name; }

bool linkAsOtherUser(const fs::path &target, const fs::path &link)
{
    return other_user::run([&] {
        ::unlink(link.c_str());
        return ::symlink(target.c_str(), link.c_str()) == 0;
    });
}

mode_t modeOf(const fs::path &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<fs::path> copiesIn(const fs::path &folder)
{
    std::vector<fs::path> copies;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".bak")
            copies.push_back(entry.path());
    return copies;
}

class MemoFileLinks : public ::testing::TestWithParam<LinkRow> {
protected:
    void SetUp() override
    {
        if (const std::string why = other_user::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        m_folders.shared = m_folder.path() / "shared";
        m_folders.own = m_folder.path() / "own";
        fs::create_directory(m_folders.shared);
        fs::create_directory(m_folders.own);
        ASSERT_EQ(::chown(m_folders.shared.c_str(), 0, other_user::kGid), 0);
        ASSERT_EQ(::chmod(m_folders.shared.c_str(), 02775), 0);
        ASSERT_EQ(::chmod(m_folders.own.c_str(), 0755), 0);
        const fs::path keys = m_folder.path() / "keys";
        fs::create_directory(keys);
        ::chmod(keys.c_str(), 0700);
        m_folders.secret = keys / "id";
        writeBytes(m_folders.secret, kSecret);
        ::chmod(m_folders.secret.c_str(), 0600);
    }

    TemporaryFolder m_folder;
    Folders m_folders;
};

TEST_P(MemoFileLinks, ReadAndWriteOnlyWhereSafe)
{
    const LinkRow &row = GetParam();
    const fs::path memo = row.atStart(m_folders);
    MemoFile file = MemoFile::at(memo);
    EXPECT_EQ(file.read(), kobunote::Utf8::decode(row.read));
    if (row.during)
        row.during(m_folders, memo);
    file.write(u"new");

    const fs::path written = row.written(m_folders, memo);
    EXPECT_EQ(readBytes(written), kNew);
    EXPECT_EQ(modeOf(written), row.writtenMode);
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(memo)), row.linkStays);
    // What the user keeps to themself is never read, copied or written.
    EXPECT_EQ(readBytes(m_folders.secret), kSecret);
    EXPECT_EQ(modeOf(m_folders.secret), 0600);
    const std::vector<fs::path> copies = copiesIn(written.parent_path());
    if (!row.kept) {
        EXPECT_TRUE(copies.empty());
    } else {
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(readBytes(copies[0]), row.kept);
    }
    for (const fs::path &folder : {m_folders.shared, m_folders.own})
        for (const fs::path &copy : copiesIn(folder))
            EXPECT_NE(readBytes(copy), kSecret) << copy;
}

const auto atMemo = [](const Folders &, const fs::path &memo) { return memo; };

INSTANTIATE_TEST_SUITE_P(
    Links, MemoFileLinks,
    ::testing::Values(
        // Another user's link: read as no memo; the save puts a file of the
        // user's own in its place, private, and leaves the target alone.
        LinkRow{"ForeignLinkAtStart",
                [](const Folders &f) {
                    const fs::path memo = f.shared / "kobunote.mem";
                    EXPECT_TRUE(linkAsOtherUser(f.secret, memo));
                    return memo;
                },
                {}, "", false, atMemo, 0600, nullptr},
        LinkRow{"ForeignLinkMadeDuringTheSession",
                [](const Folders &f) {
                    const fs::path memo = f.shared / "kobunote.mem";
                    writeBytes(memo, kOurs);
                    ::chmod(memo.c_str(), 0600);
                    return memo;
                },
                [](const Folders &f, const fs::path &memo) { EXPECT_TRUE(linkAsOtherUser(f.secret, memo)); },
                "ours", false, atMemo, 0600, nullptr},
        // The user's own link, but in a folder others may write: they could
        // have turned it.
        LinkRow{"OwnLinkInASharedFolder",
                [](const Folders &f) {
                    writeBytes(f.own / "real.mem", kOurs);
                    const fs::path memo = f.shared / "kobunote.mem";
                    fs::create_symlink(f.own / "real.mem", memo);
                    return memo;
                },
                {}, "", false, atMemo, 0600, nullptr},
        LinkRow{"OwnLinkInAClosedFolder",
                [](const Folders &f) {
                    writeBytes(f.own / "real.mem", kOurs);
                    ::chmod((f.own / "real.mem").c_str(), 0640);
                    const fs::path memo = f.own / "kobunote.mem";
                    fs::create_symlink("real.mem", memo);
                    return memo;
                },
                {}, "ours", true, [](const Folders &f, const fs::path &) { return f.own / "real.mem"; }, 0640,
                nullptr},
        // Led elsewhere since the read: what it leads to now is another
        // version, kept beside it.
        LinkRow{"OwnLinkTurnedDuringTheSession",
                [](const Folders &f) {
                    writeBytes(f.own / "a.mem", kOurs);
                    const fs::path memo = f.own / "kobunote.mem";
                    fs::create_symlink("a.mem", memo);
                    return memo;
                },
                [](const Folders &f, const fs::path &memo) {
                    writeBytes(f.own / "b.mem", "\"b\"\r\n");
                    ::chmod((f.own / "b.mem").c_str(), 0640);
                    fs::remove(memo);
                    fs::create_symlink("b.mem", memo);
                },
                "ours", true, [](const Folders &f, const fs::path &) { return f.own / "b.mem"; }, 0640,
                "\"b\"\r\n"},
        // The user's own link whose target is gone: written through.
        LinkRow{"OwnDanglingLink",
                [](const Folders &f) {
                    fs::create_directory(f.own / "sync");
                    const fs::path memo = f.own / "kobunote.mem";
                    fs::create_symlink("sync/memo.mem", memo);
                    return memo;
                },
                {}, "", true, [](const Folders &f, const fs::path &) { return f.own / "sync" / "memo.mem"; },
                0666 & ~[] {
                    const mode_t mask = ::umask(0);
                    ::umask(mask);
                    return mask;
                }(),
                nullptr}),
    [](const ::testing::TestParamInfo<LinkRow> &info) { return std::string(info.param.name); });

TEST(MemoFileLinksTest, ADanglingLinkThatCannotBeWrittenThroughNamesItsTarget)
{
    TemporaryFolder folder;
    const fs::path memo = folder.memoFile();
    fs::create_symlink("gone/memo.mem", memo);
    MemoFile file = MemoFile::at(memo);
    EXPECT_EQ(file.read(), u"");
    try {
        file.write(u"new");
        FAIL() << "written";
    } catch (const MemoError &error) {
        EXPECT_EQ(error.path(), folder.path() / "gone" / "memo.mem");
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(memo)));
}

} // namespace
