#pragma once

#include <string>
#include <string_view>

namespace kobunote {

// UTF-8 done here rather than by the system, so that every platform reads the
// same bytes as the same text.
class Utf8 {
public:
    // A lone surrogate, which no UTF-8 can hold, is written as U+FFFD.
    static std::string encode(std::u16string_view text);
    // The same, appended to out.
    static void encode(std::u16string_view text, std::string &out);
    // Each maximal invalid subsequence reads as one U+FFFD, as Unicode
    // recommends.
    static std::u16string decode(std::string_view bytes);
    // Valid UTF-8 throughout, with at least one character of three or four
    // bytes: Japanese in UTF-8 always has one, while code page 932 text
    // practically never forms valid UTF-8 at all.
    static bool looksLikeUtf8(std::string_view bytes);
};

} // namespace kobunote
