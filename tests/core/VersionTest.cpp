// The version as the program shows it is made from the project's numbers.

#include "FormDesign.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string digits(int value, std::size_t width)
{
    std::u16string text;
    for (const char c : std::to_string(value))
        text += char16_t(c);
    return std::u16string(width > text.size() ? width - text.size() : 0, u'0') + text;
}

TEST(VersionTest, TextIsMajorTwoDigitMinorFourDigitBuild)
{
    using namespace kobunote::version;
    EXPECT_EQ(kText, digits(kMajor, 1) + u"." + digits(kMinor, 2) + u"." + digits(kTweak, 4));
}

TEST(VersionTest, NoticeNamesTheProgramAndItsVersion)
{
    using namespace kobunote;
    EXPECT_EQ(design::kNoticeText, std::u16string(design::kCaption) + u" Ver " + std::u16string(version::kText));
}

} // namespace
