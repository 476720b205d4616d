// A version of the memo file that this program did not write is kept before
// a save replaces it; what is not an ordinary file is never replaced.

#include "MemoFile.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using kobunote::FileStep;
using kobunote::MemoError;
using kobunote::MemoFile;
using kobunote::MemoWrite;

namespace {

// Lists whatever stands in the folder except the memo itself, so a leftover temporary file would
// also count as a copy and upset the expected numbers. A directory iterator promises no order; the
// sort makes the result repeatable.
std::vector<fs::path> copiesIn(const fs::path &folder)
{
    std::vector<fs::path> copies;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "kobunote.mem")
            copies.push_back(entry.path());
    std::sort(copies.begin(), copies.end());
    return copies;
}

// kobunote.mem. + local date and time + a suffix when needed + .bak
bool isCopyName(const fs::path &path)
{
    // regex_match needs the whole name to fit: kobunote.mem.20240131-093000.bak and
    // kobunote.mem.20240131-093000-2.bak pass, kobunote.mem.20240131.bak does not. Digits are only
    // counted, so an impossible date would pass too.
    static const std::regex name(R"(kobunote\.mem\.\d{8}-\d{6}(-\d+)?\.bak)");
    return std::regex_match(path.filename().string(), name);
}

// The rows below hold c_str() pointers into these two strings, so both must live as long as the
// tests run and must not be modified.
const std::string kOurs = "\"ours\"\r\n";
const std::string kTheirs = "\"theirs, written by another program\"\r\n";

// What happens to the memo file between this program's read and its save.
struct Outside {
    const char *name;
    const char *before; // the file at start; nullptr: none
    // Runs after read() and before write(), on the same MemoFile's path.
    std::function<void(const fs::path &memo)> change;
    const char *kept;   // the copy the save keeps; nullptr: none
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as Outside;
// failures then show the row's name instead of its raw bytes.
void PrintTo(const Outside &row, std::ostream *os) { *os << row.name; }

// Puts a different file under the memo's name, where writeBytes on the memo itself changes the
// content in place. The rename also takes away the helper's own name, so copiesIn does not count
// it.
void replaceWith(const fs::path &memo, const std::string &bytes)
{
    const fs::path other = memo.parent_path() / "written elsewhere";
    writeBytes(other, bytes);
    fs::rename(other, memo);
}

class MemoFileVersions : public ::testing::TestWithParam<Outside> {
protected:
    // Must be declared before m_memo, whose initializer calls it; members are initialized in order
    // of declaration.
    TemporaryFolder m_folder;
    fs::path m_memo = m_folder.memoFile();
};

TEST_P(MemoFileVersions, KeepsWhatItDidNotWrite)
{
    const Outside &row = GetParam();
    // With a null the folder stays empty, and read() below meets no file.
    if (row.before)
        writeBytes(m_memo, row.before);
    MemoFile file = MemoFile::at(m_memo);
    // The read gives the MemoFile a version to compare with at the save. Without it no copy would
    // be expected in any row, as AFileNeverReadIsNotCompared shows.
    file.read();
    row.change(m_memo);
    const MemoWrite written = file.write(u"new");
    EXPECT_EQ(readBytes(m_memo), "\"new\"\r\n");
    const std::vector<fs::path> copies = copiesIn(m_folder.path());
    if (!row.kept) {
        EXPECT_TRUE(written.keptCopy.empty());
        EXPECT_TRUE(copies.empty());
        return;
    }
    // An assertion that ends the test, because copies[0] below would be out of range if nothing
    // had been kept.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(written.keptCopy, copies[0]);
    EXPECT_TRUE(isCopyName(copies[0])) << copies[0];
    EXPECT_EQ(readBytes(copies[0]), row.kept);

    // From now on the file is what this program wrote: no further copies.
    file.write(u"newer");
    EXPECT_EQ(copiesIn(m_folder.path()).size(), 1u);
}

const auto nothing = [](const fs::path &) {};

INSTANTIATE_TEST_SUITE_P(
    Changes, MemoFileVersions,
    ::testing::Values(
        Outside{"UnchangedOrdinaryFile", kOurs.c_str(), nothing, nullptr},
        Outside{"NoFileAndNoneMade", nullptr, nothing, nullptr},
        Outside{"ChangedInPlace", kOurs.c_str(), [](const fs::path &m) { writeBytes(m, kTheirs); }, kTheirs.c_str()},
        Outside{"ReplacedByRename", kOurs.c_str(), [](const fs::path &m) { replaceWith(m, kTheirs); },
                kTheirs.c_str()},
        Outside{"DeletedAndMadeAgain", kOurs.c_str(),
                [](const fs::path &m) {
                    fs::remove(m);
                    writeBytes(m, kTheirs);
                },
                kTheirs.c_str()},
        Outside{"MadeWhereThereWasNone", nullptr, [](const fs::path &m) { writeBytes(m, kTheirs); }, kTheirs.c_str()},
        Outside{"DeletedOnly", kOurs.c_str(), [](const fs::path &m) { fs::remove(m); }, nullptr},
        // A new version with the same bytes loses nothing.
        Outside{"RewrittenWithTheSameBytes", kOurs.c_str(), [](const fs::path &m) { replaceWith(m, kOurs); },
                nullptr},
        Outside{"EmptiedElsewhere", kOurs.c_str(), [](const fs::path &m) { writeBytes(m, ""); }, nullptr},
        // Read, but it cannot be written back as it was: kept once.
        Outside{"TextAfterTheRecord", "\"a\"\r\nnotes\r\n", nothing, "\"a\"\r\nnotes\r\n"},
        Outside{"Utf8FromAnotherEditor", "\xe3\x83\xa1\xe3\x83\xa2\n", nothing, "\xe3\x83\xa1\xe3\x83\xa2\n"},
        Outside{"LoneLineFeeds", "\"a\nb\"\r\n", nothing, "\"a\nb\"\r\n"},
        Outside{"InvalidBytes", "\"\x85\x40\"\r\n", nothing, "\"\x85\x40\"\r\n"},
        Outside{"UnexactAndChangedKeepsTheNewest", "\"a\"\r\nnotes\r\n",
                [](const fs::path &m) { writeBytes(m, kTheirs); }, kTheirs.c_str()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MemoFileVersionsTest, AnUnexactFileSavedAsItIsNeedsNoCopy)
{
    // The memo box holds exactly what the file would be written as.
    TemporaryFolder folder;
    writeBytes(folder.memoFile(), "\"a\nb\"\r\n");
    MemoFile file = MemoFile::at(folder.memoFile());
    file.read();
    // These are exactly the bytes that writing u"new" produces. The file read was not in the
    // program's own form and has changed since, yet the save loses nothing, so no copy is
    // expected.
    writeBytes(folder.memoFile(), "\"new\"\r\n");
    EXPECT_TRUE(file.write(u"new").keptCopy.empty());
}

TEST(MemoFileVersionsTest, CopiesNeverOverwriteEachOther)
{
    TemporaryFolder folder;
    const fs::path memo = folder.memoFile();
    writeBytes(memo, kOurs);
    MemoFile file = MemoFile::at(memo);
    file.read();
    std::vector<std::string> kept;
    // The rounds can all fall within one second, giving the copies the same date and time; the
    // number suffix then has to keep their names apart.
    for (int i = 0; i < 3; ++i) {
        const std::string theirs = "\"theirs " + std::to_string(i) + "\"\r\n";
        writeBytes(memo, theirs);
        kept.push_back(theirs);
        file.write(u"ours");
    }
    const std::vector<fs::path> copies = copiesIn(folder.path());
    ASSERT_EQ(copies.size(), 3u);
    std::vector<std::string> contents;
    for (const fs::path &copy : copies) {
        EXPECT_TRUE(isCopyName(copy)) << copy;
        contents.push_back(readBytes(copy));
    }
    // Sorted by content, since the order of the names need not be the order of the saves. The list
    // in kept is already sorted while i has one digit; with "theirs 10" it would not be, as that
    // sorts before "theirs 2".
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, kept);
}

TEST(MemoFileVersionsTest, AFileNeverReadIsNotCompared)
{
    // Nothing known to compare with: as before, the file is replaced.
    TemporaryFolder folder;
    writeBytes(folder.memoFile(), kTheirs);
    // A fresh MemoFile writes here without a read() first, so even a foreign file leaves no copy.
    EXPECT_TRUE(MemoFile::at(folder.memoFile()).write(u"new").keptCopy.empty());
    EXPECT_TRUE(copiesIn(folder.path()).empty());
}

#ifndef _WIN32

// Nodes that are not ordinary files: read as no memo without blocking, and
// never replaced.
struct Node {
    const char *name;
    std::function<void(const fs::path &memo)> make;
    // Called after the refused write; it must return true if the node is still of the kind that
    // make created.
    std::function<bool(const fs::path &memo)> stillThere;
};

void PrintTo(const Node &row, std::ostream *os) { *os << row.name; }

class MemoFileNodes : public ::testing::TestWithParam<Node> {
protected:
    TemporaryFolder m_folder;
    fs::path m_memo = m_folder.memoFile();
};

TEST_P(MemoFileNodes, AreNeverReplaced)
{
    // A failed ASSERT inside make only leaves that lambda; the test body goes on and fails at the
    // later checks as well.
    GetParam().make(m_memo);
    MemoFile file = MemoFile::at(m_memo);
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a
    // blocking open would hang the test at this line.
    EXPECT_EQ(file.read(), u"");
    try {
        file.write(u"memo");
        FAIL() << "no error";
    } catch (const MemoError &error) {
        EXPECT_EQ(error.step(), FileStep::NotOrdinary);
        EXPECT_EQ(error.path(), m_memo);
    }
    // No temporary file or copy was left beside it.
    for (const auto &entry : fs::directory_iterator(m_folder.path()))
        EXPECT_TRUE(entry.path() == m_memo || entry.path().filename() == "fifo") << entry.path();
    EXPECT_TRUE(GetParam().stillThere(m_memo));
}

// Carries the descriptor from the Socket row's make to its stillThere, which closes it; the two
// are separate functions without captures.
int g_socket = -1;

INSTANTIATE_TEST_SUITE_P(
    Kinds, MemoFileNodes,
    ::testing::Values(
        Node{"Fifo", [](const fs::path &m) { ASSERT_EQ(::mkfifo(m.c_str(), 0600), 0); },
             [](const fs::path &m) { return fs::is_fifo(m); }},
        Node{"LinkToAFifo",
             [](const fs::path &m) {
                 // The name "fifo" is the one extra entry that AreNeverReplaced allows in the
                 // folder, so the two must change together.
                 const fs::path fifo = m.parent_path() / "fifo";
                 ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                 fs::create_symlink(fifo, m);
             },
             [](const fs::path &m) { return fs::is_symlink(fs::symlink_status(m)) && fs::is_fifo(m); }},
        Node{"LinkToADevice", [](const fs::path &m) { fs::create_symlink("/dev/null", m); },
             [](const fs::path &m) {
                 // symlink_status looks at the link itself, while is_character_file follows the
                 // path. Together they show that neither the link nor the device behind it was
                 // replaced.
                 return fs::is_symlink(fs::symlink_status(m)) && fs::is_character_file("/dev/null");
             }},
        Node{"Socket",
             [](const fs::path &m) {
                 g_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
                 sockaddr_un address{};
                 address.sun_family = AF_UNIX;
                 // sun_path is a fixed array. The strict comparison leaves at least one byte for
                 // the ending zero, which address{} has already set, so a temporary folder with
                 // too long a path fails here instead of overflowing the copy below.
                 ASSERT_LT(m.native().size(), sizeof address.sun_path);
                 std::copy(m.native().begin(), m.native().end(), address.sun_path);
                 // Binding is what creates the socket node at the memo's path.
                 ASSERT_EQ(::bind(g_socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
             },
             [](const fs::path &m) {
                 ::close(g_socket);
                 // Closing the descriptor does not remove the node from the folder, so this check
                 // still holds after the close.
                 return fs::is_socket(m);
             }}),
    [](const auto &info) { return std::string(info.param.name); });

#endif

} // namespace
