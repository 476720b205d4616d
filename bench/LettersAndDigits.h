// Letters and digits, the other text the long-line benchmarks are made of.
#pragma once

#include <cstddef>
#include <string>

namespace kobunote::bench {

// Letters and digits with no space or punctuation, as in base64 or a hash:
// no place to break a line at all. Of the given size in code page 932 (a
// byte a character), the same for every run; one line, or a line break
// every 40 characters.
std::u16string lettersAndDigits(std::size_t bytes, bool lineBreaks);

} // namespace kobunote::bench
