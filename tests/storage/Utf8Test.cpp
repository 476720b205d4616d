/*
 * Checks decoding of UTF-8 to UTF-16 and encoding back against literal values, with malformed
 * input in either direction expected to come out as U+FFFD.
 */
#include "Utf8.h"

#include <gtest/gtest.h>

using kobunote::Utf8;

namespace {

struct Row {
    const char *name;
    std::string bytes;
    std::u16string text;
};

void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

class Utf8Decoding : public ::testing::TestWithParam<Row> {};

TEST_P(Utf8Decoding, ReplacesEachMaximalInvalidSubsequenceOnce)
{
    EXPECT_EQ(Utf8::decode(GetParam().bytes), GetParam().text);
}

// A cut-off but so far valid prefix counts as one error: E3 81 before z gives one U+FFFD and z
// survives. After E0 the byte 80 is already not allowed, so E0 80 AF gives three.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8Decoding,
    ::testing::Values(Row{"Ascii", "abc", u"abc"},
                      Row{"AllLengths", "\xc3\xa9\xe3\x81\x82\xf0\x9f\x98\x80", u"éあ😀"},
                      Row{"TruncatedThreeByte", "\xe3\x81z", u"\uFFFDz"},
                      Row{"TruncatedAtEnd", "a\xf0\x9f\x98", u"a\uFFFD"},
                      Row{"Overlong", "\xc0\xaf", u"\uFFFD\uFFFD"},
                      Row{"OverlongThreeByte", "\xe0\x80\xaf", u"\uFFFD\uFFFD\uFFFD"},
                      Row{"EncodedSurrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      Row{"PastLastCodePoint", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      Row{"LoneContinuation", "\x80" "a", u"\uFFFDa"},
                      Row{"Ff", "\xff", u"\uFFFD"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Utf8Encoding, WritesLoneSurrogatesAsReplacement)
{
    // The b keeps D83D and DE00 apart; side by side they are the pair for the emoji encoded below.
    const std::u16string lone{u'a', char16_t(0xD83D), u'b', char16_t(0xDE00)};
    EXPECT_EQ(Utf8::encode(lone), "a\xef\xbf\xbd" "b\xef\xbf\xbd");
    EXPECT_EQ(Utf8::encode(u"😀"), "\xf0\x9f\x98\x80");
}

} // namespace
