/*
 * Forms two kinds of file name. A stamped name is predictable, so a loop counts upward until the
 * caller's create function accepts one. A temporary name is random instead, and its maker and its
 * recogniser share the same head, suffix and length, so the two cannot drift apart.
 */
#include "FileNames.h"

#include "Platform.h"

#include <random>
#include <string>

namespace kobunote {

namespace fs = std::filesystem;

fs::path stampedName(const fs::path &head, std::string_view stamp, std::string_view tail, int attempt)
{
    std::string name(stamp);
    if (attempt > 1) {
        name += '-';
        name += std::to_string(attempt);
    }
    name += tail;
    fs::path file = head;
    // Appended with +=, not /, which would put a separator after head and make it a folder.
    file += fs::path(name);
    return file;
}

void createStampedFile(const fs::path &head, std::string_view tail, std::string_view bytes, fs::path &file,
                       bool (*create)(const fs::path &, std::string_view))
{
    // Read once, so that retries differ only in their number.
    const std::string stamp = platform::localTimeStamp();
    for (int attempt = 1;; ++attempt) {
        file = stampedName(head, stamp, tail, attempt);
        if (create(file, bytes))
            return;
    }
}

namespace platform {

namespace {

constexpr std::string_view kTemporaryPrefix = ".";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kRandomLength = 10;

// The characters above are ASCII, the same in every system's names.
NativeName native(std::string_view ascii) { return NativeName(ascii.begin(), ascii.end()); }

NativeName headOf(NativeNameView target)
{
    NativeName head = native(kTemporaryPrefix);
    head += target;
    head += fs::path::value_type('.');
    return head;
}

} // namespace

NativeName temporaryName(NativeNameView target)
{
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    NativeName name = headOf(target);
    for (std::size_t i = 0; i < kRandomLength; ++i)
        name += fs::path::value_type(digits[random() % digits.size()]);
    return name + native(kTemporarySuffix);
}

bool isTemporaryName(NativeNameView name, NativeNameView target)
{
    const NativeName head = headOf(target);
    const NativeName suffix = native(kTemporarySuffix);
    // The length is compared first: it keeps both substr calls in range. For memo.mem it must be
    // 10 + 10 + 4 = 24. The ten random characters themselves are not checked.
    return name.size() == head.size() + kRandomLength + suffix.size() && name.substr(0, head.size()) == head &&
           name.substr(name.size() - suffix.size()) == suffix;
}

} // namespace platform

} // namespace kobunote
