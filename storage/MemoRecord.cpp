#include "MemoRecord.h"

#include "CodePage932.h"
#include "Platform.h"
#include "Utf8.h"

#include <algorithm>
#include <optional>

namespace kobunote {

namespace {

// Code page 932 only when it gives the memo back exactly: converters write
// look-alikes for some characters (¥ as \, — as ―).
std::optional<std::string> exactCodePage932(std::u16string_view memo)
{
    std::optional<std::string> bytes = platform::toCodePage932(memo);
    if (bytes && !cp932::allConvertBackExactly(memo) && platform::fromCodePage932(*bytes) != memo)
        bytes.reset();
    return bytes;
}

constexpr char kQuote = '"';
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

// CR LF, lone CR and lone LF each become one LF, in place: one pass, since a
// memo can be a hundred megabytes.
void toMemoBreaks(std::u16string &text)
{
    const std::size_t size = text.size();
    std::size_t out = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] == u'\r') {
            text[out++] = u'\n';
            if (i + 1 < size && text[i + 1] == u'\n')
                ++i;
        } else {
            text[out++] = text[i];
        }
    }
    text.resize(out);
}

bool isLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// The length of the one line break that rest is, or 0 when it is not
// exactly one (CR LF, CR or LF).
template <class C>
std::size_t oneLineBreak(std::basic_string_view<C> rest)
{
    if (rest.size() == 2 && rest[0] == C('\r') && rest[1] == C('\n'))
        return 2;
    if (rest.size() == 1 && isLineBreak(static_cast<char16_t>(rest[0])))
        return 1;
    return 0;
}

// The part of a file that holds the memo, still in the file's encoding.
template <class C>
std::basic_string<C> memoPart(std::basic_string_view<C> file)
{
    using View = std::basic_string_view<C>;
    const C quote = C(kQuote);
    const auto whole = [&](View text) {
        // Written by hand or by another program: the whole file is the memo,
        // less the one line break that ends its last line.
        for (std::size_t n : {2, 1}) {
            if (text.size() >= n && oneLineBreak(text.substr(text.size() - n)) == n) {
                text.remove_suffix(n);
                break;
            }
        }
        return std::basic_string<C>(text);
    };
    if (file.empty())
        return {};
    if (file.front() != quote)
        return whole(file);

    std::basic_string<C> field;
    field.reserve(file.size());
    std::size_t at = 1;
    for (;;) {
        const std::size_t q = file.find(quote, at);
        if (q == View::npos) {
            // No closing quote: the field runs to the end of the file.
            field.append(file.substr(at));
            return field;
        }
        field.append(file.substr(at, q - at));
        if (q + 1 < file.size() && file[q + 1] == quote) {
            field += quote;
            at = q + 2;
            continue;
        }
        const View rest = file.substr(q + 1);
        if (rest.empty() || oneLineBreak(rest) == rest.size())
            return field; // kobunote's own form
        break;
    }
    // Something follows the closing quote. An old record did not double the
    // quotes in a memo: one that ends with a quote holds everything between
    // its first quote and its last.
    View end = file;
    for (std::size_t n : {2, 1}) {
        if (end.size() > n && oneLineBreak(end.substr(end.size() - n)) == n) {
            end.remove_suffix(n);
            break;
        }
    }
    if (end.size() >= 2 && end.back() == quote)
        return std::basic_string<C>(end.substr(1, end.size() - 2));
    return whole(file);
}

std::u16string fromUtf16(std::string_view bytes, bool bigEndian)
{
    std::u16string text;
    text.reserve(bytes.size() / 2 + 1);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        text += static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    if (bytes.size() % 2 != 0)
        text += cp932::kReplacement;
    return text;
}

std::u16string decodeFile(std::string_view bytes)
{
    if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
        const std::u16string text = fromUtf16(bytes.substr(2), bytes[0] == '\xFE');
        return memoPart(std::u16string_view(text));
    }
    // Windows Notepad puts the mark in front of a UTF-8 file.
    const bool markedFile = bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark;
    if (markedFile)
        bytes.remove_prefix(kUtf8Mark.size());
    std::string_view body;
    const std::string part = memoPart(bytes);
    body = part;
    const bool markedBody = body.substr(0, kUtf8Mark.size()) == kUtf8Mark;
    if (markedBody)
        body.remove_prefix(kUtf8Mark.size());
    if (markedFile || markedBody || Utf8::looksLikeUtf8(body))
        return Utf8::decode(body);
    return platform::fromCodePage932(body);
}

} // namespace

std::string MemoRecord::encode(std::u16string_view memo)
{
    std::string body;
    // Code page 932 that would read as UTF-8 is written as UTF-8 outright.
    if (auto bytes = exactCodePage932(memo); bytes && !Utf8::looksLikeUtf8(*bytes)) {
        body = std::move(*bytes);
    } else {
        body = kUtf8Mark;
        Utf8::encode(memo, body);
    }
    // One pass over the bytes doubles the quotes and writes each line break
    // as CR LF. Neither a code-page-932 nor a UTF-8 multibyte character holds
    // 0x22, CR or LF, so this never splits a character.
    std::string record;
    record.reserve(body.size() + body.size() / 16 + 4);
    record += kQuote;
    const char *at = body.data();
    const char *const end = at + body.size();
    while (at < end) {
        const char *run = at;
        while (at < end && *at != kQuote && *at != '\r' && *at != '\n')
            ++at;
        record.append(run, at);
        if (at == end)
            break;
        if (*at == kQuote) {
            record += kQuote;
            record += kQuote;
        } else {
            record += kLineEnd;
            if (*at == '\r' && at + 1 < end && at[1] == '\n')
                ++at;
        }
        ++at;
    }
    record += kQuote;
    record += kLineEnd;
    return record;
}

std::u16string MemoRecord::decode(std::string_view bytes)
{
    std::u16string memo = decodeFile(bytes);
    toMemoBreaks(memo);
    return memo;
}

MemoRecord::Reading MemoRecord::read(std::string_view bytes)
{
    Reading reading{decode(bytes), true};
    reading.exact = bytes.empty() || encode(reading.memo) == bytes;
    return reading;
}

} // namespace kobunote
