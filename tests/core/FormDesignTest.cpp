// Twips become pixels one way for every window: to the nearest pixel at the
// screen's dpi.

#include "FormDesign.h"

#include <gtest/gtest.h>

using namespace kobunote::design;

namespace {

struct Row {
    int twips;
    int dpi;
    int pixels;
};

class PixelsTest : public testing::TestWithParam<Row> {};

} // namespace

TEST_P(PixelsTest, RoundToTheNearestPixelHalvesUp)
{
    const Row &row = GetParam();
    EXPECT_EQ(pixels(row.twips, row.dpi), row.pixels);
    // Negative offsets round as Windows' MulDiv does: the mirror image.
    EXPECT_EQ(pixels(-row.twips, row.dpi), -row.pixels);
}

// 15 twips to a pixel at 96 dpi, 12 at 120, 10 at 144, 7.5 at 192.
INSTANTIATE_TEST_SUITE_P(Dpis, PixelsTest,
                         testing::Values(Row{0, 96, 0}, Row{7, 96, 0}, Row{8, 96, 1}, Row{15, 96, 1}, Row{22, 96, 1},
                                         Row{23, 96, 2}, Row{5, 120, 0}, Row{6, 120, 1}, Row{18, 120, 2},
                                         Row{4, 144, 0}, Row{5, 144, 1}, Row{15, 144, 2}, Row{3, 192, 0},
                                         Row{4, 192, 1}, Row{11, 192, 1}, Row{12, 192, 2}, Row{4695, 192, 626}));

TEST(DesignClientArea, ScalesTheDesignTwipsToTheNearestPixel)
{
    EXPECT_EQ(pixels(kClientAreaTwips), (Rect{178, 414, 313, 250}));
    EXPECT_EQ(pixels(kClientAreaTwips, 96), (Rect{178, 414, 313, 250}));
    EXPECT_EQ(pixels(kClientAreaTwips, 120), (Rect{223, 518, 391, 313}));
    EXPECT_EQ(pixels(kClientAreaTwips, 144), (Rect{267, 621, 470, 375}));
    EXPECT_EQ(pixels(kClientAreaTwips, 192), (Rect{356, 828, 626, 500}));
}

namespace {

struct ClickAreas {
    int dpi;
    Rect hozon;
    Rect kobu;
    Rect owaru;
};

class StripClickAreas : public testing::TestWithParam<ClickAreas> {};

} // namespace

// Where the windows lay the click areas over the strip, and so where the
// strip drawn for each DPI has its buttons: left, top, width and height each
// rounded on its own, so that the two buttons, equal in twips, are equal in
// pixels at every DPI and are drawn alike.
TEST_P(StripClickAreas, LieWhereTheStripForTheDpiHasItsButtons)
{
    const ClickAreas &row = GetParam();
    EXPECT_EQ(pixels(kHozonTwips, row.dpi), row.hozon);
    EXPECT_EQ(pixels(kKobuTwips, row.dpi), row.kobu);
    EXPECT_EQ(pixels(kOwaruTwips, row.dpi), row.owaru);
}

INSTANTIATE_TEST_SUITE_P(
    StripDpis, StripClickAreas,
    testing::Values(ClickAreas{96, {16, 8, 73, 33}, {112, 0, 73, 49}, {208, 8, 73, 33}},
                    ClickAreas{120, {20, 10, 91, 41}, {140, 0, 91, 61}, {260, 10, 91, 41}},
                    ClickAreas{144, {24, 12, 110, 50}, {168, 0, 110, 74}, {312, 12, 110, 50}},
                    ClickAreas{192, {32, 16, 146, 66}, {224, 0, 146, 98}, {416, 16, 146, 66}}));

TEST(StripDpi, TheOneDrawnElseTheNextLargerElseTheLargest)
{
    for (int drawn : kStripDpis)
        EXPECT_EQ(stripDpi(drawn), drawn);
    EXPECT_EQ(stripDpi(72), 96);
    EXPECT_EQ(stripDpi(97), 120);
    EXPECT_EQ(stripDpi(168), 192); // 175 %
    EXPECT_EQ(stripDpi(288), 192); // 300 %
}
