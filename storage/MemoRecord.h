#pragma once

#include <string>
#include <string_view>

namespace kobunote {

// The one record of the memo file: a double quote, the memo, a double quote,
// CR LF. Double quotes inside the memo are doubled. The memo is in code page
// 932 when that gives it back exactly; otherwise it is UTF-8 behind the bytes
// EF BB BF, which no code-page-932 text can begin with.
class MemoRecord {
public:
    static std::string encode(std::u16string_view memo);
    // Never fails: whatever the bytes hold yields some memo text.
    static std::u16string decode(std::string_view bytes);
};

} // namespace kobunote
