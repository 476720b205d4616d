#pragma once

#include <cstdint>

namespace kobunote::platform {

// Enough of a file's identity and state to tell that something else has
// replaced or rewritten it: the same values mean the same version.
struct FileState {
    bool exists = false;
    std::uint64_t volume = 0; // device or volume serial number
    std::uint64_t file = 0;   // inode or file index
    std::uint64_t size = 0;
    std::int64_t modified = 0; // last write, in the system's own ticks
    std::int64_t changed = 0;  // last change of the inode; 0 where there is none
    friend bool operator==(const FileState &, const FileState &) = default;
};

} // namespace kobunote::platform
