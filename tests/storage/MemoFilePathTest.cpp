// Where the memo lives: beside the program, wherever it is started from.
// The probe program is copied into fresh folders and run there.

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string utf8(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Runs program with one or two arguments in folder and gives back what it
// printed, with its exit status appended when that is not 0.
std::string run(const fs::path &program, const std::vector<std::string> &arguments, const fs::path &folder)
{
#ifdef _WIN32
    std::wstring command = L"\"" + program.native() + L"\"";
    for (const std::string &argument : arguments)
        command += L" \"" + fs::path(std::u8string(argument.begin(), argument.end())).native() + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return "<CreatePipe failed>";
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          folder.c_str(), &startup, &process);
    ::CloseHandle(writeEnd);
    if (!started) {
        ::CloseHandle(readEnd);
        return "<CreateProcessW failed>";
    }
    std::string output;
    std::array<char, 4096> buffer;
    DWORD got = 0;
    while (::ReadFile(readEnd, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0)
        output.append(buffer.data(), got);
    ::CloseHandle(readEnd);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
#else
    std::string command;
    // Appended piece by piece: GCC 12 warns falsely on chains of + here.
    const auto quoted = [&command](const std::string &text) {
        command += '\'';
        command += text;
        command += '\'';
    };
    command += "cd ";
    quoted(folder.string());
    command += " && ";
    quoted(program.string());
    for (const std::string &argument : arguments) {
        command += ' ';
        quoted(argument);
    }
    std::string output;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "<popen failed>";
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
#endif
    if (status != 0)
        output += "<exit " + std::to_string(status) + ">";
    return output;
}

class MemoFilePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = m_folder.path() / u8"メモ 置き場";
        fs::create_directory(m_home);
        fs::copy_file(MEMO_PROBE_PATH, m_home / MEMO_PROBE);
        m_elsewhere = m_folder.path() / "elsewhere";
        fs::create_directory(m_elsewhere);
    }

    fs::path probe() const { return m_home / MEMO_PROBE; }
    std::string expected() const { return utf8(m_home) + (fs::path::preferred_separator == '\\' ? "\\" : "/") + "kobunote.mem"; }

    TemporaryFolder m_folder;
    fs::path m_home;
    fs::path m_elsewhere;
};

TEST_F(MemoFilePathTest, IsBesideTheProgramWhateverTheWorkingFolder)
{
    EXPECT_EQ(run(probe(), {"path"}, m_elsewhere), expected());
    EXPECT_EQ(run(probe(), {"path"}, m_home), expected());
}

TEST_F(MemoFilePathTest, IsFormedAnewAfterTheProgramMoves)
{
    // The probe writes, then reads back, beside wherever it is now.
    EXPECT_EQ(run(probe(), {"write", "first memo"}, m_elsewhere), "");
    EXPECT_EQ(readBytes(m_home / "kobunote.mem"), "\"first memo\"\r\n");
    const fs::path moved = m_elsewhere / "moved";
    fs::rename(m_home, moved);
    EXPECT_EQ(run(moved / MEMO_PROBE, {"read"}, m_elsewhere), "first memo");
    m_home = moved;
    EXPECT_EQ(run(probe(), {"path"}, m_elsewhere), expected());
}

TEST_F(MemoFilePathTest, NoMemoFileReadsEmptyAndCreatesNothing)
{
    EXPECT_EQ(run(probe(), {"read"}, m_elsewhere), "");
    EXPECT_FALSE(fs::exists(m_home / "kobunote.mem"));
}

#ifndef _WIN32
TEST_F(MemoFilePathTest, FollowsLinksToTheProgram)
{
    fs::create_symlink(probe(), m_elsewhere / "linked");
    EXPECT_EQ(run(m_elsewhere / "linked", {"path"}, m_elsewhere), expected());
}
#endif

} // namespace
