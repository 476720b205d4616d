#pragma once

#include "FileState.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace kobunote {

// A version of the memo file as a MemoFile last read or wrote it.
struct MemoVersion {
    // Whether writing what was read gives back the same bytes: found out at
    // the first write, not at start, where it would double the read.
    enum class Exact { Yes, No, Unknown };

    Exact exact = Exact::Yes;
    platform::FileState state; // state.exists is false when there was no memo file
    std::uint64_t hash = 0;    // hashOf the bytes read or written
};

// Enough to tell one version of a memo from another, eight bytes a step:
// it runs over every record saved, which may be a hundred megabytes.
std::uint64_t hashOf(std::string_view bytes);

// The rule of when a save first keeps the file it replaces as a copy: when
// that file is not version (changed, replaced, or deleted and made again by
// someone else), or is version but record would not give it back byte for
// byte. An empty file, or one that holds record already, is never kept.
// now is the state of the ordinary file there; there gives its bytes, which
// must stay valid until this returns, and is asked only when now and version
// leave it open: a save of a memo nobody else touched reads nothing.
bool needsCopy(const MemoVersion &version, const platform::FileState &now,
               const std::function<std::string_view()> &there, std::string_view record);

} // namespace kobunote
