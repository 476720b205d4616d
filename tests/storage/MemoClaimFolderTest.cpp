// One window a memo even where the session's runtime folder cannot be used:
// missing (as after su), someone else's, open to others, or too long for a
// socket's path. The claims then live in /tmp/kobunote-<uid>/.

#include "MemoClaim.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kobunote::MemoClaim;
using Outcome = MemoClaim::Outcome;

namespace {

// One way a runtime folder can be unusable; make sets up its owner, mode or length.
struct RuntimeRow {
    const char *name;
    // Makes the runtime folder under base and gives its path; empty: skip.
    std::function<fs::path(const fs::path &base)> make;
};

void PrintTo(const RuntimeRow &row, std::ostream *os) { *os << row.name; }

class MemoClaimFolder : public ::testing::TestWithParam<RuntimeRow> {
protected:
    void SetUp() override
    {
        // Copied into a string because a later setenv may invalidate the pointer getenv gives.
        if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"))
            m_saved = runtime;
    }
    // Runs after a skip or a failed assertion too, so no row's folder leaks into the next test.
    void TearDown() override
    {
        if (m_saved)
            ::setenv("XDG_RUNTIME_DIR", m_saved->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    TemporaryFolder m_folder;
    // Empty means the variable was unset, which differs from set to an empty string.
    std::optional<std::string> m_saved;
};

// Starts a second take on its own thread while this one answers for the holder. The captured
// references stay valid because get() waits for that thread.
Outcome takeWhileHolderAnswers(MemoClaim &holder, const fs::path &memo)
{
    auto later = std::async(std::launch::async, [&] { return MemoClaim::take(memo).outcome(); });
    // The 5 ms wait is both poll interval and end test. A deferred task would never become ready
    // here, hence launch::async.
    while (later.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        holder.takeRequests();
    return later.get();
}

TEST_P(MemoClaimFolder, FallsBackToAFolderOfItsOwnInTmp)
{
    const fs::path runtime = GetParam().make(m_folder.path());
    if (runtime.empty())
        GTEST_SKIP() << "a folder of another user's needs root (CI runs as root)";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const fs::path memo = m_folder.memoFile();
    // Taken after the variable is set, and kept alive so that the second take finds the memo held.
    MemoClaim first = MemoClaim::take(memo);
    ASSERT_EQ(first.outcome(), Outcome::Claimed);
    EXPECT_NE(first.wakeHandle(), -1);
    EXPECT_EQ(takeWhileHolderAnswers(first, memo), Outcome::HeldElsewhere);
    // Nothing of ours in a folder that is not ours to use.
    EXPECT_FALSE(fs::exists(runtime / "kobunote"));
    const fs::path fallback = fs::path("/tmp") / ("kobunote-" + std::to_string(::getuid()));
    struct stat st;
    // lstat judges the entry itself, not a link's target. Below, 0700 & 077 is 0 and passes, while
    // 0750 leaves 050.
    ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 077, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    RuntimeFolders, MemoClaimFolder,
    ::testing::Values(RuntimeRow{"Missing", [](const fs::path &base) { return base / "run" / "user" / "1000"; }},
                      RuntimeRow{"SomeoneElses",
                                 [](const fs::path &base) {
                                     // Giving a folder away needs root; the empty path makes the
                                     // test skip.
                                     if (::geteuid() != 0)
                                         return fs::path();
                                     const fs::path runtime = base / "theirs";
                                     // Mode 0700 leaves the owner as the only thing wrong.
                                     fs::create_directory(runtime);
                                     ::chmod(runtime.c_str(), 0700);
                                     ::chown(runtime.c_str(), 65534, 65534);
                                     return runtime;
                                 }},
                      RuntimeRow{"OpenToOthers",
                                 [](const fs::path &base) {
                                     const fs::path runtime = base / "open";
                                     // A umask of 022 would cut 0777 to 0755, so chmod sets the
                                     // mode afterwards.
                                     fs::create_directory(runtime);
                                     ::chmod(runtime.c_str(), 0777);
                                     return runtime;
                                 }},
                      RuntimeRow{"TooLongForASocket",
                                 [](const fs::path &base) {
                                     // A 100-character name is valid for a folder, but with base
                                     // and a socket's name it overruns the 108 bytes Linux gives a
                                     // socket's path.
                                     const fs::path runtime = base / std::string(100, 'r');
                                     fs::create_directory(runtime);
                                     ::chmod(runtime.c_str(), 0700);
                                     return runtime;
                                 }}),
    [](const ::testing::TestParamInfo<RuntimeRow> &info) { return std::string(info.param.name); });

} // namespace
