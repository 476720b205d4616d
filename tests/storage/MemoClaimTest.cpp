// One running copy a memo: a second claim finds the first and asks it to the
// front, and a claim ends with its process, however that ends.

#include "MemoClaim.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using kobunote::MemoClaim;
using Outcome = MemoClaim::Outcome;

namespace {

// A later start, on a thread of its own, while the holder does what its
// window does: it answers the requests that come in.
Outcome takeWhileHolderAnswers(MemoClaim &holder, const fs::path &memo, int *requests = nullptr)
{
    auto later = std::async(std::launch::async, [&] { return MemoClaim::take(memo).outcome(); });
    int taken = 0;
    while (later.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        taken += holder.takeRequests() ? 1 : 0;
    taken += holder.takeRequests() ? 1 : 0;
    if (requests)
        *requests = taken;
    return later.get();
}

TEST(MemoClaimTest, ASecondClaimAsksTheFirstToTheFront)
{
    TemporaryFolder folder;
    MemoClaim first = MemoClaim::take(folder.memoFile());
    ASSERT_EQ(first.outcome(), Outcome::Claimed);
    EXPECT_NE(first.wakeHandle(), -1);
    EXPECT_FALSE(first.takeRequests());

    int requests = 0;
    EXPECT_EQ(takeWhileHolderAnswers(first, folder.memoFile(), &requests), Outcome::HeldElsewhere);
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(first.takeRequests());
}

TEST(MemoClaimTest, AnotherMemoIsClaimedOnItsOwn)
{
    TemporaryFolder one, two;
    MemoClaim first = MemoClaim::take(one.memoFile());
    MemoClaim second = MemoClaim::take(two.memoFile());
    EXPECT_EQ(first.outcome(), Outcome::Claimed);
    EXPECT_EQ(second.outcome(), Outcome::Claimed);
    EXPECT_FALSE(first.takeRequests());
}

TEST(MemoClaimTest, TheSameMemoByAnotherPathIsTheSameClaim)
{
    TemporaryFolder folder;
    writeBytes(folder.memoFile(), "\"memo\"\r\n");
    const fs::path inner = folder.path() / "inner";
    fs::create_directory(inner);
    MemoClaim first = MemoClaim::take(folder.memoFile());
    ASSERT_EQ(first.outcome(), Outcome::Claimed);
    // A path with a detour through a subfolder names the same file.
    EXPECT_EQ(takeWhileHolderAnswers(first, inner / ".." / "kobunote.mem"), Outcome::HeldElsewhere);
#ifndef _WIN32
    fs::create_directory_symlink(folder.path(), inner / "link");
    EXPECT_EQ(takeWhileHolderAnswers(first, inner / "link" / "kobunote.mem"), Outcome::HeldElsewhere);
#endif
}

TEST(MemoClaimTest, EndsWithItsHolder)
{
    TemporaryFolder folder;
    {
        MemoClaim first = MemoClaim::take(folder.memoFile());
        ASSERT_EQ(first.outcome(), Outcome::Claimed);
    }
    MemoClaim again = MemoClaim::take(folder.memoFile());
    EXPECT_EQ(again.outcome(), Outcome::Claimed);
}

TEST(MemoClaimTest, AHolderThatIsEndingLetsTheNextStartIn)
{
    // The later start knocks while the holder lets go without answering.
    TemporaryFolder folder;
    auto holder = std::make_unique<MemoClaim>(MemoClaim::take(folder.memoFile()));
    ASSERT_EQ(holder->outcome(), Outcome::Claimed);
    auto later = std::async(std::launch::async, [&] { return MemoClaim::take(folder.memoFile()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    holder.reset();
    MemoClaim next = later.get();
    EXPECT_EQ(next.outcome(), Outcome::Claimed);
    // Its own unanswered request is not one for it.
    EXPECT_FALSE(next.takeRequests());
}

TEST(MemoClaimTest, AHolderStillStartingCountsAsThere)
{
    // Claimed, but its window not yet listening: no answer comes, and the
    // later start still opens nothing.
    TemporaryFolder folder;
    MemoClaim holder = MemoClaim::take(folder.memoFile());
    ASSERT_EQ(holder.outcome(), Outcome::Claimed);
    EXPECT_EQ(MemoClaim::take(folder.memoFile()).outcome(), Outcome::HeldElsewhere);
    // The request waits for the window, and is taken once.
    EXPECT_TRUE(holder.takeRequests());
    EXPECT_FALSE(holder.takeRequests());
}

#ifndef _WIN32

TEST(MemoClaimTest, AKilledHolderNeverKeepsTheNextStartOut)
{
    TemporaryFolder folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        MemoClaim claim = MemoClaim::take(folder.memoFile());
        const char outcome = claim.outcome() == Outcome::Claimed ? 'c' : 'x';
        [[maybe_unused]] const ssize_t sent = ::write(ready[1], &outcome, 1);
        for (;;) {
            claim.takeRequests();
            ::usleep(5000);
        }
    }
    char outcome = 0;
    ASSERT_EQ(::read(ready[0], &outcome, 1), 1);
    EXPECT_EQ(outcome, 'c');
    EXPECT_EQ(MemoClaim::take(folder.memoFile()).outcome(), Outcome::HeldElsewhere);

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    // Its lock file and socket are left behind; neither counts.
    MemoClaim next = MemoClaim::take(folder.memoFile());
    ASSERT_EQ(next.outcome(), Outcome::Claimed);
    int requests = 0;
    EXPECT_EQ(takeWhileHolderAnswers(next, folder.memoFile(), &requests), Outcome::HeldElsewhere);
    EXPECT_EQ(requests, 1);
}

#endif

} // namespace
