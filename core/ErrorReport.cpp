/*
 * Turns an exception into text fit for a message box or a log line. ErrorReport::from splits it
 * into path, step and reason, each passed through visibleText or taken from fixed messages, and
 * text and details join whichever parts are not empty.
 */
#include "ErrorReport.h"

#include "MemoError.h"
#include "Messages.h"
#include "Utf8.h"

namespace kobunote {

std::u16string visibleText(std::u16string_view text)
{
    std::u16string visible;
    visible.reserve(text.size());
    for (const char16_t c : text) {
        // A tab, 0x09, becomes U+2409. One unit replaces one unit, so the length stays the same.
        if (c < 0x20)
            visible += char16_t(0x2400 + c); // the Control Pictures block
        else if (c == 0x7f)
            visible += u'\u2421';
        else if (c == 0x85 || c == 0x2028 || c == 0x2029)
            visible += u'\u2424';
        else
            visible += c;
    }
    return visible;
}

std::u16string displayPath(const std::filesystem::path &path)
{
    return visibleText(Utf8::decode(MemoError::pathText(path)));
}

ErrorReport ErrorReport::from(std::u16string_view headline, const std::exception &error)
{
    ErrorReport report{std::u16string(headline), {}, {}, {}};
    // Only a MemoError knows its path and step; for other exceptions both stay empty and details
    // leaves them out.
    if (const auto *memoError = dynamic_cast<const MemoError *>(&error)) {
        report.path = displayPath(memoError->path());
        report.step = messages::stepInWords(memoError->step());
        report.reason = visibleText(Utf8::decode(memoError->reason()));
    } else {
        // No memory for a huge memo, say.
        report.reason = visibleText(Utf8::decode(error.what()));
    }
    return report;
}

std::u16string ErrorReport::text() const
{
    // details begins with a line break of its own, so a blank line follows the headline.
    return headline + u"\n" + details();
}

std::u16string ErrorReport::details(std::u16string_view linePrefix) const
{
    std::u16string lines;
    for (const std::u16string *line : {&path, &step, &reason}) {
        if (!line->empty()) {
            lines += u"\n";
            lines += linePrefix;
            lines += *line;
        }
    }
    return lines;
}

} // namespace kobunote
