// What the reader refuses to take in whole: a memo file larger than the
// memo box holds, and one that keeps growing while it is read.

#include "MemoFile.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using kobunote::FileStep;
using kobunote::MemoError;
using kobunote::MemoFile;

namespace {

class MemoFileBoundsTest : public ::testing::Test {
protected:
    TemporaryFolder m_folder;
    fs::path m_memo = m_folder.memoFile();
};

FileStep readFailureStep(const fs::path &memo)
{
    try {
        MemoFile::at(memo).read();
    } catch (const MemoError &error) {
        EXPECT_EQ(error.operation(), MemoError::Operation::Read);
        return error.step();
    }
    ADD_FAILURE() << "read without an error";
    return FileStep::Read;
}

TEST_F(MemoFileBoundsTest, LargerThanTheMemoBoxHoldsIsRefusedUnreadAndLeftAsItIs)
{
    // Sparse: a gigabyte that takes no room. Were it read, the test would
    // take a gigabyte of memory and seconds.
    { std::ofstream(m_memo, std::ios::binary) << "\"memo\"\r\n"; }
    fs::resize_file(m_memo, kobunote::kLargestMemoBytes + 1);
    const auto written = fs::last_write_time(m_memo);

    try {
        MemoFile::at(m_memo).read();
        FAIL() << "read without an error";
    } catch (const MemoError &error) {
        EXPECT_EQ(error.step(), FileStep::TooLarge);
        // The step says it all, in the program's words.
        EXPECT_TRUE(error.reason().empty());
        EXPECT_EQ(error.path(), m_memo);
    }
    EXPECT_EQ(fs::file_size(m_memo), kobunote::kLargestMemoBytes + 1);
    EXPECT_EQ(fs::last_write_time(m_memo), written);
}

TEST_F(MemoFileBoundsTest, FileThatKeepsGrowingWhileReadIsRefused)
{
    constexpr std::uintmax_t kStartBytes = 16 << 20;
    constexpr std::uintmax_t kStepBytes = 8 << 20;
    // Far past the margin; a reader that follows the file to its end would
    // take all of it.
    constexpr std::uintmax_t kMostBytes = 256 << 20;
    { std::ofstream(m_memo, std::ios::binary) << "\"memo\"\r\n"; }
    fs::resize_file(m_memo, kStartBytes);

    // Grows the file, sparsely, faster than it can be read, until the
    // reader is done.
    std::atomic<bool> reading{true};
    std::thread grower([&] {
        std::uintmax_t size = kStartBytes;
        while (reading && size + kStepBytes <= kMostBytes) {
            size += kStepBytes;
            std::error_code ignored;
            fs::resize_file(m_memo, size, ignored);
            std::this_thread::yield();
        }
    });
    const FileStep step = readFailureStep(m_memo);
    reading = false;
    grower.join();
    EXPECT_EQ(step, FileStep::Read);
}

} // namespace
