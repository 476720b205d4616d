#include "LettersAndDigits.h"

#include <cstdint>

namespace kobunote::bench {

std::u16string lettersAndDigits(std::size_t bytes, bool lineBreaks)
{
    static const char16_t pool[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::u16string text;
    text.reserve(bytes);
    std::uint32_t state = 1;
    while (text.size() < bytes) {
        state = state * 1664525u + 1013904223u;
        text += lineBreaks && text.size() % 41 == 40 ? u'\n' : pool[(state >> 16) % 62];
    }
    return text;
}

} // namespace kobunote::bench
