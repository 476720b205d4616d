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

// Major, two-digit minor, four-digit build: 1.00.0001.
std::u16string versionFromTheNumbers()
{
    using namespace kobunote::version;
    return digits(kMajor, 1) + u"." + digits(kMinor, 2) + u"." + digits(kTweak, 4);
}

TEST(VersionTest, TextIsMajorTwoDigitMinorFourDigitBuild)
{
    EXPECT_EQ(kobunote::version::kText, versionFromTheNumbers());
}

TEST(VersionTest, NoticeNamesTheProgramAndItsVersion)
{
    using namespace kobunote;
    // The name as the window's title bar shows it.
    EXPECT_EQ(design::kCaption, u"こぶのーと");
    EXPECT_EQ(design::kNoticeText, u"こぶのーと Ver " + versionFromTheNumbers());
}

} // namespace
