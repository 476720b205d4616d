#include "ErrorReport.h"

#include "MemoError.h"
#include "Messages.h"
#include "Utf8.h"

#include <type_traits>

namespace kobunote {

std::u16string displayPath(const std::filesystem::path &path)
{
    const auto &native = path.native();
    if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t> && sizeof(wchar_t) == 2)
        return std::u16string(native.begin(), native.end());
    else
        return Utf8::decode(native);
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
