#pragma once

// The design of the one window, Form1, as every window toolkit draws it:
// positions and sizes in twips (1/1440 inch), colours, and the texts of the
// window itself. Each window turns twips into its own screen units with
// pixels().

#include "Version.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kobunote::design {

// A rectangle in one unit, twips or pixels: its names say which.
struct Rect {
    int left;
    int top;
    int width;
    int height;
    friend constexpr bool operator==(const Rect &, const Rect &) = default;
};

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// 15 twips to a pixel on a 96-dpi display.
constexpr int kTwipsPerPixel = 15;
constexpr int kDesignDpi = 96;
constexpr int kTwipsPerInch = kTwipsPerPixel * kDesignDpi;

// Twips as pixels on a display of dpi dots per inch, rounded to the nearest
// pixel, halves away from zero (as Windows' MulDiv rounds).
constexpr int pixels(int twips, int dpi = kDesignDpi)
{
    const long long scaled = static_cast<long long>(twips) * dpi;
    constexpr long long kHalf = kTwipsPerInch / 2;
    return static_cast<int>((scaled < 0 ? scaled - kHalf : scaled + kHalf) / kTwipsPerInch);
}

constexpr Rect pixels(const Rect &twips, int dpi = kDesignDpi)
{
    return {pixels(twips.left, dpi), pixels(twips.top, dpi), pixels(twips.width, dpi), pixels(twips.height, dpi)};
}

// ---- the window ----

constexpr std::u16string_view kCaption = version::kDisplayName;
// The title of every message box.
constexpr std::u16string_view kApplicationTitle = u"コブノート";

// The client area at start, from the screen's top-left corner. The window
// always opens there, expanded; its place is never stored.
constexpr Rect kClientAreaTwips{2670, 6210, 4695, 3750};
constexpr int kExpandedClientHeightTwips = kClientAreaTwips.height;
// Rolled up, the strip and the top of the notice stay in view, the memo box
// lies below the lower edge. With 405 twips of title bar and border these are
// outer heights of 4155 and 1370 twips.
constexpr int kRolledUpClientHeightTwips = 965;

constexpr Rgb kBackgroundColour{192, 192, 255};

// ---- its controls; the click areas lie inside Picture1 ----

// Every window names its controls as these constants do: commands carry
// romanised Japanese verbs (Hozon saves, Owaru finishes; Kobu, the bump, is
// the emblem), controls that hold text a txt prefix.

constexpr Rect kPicture1Twips{120, 120, 4455, 735};
constexpr Rect kHozonTwips{240, 120, 1095, 495};
constexpr Rect kKobuTwips{1680, 0, 1095, 735};
constexpr Rect kOwaruTwips{3120, 120, 1095, 495};
constexpr Rect kLabel1Twips{2280, 840, 2295, 255};
// Drawn over the notice's last 15 twips.
constexpr Rect kTxt1Twips{120, 1080, 4455, 2535};
// Right of the client area's edge: never seen.
constexpr Rect kTxtFlagTwips{4920, 240, 135, 255};

// What a screen reader calls the click areas and the memo box.
constexpr std::u16string_view kHozonName = u"ほぞん";
constexpr std::u16string_view kKobuName = u"こぶ (まきあげ)";
constexpr std::u16string_view kOwaruName = u"おわる";
constexpr std::u16string_view kTxt1Name = u"メモ";

// The memo box's own menu, where a window draws the box itself.
constexpr std::u16string_view kMemoUndoLabel = u"もとにもどす";
constexpr std::u16string_view kMemoRedoLabel = u"やりなおす";
constexpr std::u16string_view kMemoCutLabel = u"きりとり";
constexpr std::u16string_view kMemoCopyLabel = u"コピー";
constexpr std::u16string_view kMemoPasteLabel = u"はりつけ";
constexpr std::u16string_view kMemoDeleteLabel = u"さくじょ";
constexpr std::u16string_view kMemoSelectAllLabel = u"すべてせんたく";

// The maker's notice in Label1: blue, right-aligned.
constexpr std::u16string_view kNoticeText = version::kNoticeText;
constexpr Rgb kNoticeColour{0, 0, 255};
constexpr int kNoticeFontPixels = 11;

// The roll-up flag, the caption of txtFlag. Every start is expanded.
constexpr std::u16string_view kExpandedFlag = u"1";
constexpr std::u16string_view kRolledUpFlag = u"0";

// ---- artwork ----

// The toolbar strip is drawn for each of these DPIs: 100, 125, 150 and 200 %.
// A window shows the one drawn for its DPI unscaled from Picture1's top-left
// corner, which cuts off what does not fit. At 96 dpi it is 300 × 50 pixels;
// at the others as large scaled and rounded up, its buttons drawn exactly where
// the click areas lie at that DPI, pixels(kHozonTwips, dpi) and so on.
constexpr std::array<int, 4> kStripDpis{96, 120, 144, 192};
constexpr int kStripWidthPixels = 300;
constexpr int kStripHeightPixels = 50;
constexpr int kStripColours = 128;

// The strip for a window at dpi: the one drawn for it; between two, the next
// one drawn larger, scaled down; above them all, the largest, scaled up.
constexpr int stripDpi(int dpi)
{
    for (int drawn : kStripDpis)
        if (drawn >= dpi)
            return drawn;
    return kStripDpis.back();
}

// The icon is drawn at each of these sizes with alpha, and once more at
// 32 × 32 in 16 colours for shells that take no alpha.
constexpr std::array<int, 5> kIconSizesPixels{16, 24, 32, 48, 256};
constexpr int kClassicIconSizePixels = 32;
constexpr int kClassicIconColours = 16;

} // namespace kobunote::design
