// The rule of when a save keeps the file it replaces, on its own: which
// versions are kept, and that a save of a file nobody touched reads nothing.

#include "MemoVersion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using kobunote::MemoVersion;
using kobunote::platform::FileState;
using Exact = MemoVersion::Exact;

namespace {

const char *const kRead = "\"read\"\r\n";
const char *const kLoneLineFeed = "\"a\nb\"\r\n"; // comes back with CR LF
const std::string kRecord = "\"new\"\r\n";

FileState stateNumbered(std::uint64_t file)
{
    FileState state;
    state.exists = true;
    state.file = file;
    return state;
}

struct Case {
    const char *name;
    Exact exact;
    const char *read;                 // the version's bytes; nullptr: there was no file
    bool touched;                     // the file's state is not the version's
    std::optional<std::string> there; // the file's bytes; nullopt: must not be read
    bool copy;
};

void PrintTo(const Case &row, std::ostream *os) { *os << row.name; }

class NeedsCopy : public ::testing::TestWithParam<Case> {};

TEST_P(NeedsCopy, KeepsOnlyWhatWouldBeLost)
{
    const Case &row = GetParam();
    const MemoVersion version{row.exact, row.read ? stateNumbered(1) : FileState{},
                              row.read ? kobunote::hashOf(row.read) : 0};
    int reads = 0;
    const auto there = [&]() -> std::string_view {
        ++reads;
        return *row.there;
    };
    EXPECT_EQ(kobunote::needsCopy(version, stateNumbered(row.touched ? 2 : 1), there, kRecord), row.copy);
    EXPECT_EQ(reads, row.there ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, NeedsCopy,
    ::testing::Values(Case{"UntouchedAndExact", Exact::Yes, kRead, false, std::nullopt, false},
                      Case{"TouchedWithTheSameBytes", Exact::Yes, kRead, true, kRead, false},
                      Case{"ChangedElsewhere", Exact::Yes, kRead, true, "\"theirs\"\r\n", true},
                      Case{"MadeWhereThereWasNone", Exact::Yes, nullptr, true, kRead, true},
                      Case{"ChangedToEmpty", Exact::Yes, kRead, true, "", false},
                      Case{"ChangedToTheNewRecord", Exact::Yes, kRead, true, kRecord, false},
                      Case{"ReadInexactly", Exact::No, kRead, false, kRead, true},
                      // Exactness not yet known: found out from the bytes.
                      Case{"FoundExact", Exact::Unknown, kRead, false, kRead, false},
                      Case{"FoundInexact", Exact::Unknown, kLoneLineFeed, false, kLoneLineFeed, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
