#pragma once

// The names storage gives the files it makes besides the memo, formed and
// recognised here once for every system.

#include <filesystem>
#include <string_view>

namespace kobunote {

// The attempt-th name (from 1) for a file of head, the local date and time
// stamp and tail: head20261218-183005tail, then with -2, -3 … after the time.
std::filesystem::path stampedName(const std::filesystem::path &head, std::string_view stamp, std::string_view tail,
                                  int attempt);

// Writes bytes to a new file by create (false when the name is taken) named
// by stampedName, taking the next name while one is taken: an existing file
// is never overwritten. Its path goes into file; when a failure is thrown (as
// platform::Failure), file names the one that could not be made.
void createStampedFile(const std::filesystem::path &head, std::string_view tail, std::string_view bytes,
                       std::filesystem::path &file,
                       bool (*create)(const std::filesystem::path &, std::string_view));

namespace platform {

using NativeName = std::filesystem::path::string_type;
using NativeNameView = std::basic_string_view<std::filesystem::path::value_type>;

// A fresh name for the temporary file that a write to target (a file name)
// goes through, in target's own folder: .<target>.<ten random letters and
// digits>.tmp.
NativeName temporaryName(NativeNameView target);
// Whether name is one that temporaryName gives for target.
bool isTemporaryName(NativeNameView name, NativeNameView target);

} // namespace platform

} // namespace kobunote
