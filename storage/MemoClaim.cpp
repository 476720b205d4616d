#include "MemoClaim.h"

#include "Platform.h"

#include <cstdio>
#include <cstring>

namespace kobunote {

std::string MemoClaim::keyOf(const std::filesystem::path &memo)
{
    // FNV-1a over the bytes of the path's own form: short, stable, and the
    // same in every copy of the program.
    const std::filesystem::path::string_type comparable = platform::comparablePath(memo).native();
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const auto unit : comparable) {
        unsigned char bytes[sizeof unit];
        std::memcpy(bytes, &unit, sizeof unit);
        for (const unsigned char byte : bytes) {
            hash ^= byte;
            hash *= 0x100000001b3ull;
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace kobunote
