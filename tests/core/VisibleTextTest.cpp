// Text from outside (a folder's name, a system's reason) is shown with its
// control characters as pictures: it can neither break the line it is on
// nor pass for another.

#include "ErrorReport.h"
#include "MemoError.h"
#include "Messages.h"

#include <gtest/gtest.h>

using namespace kobunote;

namespace {

struct VisibleRow {
    const char *name;
    std::u16string text;
    std::u16string shown;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of its raw bytes, so it has to stay in the row's namespace.
void PrintTo(const VisibleRow &row, std::ostream *os) { *os << row.name; }

class VisibleText : public ::testing::TestWithParam<VisibleRow> {};

TEST_P(VisibleText, ShowsControlCharactersAsPictures)
{
    EXPECT_EQ(visibleText(GetParam().text), GetParam().shown);
}

// The expected picture is U+2400 plus the control code: line feed 0x0A gives U+240A. Delete, 0x7F,
// lies outside that run and has U+2421, and the three Unicode line breaks share U+2424. The Nul
// row passes its length, 3, because a string built from the bare literal would end at the zero,
// after "a".
INSTANTIATE_TEST_SUITE_P(
    Characters, VisibleText,
    ::testing::Values(VisibleRow{"PlainText", u"メモ/kobunote.mem", u"メモ/kobunote.mem"},
                      VisibleRow{"LineFeed", u"a\nb", u"a\u240ab"},
                      VisibleRow{"CarriageReturnAndTab", u"a\r\tb", u"a\u240d\u2409b"},
                      VisibleRow{"EscapeAndDelete", u"\x1b[31m\x7f", u"\u241b[31m\u2421"},
                      VisibleRow{"OtherLineBreaks", u"a\u0085b\u2028c\u2029d", u"a\u2424b\u2424c\u2424d"},
                      VisibleRow{"Nul", std::u16string(u"a\0b", 3), u"a\u2400b"}),
    [](const ::testing::TestParamInfo<VisibleRow> &info) { return std::string(info.param.name); });

TEST(VisibleTextTest, APathInAnErrorBoxKeepsToItsLine)
{
#ifdef _WIN32
    const std::filesystem::path folder(L"memo\nfolder");
#else
    const std::filesystem::path folder("memo\nfolder");
#endif
    // Both outside texts carry a line feed: the folder in the middle of the path, and the system's
    // reason.
    const MemoError error(MemoError::Operation::Write, FileStep::Open, folder / "kobunote.mem",
                          std::make_error_code(std::errc::permission_denied), "denied\nreally");
    const ErrorReport report = ErrorReport::from(messages::kNotSaved, error);
    EXPECT_NE(report.path.find(u"memo\u240afolder"), std::u16string::npos);
    // Finding the picture above does not rule out a raw line feed left elsewhere in the path.
    EXPECT_EQ(report.path.find(u'\n'), std::u16string::npos);
    EXPECT_EQ(report.reason, u"denied\u240areally");
    EXPECT_EQ(displayPath(folder), u"memo\u240afolder");
}

} // namespace
