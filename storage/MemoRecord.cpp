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

std::u16string toFileBreaks(std::u16string_view memo)
{
    std::u16string text;
    text.reserve(memo.size() + static_cast<std::size_t>(std::count(memo.begin(), memo.end(), u'\n')));
    std::size_t start = 0;
    for (std::size_t i = 0; i < memo.size(); ++i) {
        const char16_t c = memo[i];
        if (c != u'\n' && c != u'\r')
            continue;
        text.append(memo.substr(start, i - start));
        text += u"\r\n";
        if (c == u'\r' && i + 1 < memo.size() && memo[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    text.append(memo.substr(start));
    return text;
}

std::u16string decodeBody(std::string_view body)
{
    std::u16string text = body.substr(0, kUtf8Mark.size()) == kUtf8Mark ? Utf8::decode(body.substr(kUtf8Mark.size()))
                                                                        : platform::fromCodePage932(body);
    toMemoBreaks(text);
    return text;
}

} // namespace

std::string MemoRecord::encode(std::u16string_view text)
{
    const std::u16string memo = toFileBreaks(text);
    std::string record(1, kQuote);
    if (auto bytes = exactCodePage932(memo)) {
        record += *bytes;
    } else {
        record += kUtf8Mark;
        Utf8::encode(memo, record);
    }
    // Neither a code-page-932 nor a UTF-8 multibyte character holds 0x22, so
    // doubling at the byte level never splits a character.
    if (record.find(kQuote, 1) != std::string::npos) {
        std::string doubled;
        doubled.reserve(record.size() + std::count(record.begin(), record.end(), kQuote) + 3);
        std::string_view rest = record;
        doubled += kQuote;
        rest.remove_prefix(1);
        for (std::size_t quote; (quote = rest.find(kQuote)) != std::string_view::npos;) {
            doubled.append(rest.substr(0, quote + 1));
            doubled += kQuote;
            rest.remove_prefix(quote + 1);
        }
        doubled.append(rest);
        record = std::move(doubled);
    }
    record += kQuote;
    record += kLineEnd;
    return record;
}

std::u16string MemoRecord::decode(std::string_view bytes)
{
    if (bytes.empty())
        return {};

    if (bytes.front() != kQuote) {
        // Written by hand or by another program: the whole file is the memo.
        if (bytes.size() >= kLineEnd.size() && bytes.substr(bytes.size() - kLineEnd.size()) == kLineEnd)
            bytes.remove_suffix(kLineEnd.size());
        return decodeBody(bytes);
    }

    std::string body;
    body.reserve(bytes.size());
    std::size_t at = 1;
    while (at < bytes.size()) {
        const std::size_t quote = bytes.find(kQuote, at);
        if (quote == std::string_view::npos) {
            // No closing quote: the field runs to the end of the file.
            body.append(bytes.substr(at));
            break;
        }
        body.append(bytes.substr(at, quote - at));
        if (quote + 1 < bytes.size() && bytes[quote + 1] == kQuote) {
            body += kQuote;
            at = quote + 2;
        } else {
            break; // whatever follows the field is not part of the memo
        }
    }
    return decodeBody(body);
}

} // namespace kobunote
