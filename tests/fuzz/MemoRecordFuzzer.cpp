// libFuzzer target for the memo record. Whatever a memo file holds, reading
// it must not crash; and whatever text is read, saving it and reading it back
// must give exactly that text again, line breaks in their one form.

#include "MemoRecord.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using kobunote::MemoRecord;

namespace {

bool isSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// Text without lone surrogates, which no memo box can hold.
bool wellFormed(const std::u16string &text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isSurrogate(text[i]))
            continue;
        if (text[i] >= 0xDC00 || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
            return false;
        ++i;
    }
    return true;
}

// Every CR LF, lone CR and lone LF as one LF: the one form of line break
// that memo text has.
std::u16string withMemoBreaks(const std::u16string &text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            out += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void roundTrip(const std::u16string &text)
{
    if (!wellFormed(text))
        return;
    if (MemoRecord::decode(MemoRecord::encode(text)) != withMemoBreaks(text))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // As a memo file.
    roundTrip(MemoRecord::decode(bytes));
    // As memo text, two bytes a UTF-16 unit: any character, quotes, CR, LF.
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    roundTrip(text);
    return 0;
}
