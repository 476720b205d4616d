// Where the memo lives: beside the program, wherever it is started from.
// The probe program is copied and linked into fresh folders and run there.

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
std::string run(const std::string &command)
{
    std::string output;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "<popen failed>";
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    if (status != 0)
        output += "<exit " + std::to_string(status) + ">";
    return output;
}

std::string quoted(const fs::path &path) { return "'" + path.string() + "'"; }

class MemoFilePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = m_folder.path() / "メモ 置き場";
        fs::create_directory(m_home);
        fs::copy_file(MEMO_PROBE_PATH, m_home / MEMO_PROBE);
        m_elsewhere = m_folder.path() / "elsewhere";
        fs::create_directory(m_elsewhere);
    }

    TemporaryFolder m_folder;
    fs::path m_home;
    fs::path m_elsewhere;
};

TEST_F(MemoFilePathTest, IsBesideTheProgramWhateverTheWorkingFolder)
{
    const std::string expected = (m_home / "kobunote.mem").string();
    EXPECT_EQ(run("cd " + quoted(m_elsewhere) + " && " + quoted(m_home / MEMO_PROBE) + " path"), expected);
    EXPECT_EQ(run("cd " + quoted(m_home) + " && ./" MEMO_PROBE " path"), expected);
}

TEST_F(MemoFilePathTest, FollowsLinksToTheProgram)
{
    fs::create_symlink(m_home / MEMO_PROBE, m_elsewhere / "linked");
    EXPECT_EQ(run(quoted(m_elsewhere / "linked") + " path"), (m_home / "kobunote.mem").string());
}

TEST_F(MemoFilePathTest, IsFormedAnewAfterTheProgramMoves)
{
    // The probe writes, then reads back, beside wherever it is now.
    EXPECT_EQ(run(quoted(m_home / MEMO_PROBE) + " write 'first memo'"), "");
    EXPECT_EQ(readBytes(m_home / "kobunote.mem"), "\"first memo\"\r\n");
    fs::rename(m_home, m_elsewhere / "moved");
    const fs::path moved = m_elsewhere / "moved";
    EXPECT_EQ(run(quoted(moved / MEMO_PROBE) + " read"), "first memo");
    EXPECT_EQ(run(quoted(moved / MEMO_PROBE) + " path"), (moved / "kobunote.mem").string());
}

TEST_F(MemoFilePathTest, NoMemoFileReadsEmptyAndCreatesNothing)
{
    EXPECT_EQ(run(quoted(m_home / MEMO_PROBE) + " read"), "");
    EXPECT_FALSE(fs::exists(m_home / "kobunote.mem"));
}
#endif

} // namespace
