#include "MemoVersion.h"

#include "MemoRecord.h"

#include <cstring>

namespace kobunote {

std::uint64_t hashOf(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ull ^ bytes.size();
    const auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ word) * 0x9e3779b97f4a7c15ull;
        hash ^= hash >> 29;
    };
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        mix(word);
    }
    std::uint64_t tail = 0;
    if (at < bytes.size())
        std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
    mix(tail);
    return hash;
}

bool needsCopy(const MemoVersion &version, const platform::FileState &now,
               const std::function<std::string_view()> &there, std::string_view record)
{
    // The version this program read exactly or wrote, untouched.
    if (version.state == now && version.exact == MemoVersion::Exact::Yes)
        return false;
    const std::string_view bytes = there();
    if (bytes.empty() || bytes == record)
        return false;
    if (!version.state.exists || hashOf(bytes) != version.hash)
        return true;
    // Still the version read: lost only when it would not come back byte for
    // byte.
    return version.exact == MemoVersion::Exact::No ||
           (version.exact == MemoVersion::Exact::Unknown && !MemoRecord::read(bytes).exact);
}

} // namespace kobunote
