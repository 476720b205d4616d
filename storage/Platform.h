#pragma once

// The few things the memo file needs from the operating system. Each has one
// implementation per system (PlatformPosix.cpp, PlatformWin32.cpp) and the
// same behaviour on both. Failures are thrown as Failure.

#include "FileState.h"
#include "FileStep.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kobunote::platform {

// A system call that failed, with the step of the file operation it served.
class Failure : public std::system_error {
public:
    Failure(FileStep step, std::error_code code, const char *call)
        : std::system_error(code, call), m_step(step)
    {
    }
    FileStep step() const noexcept { return m_step; }

private:
    FileStep m_step;
};

// The folder that holds the running executable, links resolved.
std::filesystem::path programFolder();

// What lies at a path, links followed. A failure to look is thrown.
enum class FileKind {
    Missing,
    Ordinary,
    // An ordinary file that Windows marks hidden or system: kept out of
    // sight, so it is neither read as the memo nor replaced by one. Never on
    // POSIX.
    Hidden,
    Folder,
    Other, // a device, a FIFO or a socket
};
FileKind kindOf(const std::filesystem::path &path);

// Absence is a state of its own; a failure to look is thrown.
FileState stateOf(const std::filesystem::path &path);

// The whole content of the file; its state, taken from the same open file,
// into state when asked. Refuses anything but an ordinary file (and never
// blocks on a FIFO).
std::string readFile(const std::filesystem::path &path, FileState *state = nullptr);

// Creates a file that did not exist, with bytes, flushed to disk. False,
// and nothing touched, when the name is taken.
bool createNewFile(const std::filesystem::path &path, std::string_view bytes);

// The user's own folder for what a failed end of the program could not
// save (not created here): $XDG_STATE_HOME/kobunote, else
// ~/.local/state/kobunote; on Windows %LOCALAPPDATA%\kobunote.
std::filesystem::path rescueFolder();

// The local date and time as it goes into file names: 20261218-183005.
std::string localTimeStamp();

// The path in a form fit to compare: links resolved as far as they lead, the
// folder made absolute, and on Windows the case of letters ignored.
std::filesystem::path comparablePath(const std::filesystem::path &path);

// Who may read a file that replaceFile writes: whoever could read the file
// it replaces (the memo), or the user alone (what kobunote keeps for the
// user in the state folder: mode 0600; on Windows the folder's own access).
enum class Sharing { AsBefore, Private };

// Replaces the file with bytes so that, at every moment, it holds either its
// old content or the new: a temporary file in the same folder, flushed to disk,
// renamed over it. A read-only file, or one of FileKind::Hidden, is refused
// with permission_denied, and anything but an ordinary file or nothing (a
// device, a FIFO, a socket, also behind a link) with the step NotOrdinary. On
// failure the file is left as it was and no temporary file remains.
void replaceFile(const std::filesystem::path &path, std::string_view bytes, Sharing sharing = Sharing::AsBefore);

// Code page 932 as the system converts it. The encoder yields nothing when
// some character has no code in the code page; for a few it may write a
// look-alike, which the caller must check for.
std::optional<std::string> toCodePage932(std::u16string_view text);
// Bytes that are not valid in the code page become U+FFFD.
std::u16string fromCodePage932(std::string_view bytes);

// The system's text for an error, in UTF-8 whatever the system's encoding.
std::string describeError(const std::error_code &code);

} // namespace kobunote::platform
