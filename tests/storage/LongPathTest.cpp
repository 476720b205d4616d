// Paths longer than MAX_PATH reach the Windows file functions in their
// extended-length form, which takes them whatever the system's long-path
// setting; Wine takes any length, so the form is checked here as text and
// the memo itself at such a path.

#include "LongPath.h"
#include "MemoFile.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace fs = std::filesystem;
using kobunote::MemoFile;
using kobunote::platform::extendedLength;

namespace {

struct Form {
    const char *name;
    std::wstring full;
    std::wstring expected;
};

void PrintTo(const Form &row, std::ostream *os) { *os << row.name; }

const std::wstring kLongFolder = L"\\" + std::wstring(250, L'x');

class ExtendedLength : public ::testing::TestWithParam<Form> {};

TEST_P(ExtendedLength, IsGivenWhereMaxPathWouldStopTheCall)
{
    EXPECT_EQ(extendedLength(GetParam().full), GetParam().expected);
}

// 247 characters leave room for a folder's 8.3 name and the closing null.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExtendedLength,
    ::testing::Values(Form{"Short", L"C:\\memo\\kobunote.mem", L"C:\\memo\\kobunote.mem"},
                      Form{"LongestShort", L"C:\\" + std::wstring(244, L'x'), L"C:\\" + std::wstring(244, L'x')},
                      Form{"FirstLong", L"C:\\" + std::wstring(245, L'x'), L"\\\\?\\C:\\" + std::wstring(245, L'x')},
                      Form{"Drive", L"C:" + kLongFolder + L"\\kobunote.mem",
                           L"\\\\?\\C:" + kLongFolder + L"\\kobunote.mem"},
                      Form{"Share", L"\\\\server\\share" + kLongFolder, L"\\\\?\\UNC\\server\\share" + kLongFolder},
                      Form{"AlreadyExtended", L"\\\\?\\C:" + kLongFolder, L"\\\\?\\C:" + kLongFolder},
                      Form{"Device", L"\\\\.\\pipe" + kLongFolder, L"\\\\.\\pipe" + kLongFolder}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LongPath, MemoFarBeyondMaxPathIsWrittenKeptAndRead)
{
    TemporaryFolder folder;
    // Made and listed with the file functions: the library's own take no
    // extended-length paths.
    fs::path deep = folder.path();
    for (int i = 0; i < 4; ++i) {
        deep /= std::wstring(80, wchar_t(L'a' + i));
        ASSERT_TRUE(::CreateDirectoryW(kobunote::platform::systemPath(deep).c_str(), nullptr));
    }
    const fs::path memo = deep / L"kobunote.mem";
    ASSERT_GT(memo.native().size(), 330u);

    MemoFile file = MemoFile::at(memo);
    file.write(u"first");
    EXPECT_EQ(file.read(), u"first");
    // Another program's version there is kept beside it, at a longer name still.
    MemoFile::at(memo).write(u"from elsewhere");
    file.write(u"second");
    EXPECT_EQ(MemoFile::at(memo).read(), u"second");
    int copies = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(kobunote::platform::systemPath(deep / L"*.bak").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do
        ++copies;
    while (::FindNextFileW(search, &found));
    ::FindClose(search);
    EXPECT_EQ(copies, 1);
}

} // namespace
