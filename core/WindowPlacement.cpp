#include "WindowPlacement.h"

#include <algorithm>

namespace kobunote::placement {

namespace {

int scaled(int twips, int dpi)
{
    // Rounded to the nearest pixel, as at 96 dpi.
    constexpr int kTwipsPerInch = 1440;
    return (twips * dpi + kTwipsPerInch / 2) / kTwipsPerInch;
}

// The outer edge's start along one side: kept when the window fits there,
// else moved just enough, and to the area's start when the window is longer
// than the area.
int fitted(int start, int length, int areaStart, int areaLength)
{
    const int areaEnd = areaStart + areaLength;
    if (start + length > areaEnd)
        start = areaEnd - length;
    return std::max(start, areaStart);
}

} // namespace

Rect designClientArea(int dpi)
{
    const design::TwipsRect &client = design::kClientAreaTwips;
    return {scaled(client.left, dpi), scaled(client.top, dpi), scaled(client.width, dpi),
            scaled(client.height, dpi)};
}

Place place(const Rect &designClient, const Margins &frame, const Rect &available)
{
    Rect outer{designClient.left - frame.left, designClient.top - frame.top,
               designClient.width + frame.left + frame.right, designClient.height + frame.top + frame.bottom};
    outer.left = fitted(outer.left, outer.width, available.left, available.width);
    outer.top = fitted(outer.top, outer.height, available.top, available.height);
    const Rect client{outer.left + frame.left, outer.top + frame.top, designClient.width, designClient.height};
    return {client, outer};
}

} // namespace kobunote::placement
