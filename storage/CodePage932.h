#pragma once

// Facts of code page 932 that both platform converters rely on, so that they
// split and repair bytes the same way.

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

} // namespace kobunote::cp932
