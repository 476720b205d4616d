// The Japanese text every benchmark's memo is made of.
#pragma once

#include <cstddef>
#include <string>

namespace kobunote::bench {

// Kana and kanji with no spaces, the same for every run (a fixed seed), of
// about the given size in code page 932 (two bytes a character, a line
// break the two of CR LF): with a line break every 40 characters, as in a
// memo, or as one line.
std::u16string japaneseText(std::size_t bytesInCodePage932, bool lineBreaks = true);

} // namespace kobunote::bench
