// A write killed at any moment leaves the memo file holding one whole memo,
// the one before or the one being written, and no pile of temporary files.

#include "MemoFile.h"
#include "MemoRecord.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32

std::vector<std::u16string> memos()
{
    // Sizes from a few bytes to a few megabytes, so that kills land in every
    // step of a write: creating, writing, syncing, renaming.
    std::vector<std::u16string> memos;
    memos.push_back(u"short");
    memos.push_back(std::u16string(50'000, u'あ'));
    memos.push_back(std::u16string(1'000'000, u'x') + u"😀"); // the UTF-8 form
    memos.push_back(u"");
    return memos;
}

std::size_t countTemporaries(const fs::path &folder)
{
    std::size_t count = 0;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "kobunote.mem")
            ++count;
    return count;
}

TEST(CrashSafetyTest, KilledWritesNeverLeaveAPartialMemo)
{
    TemporaryFolder folder;
    const fs::path memo = folder.memoFile();
    const std::vector<std::u16string> texts = memos();
    std::vector<std::string> records;
    for (const auto &text : texts)
        records.push_back(kobunote::MemoRecord::encode(text));
    kobunote::MemoFile::at(memo).write(texts[0]);

    std::mt19937 random(20261218);
    constexpr int kKills = 300;
    int midWrite = 0;
    std::size_t mostTemporaries = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (std::size_t i = kill % texts.size();; i = (i + 1) % texts.size())
                kobunote::MemoFile::at(memo).write(texts[i]);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20'000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string bytes = readBytes(memo);
        const auto found = std::find(records.begin(), records.end(), bytes);
        ASSERT_NE(found, records.end()) << "kill " << kill << " left " << bytes.size() << " bytes";
        ASSERT_EQ(kobunote::MemoFile::at(memo).read(), texts[std::size_t(found - records.begin())]);
        const std::size_t temporaries = countTemporaries(folder.path());
        mostTemporaries = std::max(mostTemporaries, temporaries);
        midWrite += temporaries > 0;
        // A killed write may leave at most its own temporary file, and the
        // next write takes it away.
        ASSERT_LE(temporaries, 1u);
    }
    kobunote::MemoFile::at(memo).write(u"after");
    EXPECT_EQ(countTemporaries(folder.path()), 0u);
    std::cout << "killed " << kKills << " writes; " << midWrite << " left a temporary file, removed by the next write\n";
}

#endif

} // namespace
