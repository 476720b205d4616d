// Where the memo lives: beside the program, wherever it is started from, or
// in the user's data folder for a program in a folder its user may not
// write. The probe program is copied into fresh folders and run there.

#include "FileStep.h"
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
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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
    const int waited = ::pclose(pipe);
    const int status = WIFEXITED(waited) ? WEXITSTATUS(waited) : waited;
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

#ifndef _WIN32
// Where the memo is for a user who may or may not write the program's
// folder: beside the program, or in the user's own data folder. Root may
// write everywhere, so as root the probe runs as nobody.
struct PlaceCase {
    const char *name;
    bool memoBeside;     // a read-only kobunote.mem beside the program
    bool folderWritable; // the program's folder, for the user
    // XDG_DATA_HOME: a fresh folder's path, a relative path, none, a path
    // in a folder the user may not write, or a data folder there already
    // that the user may not write.
    enum { Fresh, Relative, Unset, CannotBeMade, Unwritable } dataHome;
    bool homeSet;
    enum { Beside, InDataHome, InHome, NotFound, NotMade, NotWritten } expected;
};

void PrintTo(const PlaceCase &place, std::ostream *out) { *out << place.name; }

class MemoPlaceTest : public MemoFilePathTest, public ::testing::WithParamInterface<PlaceCase> {
protected:
    static constexpr uid_t kNobody = 65534;

    void SetUp() override
    {
        MemoFilePathTest::SetUp();
        fs::permissions(m_folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
        m_user = m_folder.path() / "user";
        fs::create_directory(m_user);
        giveToUser(m_user);
        // A folder the user may not write, holding a data folder of the
        // user's own, private, that the user may not write either.
        m_unwritable = m_folder.path() / "unwritable";
        fs::create_directories(m_unwritable / "kobunote");
        giveToUser(m_unwritable / "kobunote");
        fs::permissions(m_unwritable / "kobunote", fs::perms::owner_read | fs::perms::owner_exec);
        makeUnwritable(m_unwritable);
    }

    static bool asRoot() { return ::geteuid() == 0; }
    static void giveToUser(const fs::path &path)
    {
        if (asRoot()) {
            ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
        }
    }
    static void makeUnwritable(const fs::path &path)
    {
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    }

    // The probe with only the environment given, as a user who is not root.
    std::string runAsUser(const std::vector<std::string> &arguments) const
    {
        std::vector<std::string> command{"-i"};
        command.insert(command.end(), m_environment.begin(), m_environment.end());
        if (asRoot())
            command.insert(command.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        command.push_back(probe().string());
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run("/usr/bin/env", command, m_elsewhere);
    }

    static std::string failure(kobunote::FileStep step, const std::string &path)
    {
        return "error " + std::to_string(static_cast<int>(step)) + " " + path + "<exit 1>";
    }

    fs::path m_user;
    fs::path m_unwritable;
    std::vector<std::string> m_environment{"PATH=/usr/bin:/bin"};
};

TEST_P(MemoPlaceTest, IsWhereTheUserMayKeepIt)
{
    using kobunote::FileStep;
    const PlaceCase &place = GetParam();
    const fs::path beside = m_home / "kobunote.mem";
    if (place.memoBeside) {
        writeBytes(beside, "\"beside\"\r\n");
        fs::permissions(beside, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    if (place.folderWritable)
        giveToUser(m_home);
    else
        makeUnwritable(m_home);

    const fs::path fresh = m_user / "data";
    switch (place.dataHome) {
    case PlaceCase::Fresh: m_environment.push_back("XDG_DATA_HOME=" + fresh.string()); break;
    case PlaceCase::Relative: m_environment.push_back("XDG_DATA_HOME=relative/data"); break;
    case PlaceCase::CannotBeMade: m_environment.push_back("XDG_DATA_HOME=" + (m_unwritable / "data").string()); break;
    case PlaceCase::Unwritable: m_environment.push_back("XDG_DATA_HOME=" + m_unwritable.string()); break;
    case PlaceCase::Unset: break;
    }
    if (place.homeSet)
        m_environment.push_back("HOME=" + m_user.string());

    const std::string found = runAsUser({"path"});
    switch (place.expected) {
    case PlaceCase::NotFound:
    case PlaceCase::NotMade: {
        // The error names the data folder: the part of it that could not be
        // made, or the folder as the rules write it when there is no home.
        const std::string expected = place.expected == PlaceCase::NotFound
                                         ? failure(FileStep::NoHomeFolder, "$HOME/.local/share/kobunote")
                                         : failure(FileStep::MakeDataFolder, (m_unwritable / "data").string());
        EXPECT_EQ(found, expected);
        EXPECT_EQ(runAsUser({"write", "lost?"}), expected);
        EXPECT_FALSE(fs::exists(beside));
        return;
    }
    case PlaceCase::NotWritten: {
        const fs::path memo = m_unwritable / "kobunote" / "kobunote.mem";
        EXPECT_EQ(found, memo.string());
        EXPECT_EQ(runAsUser({"write", "lost?"}), failure(FileStep::CreateTemporary, memo.string()));
        EXPECT_FALSE(fs::exists(beside));
        return;
    }
    case PlaceCase::Beside:
        EXPECT_EQ(found, beside.string());
        if (place.memoBeside) {
            EXPECT_EQ(runAsUser({"read"}), "beside");
            return;
        }
        EXPECT_EQ(runAsUser({"write", "kept"}), "");
        EXPECT_EQ(readBytes(beside), "\"kept\"\r\n");
        EXPECT_FALSE(fs::exists(fresh));
        EXPECT_FALSE(fs::exists(m_user / ".local"));
        return;
    case PlaceCase::InDataHome:
    case PlaceCase::InHome: {
        const fs::path memo = place.expected == PlaceCase::InDataHome
                                  ? fresh / "kobunote" / "kobunote.mem"
                                  : m_user / ".local" / "share" / "kobunote" / "kobunote.mem";
        EXPECT_EQ(found, memo.string());
        // The memo goes there and comes back from there; the data folder, and
        // every folder above it made with it, is the user's alone.
        EXPECT_EQ(runAsUser({"write", "kept"}), "");
        EXPECT_EQ(runAsUser({"read"}), "kept");
        EXPECT_EQ(readBytes(memo), "\"kept\"\r\n");
        EXPECT_FALSE(fs::exists(beside));
        for (fs::path made = memo.parent_path(); made != m_user; made = made.parent_path()) {
            struct stat st {};
            ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
        }
        return;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, MemoPlaceTest,
    ::testing::Values(
        PlaceCase{"MemoBesideAWritableFolder", true, true, PlaceCase::Fresh, true, PlaceCase::Beside},
        PlaceCase{"ReadOnlyMemoInAFolderThatMayNotBeWritten", true, false, PlaceCase::Fresh, true, PlaceCase::Beside},
        PlaceCase{"NoMemoInAWritableFolder", false, true, PlaceCase::Fresh, true, PlaceCase::Beside},
        PlaceCase{"NoMemoInAFolderThatMayNotBeWritten", false, false, PlaceCase::Fresh, true, PlaceCase::InDataHome},
        PlaceCase{"DataHomeUnset", false, false, PlaceCase::Unset, true, PlaceCase::InHome},
        PlaceCase{"DataHomeRelativeIsIgnored", false, false, PlaceCase::Relative, true, PlaceCase::InHome},
        PlaceCase{"DataHomeAndHomeUnset", false, false, PlaceCase::Unset, false, PlaceCase::NotFound},
        PlaceCase{"DataFolderCannotBeMade", false, false, PlaceCase::CannotBeMade, true, PlaceCase::NotMade},
        PlaceCase{"DataFolderMayNotBeWritten", false, false, PlaceCase::Unwritable, true, PlaceCase::NotWritten}),
    [](const ::testing::TestParamInfo<PlaceCase> &info) { return std::string(info.param.name); });
#endif

} // namespace
