// One running copy a memo: a second claim finds the first and asks it to the
// front, and a claim ends with its process, however that ends.

#include "MemoClaim.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using kobunote::MemoClaim;
using Outcome = MemoClaim::Outcome;

namespace {

TEST(MemoClaimTest, ASecondClaimAsksTheFirstToTheFront)
{
    TemporaryFolder folder;
    MemoClaim first = MemoClaim::take(folder.memoFile());
    ASSERT_EQ(first.outcome(), Outcome::Claimed);
    EXPECT_NE(first.wakeHandle(), -1);
    EXPECT_FALSE(first.takeRequests());

    MemoClaim second = MemoClaim::take(folder.memoFile());
    EXPECT_EQ(second.outcome(), Outcome::HeldElsewhere);
    EXPECT_EQ(second.wakeHandle(), -1);
    EXPECT_TRUE(first.takeRequests());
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
    EXPECT_EQ(MemoClaim::take(inner / ".." / "kobunote.mem").outcome(), Outcome::HeldElsewhere);
#ifndef _WIN32
    fs::create_directory_symlink(folder.path(), inner / "link");
    EXPECT_EQ(MemoClaim::take(inner / "link" / "kobunote.mem").outcome(), Outcome::HeldElsewhere);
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
        for (;;)
            ::pause();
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
    EXPECT_EQ(MemoClaim::take(folder.memoFile()).outcome(), Outcome::HeldElsewhere);
    EXPECT_TRUE(next.takeRequests());
}

#endif

} // namespace
