#pragma once

// Windows only.

#include <filesystem>
#include <string>
#include <string_view>

namespace kobunote::platform {

// A full path (C:\…, \\server\share\…) in the form the file functions take
// beyond MAX_PATH whatever the system's long-path setting: \\?\C:\…,
// \\?\UNC\server\share\…. One short enough for every file function, or
// already in that form (or a device's \\.\), is given back as it is.
std::wstring extendedLength(std::wstring_view fullPath);

// A path as the file functions are to be given it: made full against the
// working folder, then as extendedLength makes it. What cannot be made full
// is given back as it is, for the call to fail on.
std::wstring systemPath(const std::filesystem::path &path);

} // namespace kobunote::platform
