#include "WindowPlacement.h"

#include <algorithm>

namespace kobunote::placement {

namespace {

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

Place place(const design::Rect &designClient, const Margins &frame, const design::Rect &available)
{
    design::Rect outer{designClient.left - frame.left, designClient.top - frame.top,
               designClient.width + frame.left + frame.right, designClient.height + frame.top + frame.bottom};
    outer.left = fitted(outer.left, outer.width, available.left, available.width);
    outer.top = fitted(outer.top, outer.height, available.top, available.height);
    const design::Rect client{outer.left + frame.left, outer.top + frame.top, designClient.width, designClient.height};
    return {client, outer};
}

} // namespace kobunote::placement
