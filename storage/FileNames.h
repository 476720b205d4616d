#pragma once

// The names storage gives the files it makes besides the memo, formed and
// recognised here once for every system.

#include <filesystem>
#include <functional>
#include <string_view>

namespace kobunote {

// Writes bytes to a new file named head, the local date and time, and tail
// (head20261218-183005tail), or with -2, -3 … after the time when that name
// is taken: an existing file is never overwritten. Its path goes into file;
// when a failure is thrown (as platform::Failure), file names the one that
// could not be made.
void createStampedFile(const std::filesystem::path &head, std::string_view tail, std::string_view bytes,
                       std::filesystem::path &file);

// The same names in turn, each given to take until it takes one (true); a
// name that is taken it must leave alone (false). That name goes into file.
void takeStampedName(const std::filesystem::path &head, std::string_view tail,
                     const std::function<bool(const std::filesystem::path &)> &take, std::filesystem::path &file);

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
