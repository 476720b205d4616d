#include "ErrorReport.h"

#include "MemoError.h"
#include "Messages.h"
#include "Utf8.h"


namespace kobunote {

namespace {
// Windows names are UTF-16 already, though they may hold a lone surrogate;
// other systems' are bytes, taken as UTF-8. Either way what is not text shows
// as U+FFFD.
[[maybe_unused]] std::u16string fromNative(const std::wstring &name)
{
    return Utf8::decode(Utf8::encode(std::u16string(name.begin(), name.end())));
}
[[maybe_unused]] std::u16string fromNative(const std::string &name) { return Utf8::decode(name); }
} // namespace

std::u16string displayPath(const std::filesystem::path &path)
{
    return fromNative(path.native());
}

ErrorReport ErrorReport::from(std::u16string_view headline, const std::exception &error)
{
    ErrorReport report{std::u16string(headline), {}, {}, {}};
    if (const auto *memoError = dynamic_cast<const MemoError *>(&error)) {
        report.path = displayPath(memoError->path());
        report.step = messages::stepInWords(memoError->step());
        report.reason = Utf8::decode(memoError->reason());
    } else {
        // No memory for a huge memo, say.
        report.reason = Utf8::decode(error.what());
    }
    return report;
}

std::u16string ErrorReport::text() const
{
    std::u16string text = headline;
    text += u"\n";
    for (const std::u16string *line : {&path, &step, &reason}) {
        if (!line->empty()) {
            text += u"\n";
            text += *line;
        }
    }
    return text;
}

} // namespace kobunote
