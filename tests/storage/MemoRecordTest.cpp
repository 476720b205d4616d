// The memo text and the exact bytes of its record, both ways.

#include "CodePage932.h"
#include "MemoRecord.h"

#include <gtest/gtest.h>

#include <string>

using kobunote::MemoRecord;

namespace {

struct RoundTrip {
    const char *name;
    std::u16string memo;
    std::string bytes;
};

void PrintTo(const RoundTrip &row, std::ostream *os) { *os << row.name; }

class MemoRecordRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(MemoRecordRoundTrip, WritesExactBytesAndReadsTheSameTextBack)
{
    const RoundTrip &row = GetParam();
    EXPECT_EQ(MemoRecord::encode(row.memo), row.bytes);
    EXPECT_EQ(MemoRecord::decode(row.bytes), row.memo);
}

const std::string utf8Mark = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Records, MemoRecordRoundTrip,
    ::testing::Values(
        RoundTrip{"TwoLines", u"abc\ndef", "\"abc\r\ndef\"\r\n"},
        RoundTrip{"Empty", u"", "\"\"\r\n"},
        RoundTrip{"CommasAndSpaces", u"  a, b ,c  ", "\"  a, b ,c  \"\r\n"},
        RoundTrip{"TrailingLineBreak", u"memo\n", "\"memo\r\n\"\r\n"},
        RoundTrip{"OnlyLineBreaks", u"\n\n", "\"\r\n\r\n\"\r\n"},
        RoundTrip{"Japanese", u"こぶのーと、ほぞん。", "\"\x82\xb1\x82\xd4\x82\xcc\x81\x5b\x82\xc6\x81\x41\x82\xd9\x82\xbc\x82\xf1\x81\x42\"\r\n"},
        RoundTrip{"HalfWidthKana", u"ｺﾌﾞ", "\"\xba\xcc\xde\"\r\n"},
        RoundTrip{"Hiragana", u"あ", "\"\x82\xa0\"\r\n"},
        RoundTrip{"CircledOne", u"①", "\"\x87\x40\"\r\n"},
        RoundTrip{"FullWidthBackslash", u"＼", "\"\x81\x5f\"\r\n"},
        RoundTrip{"FullWidthTilde", u"～", "\"\x81\x60\"\r\n"},
        RoundTrip{"Backslash", u"\\", "\"\\\"\r\n"},
        RoundTrip{"Tilde", u"~", "\"~\"\r\n"},
        RoundTrip{"SmallRomanOne", u"ⅰ", "\"\xfa\x40\"\r\n"},
        RoundTrip{"FullWidthBrokenBar", u"￤", "\"\xfa\x55\"\r\n"},
        RoundTrip{"IbmKanji", u"纊", "\"\xfa\x5c\"\r\n"},
        RoundTrip{"NotSign", u"￢", "\"\x81\xca\"\r\n"},
        RoundTrip{"WindowsSingleBytes", u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3", "\"\x80\xa0\xfd\xfe\xff\"\r\n"},
        RoundTrip{"UserDefinedArea", u"\uE000", "\"\xf0\x40\"\r\n"},
        RoundTrip{"QuoteAlone", u"\"", "\"\"\"\"\r\n"},
        RoundTrip{"QuoteDoubled", u"\"\"", "\"\"\"\"\"\"\r\n"},
        RoundTrip{"QuoteAtStart", u"\"abc", "\"\"\"abc\"\r\n"},
        RoundTrip{"QuoteAtEnd", u"abc\"", "\"abc\"\"\"\r\n"},
        RoundTrip{"QuoteAfterKanji", u"表\"", "\"\x95\x5c\"\"\"\r\n"},
        RoundTrip{"Emoji", u"memo 😀", "\"" + utf8Mark + "memo \xf0\x9f\x98\x80\"\r\n"},
        RoundTrip{"YenSign", u"¥100", "\"" + utf8Mark + "\xc2\xa5" "100\"\r\n"},
        RoundTrip{"EmDash", u"—", "\"" + utf8Mark + "\xe2\x80\x94\"\r\n"},
        RoundTrip{"WaveDash", u"〜", "\"" + utf8Mark + "\xe3\x80\x9c\"\r\n"},
        RoundTrip{"Accent", u"café", "\"" + utf8Mark + "caf\xc3\xa9\"\r\n"},
        RoundTrip{"Utf8WithQuotes", u"\"é\"", "\"" + utf8Mark + "\"\"\xc3\xa9\"\"\"\r\n"},
        RoundTrip{"Utf8KeepsJapanese", u"あé", "\"" + utf8Mark + "\xe3\x81\x82\xc3\xa9\"\r\n"},
        // In code page 932 these would be E3 81 A1, which is UTF-8 for ち.
        RoundTrip{"CodePageBytesThatFormUtf8", u"縺｡", "\"" + utf8Mark + "\xe7\xb8\xba\xef\xbd\xa1\"\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

struct Reading {
    const char *name;
    std::string bytes;
    std::u16string memo;
};

void PrintTo(const Reading &row, std::ostream *os) { *os << row.name; }

class MemoRecordReading : public ::testing::TestWithParam<Reading> {};

TEST_P(MemoRecordReading, YieldsTheMemo)
{
    EXPECT_EQ(MemoRecord::decode(GetParam().bytes), GetParam().memo);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MemoRecordReading,
    ::testing::Values(
        Reading{"EmptyFile", "", u""},
        // More than a line break after the field, and no quote at the end:
        // all of it is the memo, or saving would cut it short.
        Reading{"TextAfterTheField", "\"abc\",\"def\"\r\nmore\r\n", u"\"abc\",\"def\"\nmore"},
        Reading{"NoLineEndAfterTheField", "\"abc\"", u"abc"},
        Reading{"UnclosedField", "\"abc\r\ndef", u"abc\ndef"},
        Reading{"UnclosedFieldKeepsItsLineEnd", "\"abc\r\n", u"abc\n"},
        Reading{"LoneQuote", "\"", u""},
        Reading{"UnquotedFile", "abc,def\r\n", u"abc,def"},
        Reading{"UnquotedDropsOneLineEnd", "abc\r\n\r\n", u"abc\n"},
        Reading{"UnquotedNumberStaysText", "0012.50\r\n", u"0012.50"},
        Reading{"UnquotedKeywordStaysText", "#TRUE#", u"#TRUE#"},
        Reading{"UnquotedKeepsQuotesInside", "a\"\"b", u"a\"\"b"},
        Reading{"UnquotedJapanese", "\x82\xa0\r\n", u"あ"},
        Reading{"NecSelectedRowReadsAsIbmTwin", "\"\xed\x40\xee\xef\xee\xfa\"\r\n", u"纊ⅰ￤"},
        Reading{"NecRowReadsAsNecSpecial", "\"\x87\x90\x81\xe0\"\r\n", u"≒≒"},
        Reading{"UnassignedPair", "\"a\x85\x40z\"\r\n", u"a\uFFFDz"},
        Reading{"LeadByteBeforeQuote", "\"\x82\"\"x\"\r\n", u"\uFFFD\"x"},
        Reading{"LeadByteAtEnd", "\"ab\x82\"\r\n", u"ab\uFFFD"},
        Reading{"InvalidUtf8", "\"\xEF\xBB\xBF" "a\xff\xe3\x81z\"\r\n", u"a\uFFFD\uFFFDz"},
        Reading{"Utf8MarkWithoutQuotes", "\xEF\xBB\xBF\xc3\xa9\r\n", u"é"}),
    [](const auto &info) { return std::string(info.param.name); });

// Files that kobunote did not write, or not in its own form: what is read,
// and whether saving it unchanged would give back the same bytes (when not,
// the first save keeps the old file).
struct Foreign {
    const char *name;
    std::string bytes;
    std::u16string memo;
    bool exact;
};

void PrintTo(const Foreign &row, std::ostream *os) { *os << row.name; }

class MemoRecordForeign : public ::testing::TestWithParam<Foreign> {};

TEST_P(MemoRecordForeign, ReadsTheMemoAndTellsWhetherItIsExact)
{
    const MemoRecord::Reading reading = MemoRecord::read(GetParam().bytes);
    EXPECT_EQ(reading.memo, GetParam().memo);
    EXPECT_EQ(reading.exact, GetParam().exact);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MemoRecordForeign,
    ::testing::Values(
        Foreign{"OwnForm", "\"abc\r\ndef\"\r\n", u"abc\ndef", true},
        Foreign{"OwnFormJapanese", "\"\x82\xb1\x82\xd4\"\r\n", u"こぶ", true},
        Foreign{"OwnFormDoubledQuotes", "\"a\"\"b\"\r\n", u"a\"b", true},
        Foreign{"OwnFormUtf8", "\"" + utf8Mark + "caf\xc3\xa9\"\r\n", u"café", true},
        Foreign{"EmptyFileHasNothingToLose", "", u"", true},
        // A Linux editor's file: UTF-8, no mark, one LF at the end.
        Foreign{"Utf8WithoutMark", "\xe3\x83\xa1\xe3\x83\xa2\n\xe3\x81\x82\n", u"メモ\nあ", false},
        Foreign{"Utf8WithoutMarkQuoted", "\"\xe3\x81\x93\xe3\x81\xb6\"\r\n", u"こぶ", false},
        Foreign{"Utf8FourBytesOnly", "\xf0\x9f\x98\x80", u"😀", false},
        // Two-byte UTF-8 alone is no proof: ﾃｽ is C3 BD.
        Foreign{"HalfWidthPairStaysCodePage", "\"\xc3\xbd\"\r\n", u"ﾃｽ", true},
        Foreign{"HalfWidthPairsStayCodePage", "\"\xc3\xbd\xc4\xb8\xde\xc3\xa9\"\r\n", u"ﾃｽﾄｸﾞﾃｩ", true},
        // Valid UTF-8 for a while (E3 81 A1 is ち), then not: code page 932.
        Foreign{"BrokenUtf8StaysCodePage", "\"\xe3\x81\xa1\x82\xa0\"\r\n", u"縺｡あ", true},
        Foreign{"Utf16LittleEndian", std::string("\xff\xfe\xe1\x30\xe2\x30\r\0\n\0", 10), u"メモ", false},
        Foreign{"Utf16BigEndian", std::string("\xfe\xff\x30\xe1\x30\xe2", 6), u"メモ", false},
        Foreign{"Utf16Record", std::string("\xff\xfe\"\0a\0\"\0\"\0b\0\"\0\r\0\n\0", 18), u"a\"b", false},
        Foreign{"Utf16OddByte", std::string("\xff\xfe" "a\0b", 5), u"a\uFFFD", false},
        // Windows Notepad's UTF-8: the mark before the opening quote.
        Foreign{"MarkBeforeTheQuote", utf8Mark + "\"\xe3\x83\xa1\xe3\x83\xa2\"\r\n", u"メモ", false},
        // Old records did not double a memo's quotes.
        Foreign{"UndoubledQuotes", "\"say \"hi\" now\"\r\n", u"say \"hi\" now", false},
        Foreign{"UndoubledQuotesNoLineEnd", "\"a\"b\"", u"a\"b", false},
        Foreign{"UndoubledQuoteAtStart", "\"\"a\"\r\n", u"\"a", false},
        Foreign{"TextAfterTheRecord", "\"title\"\r\nline two\r\n", u"\"title\"\nline two", false},
        Foreign{"TwoLineBreaksAfterTheRecord", "\"abc\"\r\n\r\n", u"\"abc\"\n", false},
        Foreign{"OneLoneLfAfterTheRecord", "\"abc\"\n", u"abc", false},
        Foreign{"LoneLineFeeds", "\"a\nb\"\r\n", u"a\nb", false},
        Foreign{"NoQuotes", "abc\r\n", u"abc", false},
        Foreign{"NoClosingQuote", "\"abc", u"abc", false},
        Foreign{"InvalidBytes", "\"a\x85\x40z\"\r\n", u"a\uFFFDz", false},
        Foreign{"NecSelectedRowIsWrittenElsewhere", "\"\xed\x40\"\r\n", u"纊", false}),
    [](const auto &info) { return std::string(info.param.name); });

// Every line break reads as one LF, wherever it stands; every one is written
// as CR LF.
struct LineBreaks {
    const char *name;
    std::string bytes;
    std::u16string memo;
    std::string written;
};

void PrintTo(const LineBreaks &row, std::ostream *os) { *os << row.name; }

class MemoRecordLineBreaks : public ::testing::TestWithParam<LineBreaks> {};

TEST_P(MemoRecordLineBreaks, ReadAsOneLineFeedAndWrittenAsCrLf)
{
    const LineBreaks &row = GetParam();
    EXPECT_EQ(MemoRecord::decode(row.bytes), row.memo);
    EXPECT_EQ(MemoRecord::encode(row.memo), row.written);
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, MemoRecordLineBreaks,
    ::testing::Values(
        LineBreaks{"CrLf", "\"a\r\nb\"\r\n", u"a\nb", "\"a\r\nb\"\r\n"},
        LineBreaks{"LoneCr", "\"a\rb\"\r\n", u"a\nb", "\"a\r\nb\"\r\n"},
        LineBreaks{"LoneLf", "\"a\nb\"\r\n", u"a\nb", "\"a\r\nb\"\r\n"},
        LineBreaks{"LfCrIsTwoBreaks", "\"a\n\rb\"\r\n", u"a\n\nb", "\"a\r\n\r\nb\"\r\n"},
        LineBreaks{"Mixed", "\"1\r\n2\r3\n4\r\r\n5\"\r\n", u"1\n2\n3\n4\n\n5",
                   "\"1\r\n2\r\n3\r\n4\r\n\r\n5\"\r\n"},
        LineBreaks{"AtStartAndEnd", "\"\r\nmid\r\n\"\r\n", u"\nmid\n", "\"\r\nmid\r\n\"\r\n"},
        LineBreaks{"LoneCrAtEnd", "\"end\r\"\r\n", u"end\n", "\"end\r\n\"\r\n"},
        LineBreaks{"InUtf8Form", "\"\xEF\xBB\xBF\xc3\xa9\ra\"\r\n", u"é\na", "\"\xEF\xBB\xBF\xc3\xa9\r\na\"\r\n"},
        LineBreaks{"Unquoted", "a\rb\nc\r\n", u"a\nb\nc", "\"a\r\nb\r\nc\"\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MemoRecordLineBreaks, ACrLfHandedInIsOneBreak)
{
    // Some edit controls hold CR LF; a stray CR alone is a break too.
    EXPECT_EQ(MemoRecord::encode(u"a\r\nb\rc"), "\"a\r\nb\r\nc\"\r\n");
}

// Every character of the two-byte rows that Windows writes back as itself must
// survive a save and a start, and none may be taken for the record's quote.
TEST(MemoRecordCodePage, EveryRoundTrippingPairKeepsItsBytes)
{
    int pairs = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            const std::string body{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string memo = MemoRecord::decode("\"" + body + "\"\r\n");
            if (memo == u"\uFFFD")
                continue;
            const std::string again = MemoRecord::encode(memo);
            // NEC-selected and NEC rows have twins that Windows writes in
            // their other place; the text must still come back the same.
            EXPECT_EQ(MemoRecord::decode(again), memo) << std::hex << lead << ' ' << trail;
            EXPECT_EQ(again.substr(0, 1), "\"");
            EXPECT_NE(again.substr(1, 3), utf8Mark) << std::hex << lead << ' ' << trail;
            ++pairs;
        }
    }
    // JIS X 0208 (6,879), NEC row 13 (83), NEC-selected IBM rows (374), IBM
    // rows (388) and the user-defined rows F0-F9 (1,880).
    EXPECT_EQ(pairs, 6879 + 83 + 374 + 388 + 1880);
}

} // namespace

namespace {

// The encoder skips its read-back check for texts made only of these
// characters; that is sound only while every one of them reads back as
// itself whenever the code page has it.
TEST(MemoRecordCodePage, CharactersThatNeedNoCheckReadBackAsThemselves)
{
    int checked = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
        const char16_t unit = static_cast<char16_t>(c);
        // A CR is a line break, which has a table of its own.
        if (!kobunote::cp932::convertsBackExactly(unit) || unit == u'\r')
            continue;
        const std::u16string text(1, unit);
        const std::string record = MemoRecord::encode(text);
        if (record.substr(1, 3) == utf8Mark)
            continue; // not in the code page: written as UTF-8 anyway
        EXPECT_EQ(MemoRecord::decode(record), text) << std::hex << std::uint32_t(c);
        ++checked;
    }
    EXPECT_GT(checked, 6000);
}

} // namespace
