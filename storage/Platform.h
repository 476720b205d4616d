#pragma once

// The few things the memo file needs from the operating system. Each has one
// implementation per system (PlatformPosix.cpp, PlatformWin32.cpp) and the
// same behaviour on both. Failures are thrown as Failure.

#include "FileState.h"
#include "FileStep.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kobunote::platform {

// A system call that failed, with the step of the file operation it served
// and, when that was not the memo's own path (the target of a link), the
// file it concerned.
class Failure : public std::system_error {
public:
    Failure(FileStep step, std::error_code code, const char *call, std::filesystem::path file = {})
        : std::system_error(code, call), m_step(step), m_file(std::move(file))
    {
    }
    FileStep step() const noexcept { return m_step; }
    const std::filesystem::path &file() const noexcept { return m_file; }

private:
    FileStep m_step;
    std::filesystem::path m_file;
};

// The folder that holds the running executable, links resolved.
std::filesystem::path programFolder();

// Links at the memo's place. A link (on Windows a reparse point) is followed
// only when it is the user's own (or the system's) and sits in a folder that
// nobody else can write: a link another user could have made or turned is
// never read or written through. Such a link reads as no memo, and a save
// puts a file of the program's own in its place, leaving what it points to
// alone. A link that leads nowhere, the user's own, is written through: the
// file it names is made.

// How much a file may grow while it is read.
constexpr std::uint64_t kReadGrowthMarginBytes = 1 << 20;

// The memo's bytes, and their state into state, from the file its path
// leads to. Nothing when there is none to read: no file, a folder, a device,
// FIFO or socket (never opened, never blocked on), or a link not followed.
// A file larger than largest bytes when it is opened is refused with the
// step TooLarge, nothing of it read. No file is read past its size at open
// plus kReadGrowthMarginBytes: one that grows further while it is read is
// refused with the step Read.
std::optional<std::string> readMemo(const std::filesystem::path &path, FileState *state,
                                    std::uint64_t largest = UINT64_MAX);

// What a replace does with the version it takes out of the memo's place.
struct Keeping {
    // Whether that version must be kept as a copy; bytes reads it (never
    // through a link).
    std::function<bool(const FileState &found, const std::function<std::string()> &bytes)> needed;
    // The file name of the attempt-th candidate for the copy (from 1), beside
    // the file replaced. A taken name is never overwritten.
    std::function<std::filesystem::path(int attempt)> name;
};

struct Replaced {
    FileState written;             // the new memo file's state
    std::filesystem::path keptCopy; // empty when nothing was kept
};

// Replaces the memo with bytes so that, at every moment, the memo's place
// holds either its old content or the new, and no version that another
// program put there is lost: the new file, written and flushed beside it, is
// swapped into place atomically (Linux: renameat2 RENAME_EXCHANGE; Windows:
// ReplaceFileW), and the version that comes out is looked at only then: kept
// as a copy (the memo's own file, with its mode, owner and group, or its
// security and attributes) when keeping says so, else removed. Where the file
// system has no such swap, the version is taken aside by a hard link right
// before the rename, or failing that read right before it.
//
// The new file gets the mode of the old (a new memo the usual mode), its
// group when the user belongs to it (or may set it), and its owner when the
// user may set it; a file system that cannot hold them is no failure, and
// the new file is then never more open than the old; on Windows it keeps the
// old one's attributes, hidden and system among them (those are marks on an
// ordinary memo, read and saved as any other). A read-only file is refused
// with permission_denied at the step ReadOnly, and anything but an ordinary
// file or nothing (a device, a FIFO, a socket, also behind a link) with the
// step NotOrdinary. On failure the memo's place is left as it was and no
// temporary file remains.
Replaced replaceFile(const std::filesystem::path &path, std::string_view bytes, const Keeping &keeping);

// Files only the user may read: rescued memos, the memo of an installed
// program, and what else the program keeps for the user alone. A new folder is made 0700 (Windows: an access
// list of the user's own), with any missing folder above it; an existing one
// must be the user's own and is closed to others. Throws Failure.
void makePrivateFolder(const std::filesystem::path &folder);
// Creates a new file that only the user may read and write (0600; Windows:
// the user's own access list), with bytes, flushed to disk. False, and
// nothing touched, when the name is taken; a link there is never followed.
bool createPrivateFile(const std::filesystem::path &path, std::string_view bytes);
// Whether a file found among the user's private files is an ordinary file of
// the user's own, not a link (in a shared folder anyone could have put it).
bool isOwnFile(const std::filesystem::path &path);
// Replaces a file of the user's own in a private folder with bytes, so that
// at every moment it holds either its old content or the new: a new private
// file beside it (as createPrivateFile makes one, flushed to disk), renamed
// over it, the folder flushed. On failure the file is left as it was and no
// temporary file remains.
void replacePrivateFile(const std::filesystem::path &path, std::string_view bytes);

// The small file operations the rescue files and the journal need besides
// those above, here rather than std::filesystem's: on Windows those would
// bring the C++ library's file streams and locales into the program.

// Whether anything is at path itself, a link not followed (one that leads
// nowhere included). When that cannot be told, throws Failure with the step
// Inspect.
bool somethingAt(const std::filesystem::path &path);
// What the folder holds, by full path, in no particular order. Those found
// before it could not be read further; none when it cannot be looked into.
std::vector<std::filesystem::path> entriesIn(const std::filesystem::path &folder);
// Removes a file (or an empty folder). Nothing there is no failure: gives
// the system's reason when it could not be removed.
std::error_code removeFile(const std::filesystem::path &path);
// Renames from to to where to is free, in one step; false, nothing changed,
// when it is taken. Throws Failure with the step Rename.
bool renameToFree(const std::filesystem::path &from, const std::filesystem::path &to);
// The path made full against the working folder, as it stands otherwise.
std::filesystem::path absolutePath(const std::filesystem::path &path);

// The user's own folder for what a failed end of the program could not
// save (not created here): $XDG_STATE_HOME/kobunote, else
// ~/.local/state/kobunote; on Windows %LOCALAPPDATA%\kobunote. Without a
// home folder: the step NoHomeFolder.
std::filesystem::path rescueFolder();
// The program's own folder in the system's temporary folder (not created
// here): $TMPDIR (else /tmp)/kobunote-<uid>; on Windows %TEMP%\kobunote.
std::filesystem::path temporaryFolder();

// The user's own folder for the memo of a program whose folder may not be
// written (not created here): $XDG_DATA_HOME/kobunote, else
// ~/.local/share/kobunote; on Windows %APPDATA%\kobunote. Without a home
// folder: the step NoHomeFolder.
std::filesystem::path dataFolder();
// dataFolder() as those rules write it, to name it when it cannot be found:
// $HOME/.local/share/kobunote, %APPDATA%\kobunote.
std::filesystem::path dataFolderAsWritten();

// Whether this user may make a file in the folder. A folder that is missing
// or cannot be looked at counts as one that may: the write then says why not.
bool mayCreateIn(const std::filesystem::path &folder);

// The local date and time as it goes into file names: 20261218-183005.
std::string localTimeStamp();

// The path in a form fit to compare: links resolved as far as they lead, the
// folder made absolute, and on Windows the case of letters ignored.
std::filesystem::path comparablePath(const std::filesystem::path &path);


// Code page 932 as the system converts it. The encoder yields nothing when
// some character has no code in the code page; for a few it may write a
// look-alike, which the caller must check for.
std::optional<std::string> toCodePage932(std::u16string_view text);
// Bytes that are not valid in the code page become U+FFFD.
std::u16string fromCodePage932(std::string_view bytes);

// The system's text for an error, in UTF-8 whatever the system's encoding.
std::string describeError(const std::error_code &code);

// For tests only: what no test could time from outside.
namespace testing {
// Runs between the new memo's write and its swap into place.
void setBeforeSwap(std::function<void()> hook);
// Pretends the file system has no atomic swap; and, with links false, no
// hard links either.
void setWithoutSwap(bool withoutSwap, bool links = true);
} // namespace testing

} // namespace kobunote::platform
