#pragma once

// Facts of code page 932 that both platform converters rely on, so that they
// split and repair bytes the same way.

#include <array>
#include <cstdint>
#include <string_view>

namespace kobunote::cp932 {

inline bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool isTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Windows gives five single bytes that the code page leaves unassigned a
// character of their own, and writes those characters back as the same bytes.
// Other converters reject them, so they are mapped here.
inline char16_t windowsSingleByte(unsigned char b)
{
    switch (b) {
    case 0x80: return u'\u0080';
    case 0xA0: return u'\uF8F0';
    case 0xFD: return u'\uF8F1';
    case 0xFE: return u'\uF8F2';
    case 0xFF: return u'\uF8F3';
    default: return 0;
    }
}

inline unsigned char windowsSingleByteFor(char16_t c)
{
    switch (c) {
    case u'\u0080': return 0x80;
    case u'\uF8F0': return 0xA0;
    case u'\uF8F1': return 0xFD;
    case u'\uF8F2': return 0xFE;
    case u'\uF8F3': return 0xFF;
    default: return 0;
    }
}

constexpr char16_t kReplacement = u'\uFFFD';

// Characters whose code in the code page, when they have one, reads back as
// the same character: no look-alike is ever written for them. A text made of
// these alone needs no check that it converts back (a test goes through every
// one of them).
constexpr bool convertsBackExactly(char16_t c)
{
    return c < 0x80                          // ASCII
           || (c >= 0x3041 && c <= 0x3096)   // hiragana
           || (c >= 0x30A1 && c <= 0x30F6)   // katakana
           || (c >= 0x4E00 && c <= 0x9FFF)   // kanji
           || (c >= 0xFF61 && c <= 0xFF9F)   // half-width katakana
           || c == 0x3001 || c == 0x3002     // 、。
           || c == 0x300C || c == 0x300D     // 「」
           || c == 0x30FB || c == 0x30FC;    // ・ー
}

// The same over a whole text, one table look-up a character: this runs over
// every memo that is saved.
inline bool allConvertBackExactly(std::u16string_view text)
{
    // Filled on first use: as a compile-time constant it would exceed some
    // compilers' limits on constant evaluation.
    static const auto table = [] {
        std::array<std::uint64_t, 0x10000 / 64> bits{};
        for (std::uint32_t c = 0; c < 0x10000; ++c)
            if (convertsBackExactly(static_cast<char16_t>(c)))
                bits[c / 64] |= std::uint64_t(1) << (c % 64);
        return bits;
    }();
    std::uint64_t missing = 0;
    for (const char16_t c : text)
        missing |= ~(table[c / 64] >> (c % 64)) & 1;
    return missing == 0;
}

} // namespace kobunote::cp932
