// Where the window opens: at its design place when it fits on the screen's
// available area, moved just enough when it does not, at any scale.

#include "WindowPlacement.h"

#include <gtest/gtest.h>

using namespace kobunote::placement;
using kobunote::design::Rect;

namespace {

struct Row {
    const char *name;
    // The screen in its own pixels: where it starts on the desktop, its size,
    // and what panels take from each side.
    Rect screen;
    Margins panels;
    int dpi;
    Margins frame;
    // Where the client area goes, in the screen's pixels.
    int clientLeft;
    int clientTop;
};

void PrintTo(const Row &row, std::ostream *out) { *out << row.name; }

// A Windows-like fixed single border: 27 pixels of title bar and border
// together at 96 dpi, as the design's outer height has.
constexpr Margins kFrame96{4, 23, 4, 4};
constexpr Margins kFrame144{6, 35, 6, 6};
constexpr Margins kFrame192{8, 46, 8, 8};
constexpr Margins kNoPanels{0, 0, 0, 0};
constexpr Margins kTaskBar{0, 0, 0, 40};

// At 96 dpi the window is 321 x 277 with its frame, its client area at
// 178, 414; the frame's outer bottom edge is at 668.
const Row kRows[] = {
    {"FullHdFits", {0, 0, 1920, 1080}, kTaskBar, 96, kFrame96, 178, 414},
    {"ExactlyFits", {0, 0, 1024, 668}, kNoPanels, 96, kFrame96, 178, 414},
    {"OnePixelShort", {0, 0, 1024, 667}, kNoPanels, 96, kFrame96, 178, 413},
    {"Vga", {0, 0, 640, 480}, kNoPanels, 96, kFrame96, 178, 226},
    {"VgaWithTaskBar", {0, 0, 640, 480}, {0, 0, 0, 30}, 96, kFrame96, 178, 196},
    {"VgaWithPanelsTopAndLeft", {0, 0, 640, 480}, {200, 24, 0, 0}, 96, kFrame96, 204, 226},
    {"FrameNotKnownYet", {0, 0, 640, 480}, kNoPanels, 96, {0, 0, 0, 0}, 178, 230},
    {"Scale150On800x600", {0, 0, 800, 600}, kNoPanels, 144, kFrame144, 267, 219},
    {"Scale150OnFullHd", {0, 0, 1920, 1080}, kTaskBar, 144, kFrame144, 267, 621},
    // 626 x 500 of client area, 642 x 554 with the frame.
    {"Scale200On1024x768", {0, 0, 1024, 768}, kNoPanels, 192, kFrame192, 356, 260},
    {"Scale200On1280x800", {0, 0, 1280, 800}, kNoPanels, 192, kFrame192, 356, 292},
    {"Scale200On4k", {0, 0, 3840, 2160}, kTaskBar, 192, kFrame192, 356, 828},
    {"NarrowScreen", {0, 0, 300, 1000}, kNoPanels, 96, kFrame96, 4, 414},
    {"LowScreen", {0, 0, 1000, 200}, kNoPanels, 96, kFrame96, 178, 23},
    {"ScreenSmallerThanWindow", {0, 0, 300, 200}, kNoPanels, 96, kFrame96, 4, 23},
    {"SecondScreenFits", {1920, 0, 1280, 720}, kNoPanels, 96, kFrame96, 1920 + 178, 414},
    {"SecondScreenSmall", {1920, 0, 640, 480}, kNoPanels, 96, kFrame96, 1920 + 178, 226},
    {"ScreenAboveAndLeft", {-640, -480, 640, 480}, kNoPanels, 96, kFrame96, -640 + 178, -480 + 226},
    {"SecondScreenSmallerThanWindow", {1920, 100, 300, 200}, {0, 20, 0, 0}, 96, kFrame96, 1924, 143},
};

class WindowPlacementTest : public testing::TestWithParam<Row> {};

} // namespace

TEST_P(WindowPlacementTest, ClientAreaGoesWhereTheWholeWindowIsReachable)
{
    const Row &row = GetParam();
    const Rect available{row.screen.left + row.panels.left, row.screen.top + row.panels.top,
                         row.screen.width - row.panels.left - row.panels.right,
                         row.screen.height - row.panels.top - row.panels.bottom};
    Rect design = kobunote::design::pixels(kobunote::design::kClientAreaTwips, row.dpi);
    design.left += row.screen.left;
    design.top += row.screen.top;

    const Place got = place(design, row.frame, available);

    EXPECT_EQ(got.client.left, row.clientLeft);
    EXPECT_EQ(got.client.top, row.clientTop);
    // Never resized, and the frame goes round the client area.
    EXPECT_EQ(got.client.width, design.width);
    EXPECT_EQ(got.client.height, design.height);
    EXPECT_EQ(got.outer, (Rect{got.client.left - row.frame.left, got.client.top - row.frame.top,
                               design.width + row.frame.left + row.frame.right,
                               design.height + row.frame.top + row.frame.bottom}));
    // The caption's corner is always on the available area.
    EXPECT_GE(got.outer.left, available.left);
    EXPECT_GE(got.outer.top, available.top);
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowPlacementTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });
