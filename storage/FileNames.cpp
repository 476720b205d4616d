#include "FileNames.h"

#include "Platform.h"

#include <random>
#include <string>

namespace kobunote {

namespace fs = std::filesystem;

void takeStampedName(const fs::path &head, std::string_view tail, const std::function<bool(const fs::path &)> &take,
                     fs::path &file)
{
    const std::string stamp = platform::localTimeStamp();
    for (int n = 1;; ++n) {
        std::string name = stamp;
        if (n > 1) {
            name += '-';
            name += std::to_string(n);
        }
        name += tail;
        file = head;
        file += fs::path(name);
        if (take(file))
            return;
    }
}

void createStampedFile(const fs::path &head, std::string_view tail, std::string_view bytes, fs::path &file)
{
    takeStampedName(
        head, tail, [bytes](const fs::path &name) { return platform::createNewFile(name, bytes); }, file);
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
    return name.size() == head.size() + kRandomLength + suffix.size() && name.substr(0, head.size()) == head &&
           name.substr(name.size() - suffix.size()) == suffix;
}

} // namespace platform

} // namespace kobunote
