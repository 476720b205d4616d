/*
 * Converts text between UTF-16 and UTF-8, and tells whether bytes have the form of UTF-8. Neither
 * conversion reports an error: ill-formed input becomes U+FFFD, so it does not survive a round
 * trip. decode() checks each sequence as it gathers the code point and hands the result to
 * appendCodePoint(), which splits it into units. looksLikeUtf8() repeats the same lead and second
 * byte ranges without decoding, so the two must be changed together.
 */
#include "Utf8.h"

namespace kobunote {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Expects a code point up to U+10FFFF that is no surrogate, which decode() has checked. U+1F600
// less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
void appendCodePoint(std::u16string &out, char32_t cp)
{
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

} // namespace

std::string Utf8::encode(std::u16string_view text)
{
    std::string out;
    encode(text, out);
    return out;
}

// Appends, so what out already holds is kept.
void Utf8::encode(std::u16string_view text, std::string &out)
{
    // Three bytes a unit is the most that can come out: a surrogate pair takes four bytes, but for
    // two units.
    out.reserve(out.size() + text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The low half is used up here; left in place, it would come round again as a lone
            // surrogate.
            ++i;
        } else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i])) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // U+20AC splits into 2, 02 and 2C, giving E2 82 AC.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
}

std::u16string Utf8::decode(std::string_view bytes)
{
    std::u16string out;
    // Enough for any input, as no byte yields more than one unit: four bytes make at most a pair,
    // and a bad byte makes one U+FFFD.
    out.reserve(bytes.size());
    // char may be signed, and bytes from 0x80 up would then compare as negative numbers.
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = byteAt(i);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t cp = 0;
        // The range allowed for the second byte rules out overlong forms,
        // surrogates and code points past U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            // Stray continuation bytes, C0, C1 and F5 to FF cannot begin a sequence; each is
            // replaced singly.
            out += kReplacement;
            ++i;
            continue;
        }
        // Counts the lead and the continuation bytes accepted so far. On a bad byte the loop stops
        // before counting it, so that byte is read again as a lead: E2 82 41 gives one U+FFFD and
        // then the letter A, which is not swallowed.
        std::size_t taken = 1;
        bool valid = true;
        for (; taken < length; ++taken) {
            if (i + taken >= bytes.size()) {
                valid = false;
                break;
            }
            const unsigned char next = byteAt(i + taken);
            const unsigned char min = taken == 1 ? low : 0x80;
            const unsigned char max = taken == 1 ? high : 0xBF;
            if (next < min || next > max) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        if (valid)
            appendCodePoint(out, cp);
        else
            out += kReplacement;
        i += taken;
    }
    return out;
}

// True needs every sequence to be well formed and at least one of three bytes or more. Thus E2 82
// AC passes, while C3 A9 alone, plain ASCII and empty input give false.
bool Utf8::looksLikeUtf8(std::string_view bytes)
{
    bool long_ = false;
    std::size_t i = 0;
    const auto byteAt = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    while (i < bytes.size()) {
        const unsigned char lead = byteAt(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // A sequence cut off at the end fails the whole input, where decode() would replace it;
        // the check also keeps the loop below within bytes.
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = byteAt(i + k);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return false;
        }
        // Finding a long sequence does not end the scan, since a later bad byte must still give
        // false.
        long_ = long_ || length >= 3;
        i += length;
    }
    return long_;
}

} // namespace kobunote
