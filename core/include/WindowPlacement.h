#pragma once

// Where the window stands at start, for every window toolkit.
//
// The window opens with its client area at the design place
// (design::kClientAreaTwips, measured from the screen's top-left corner).
// When the whole window, frame included, fits on the screen's available
// area (the screen less its panels and task bars), it stays there. When it
// does not, it is moved just enough to fit; along a side where the window is
// larger than the available area, it goes to that area's left or top edge,
// so that the caption and the toolbar strip are always reachable. The size
// never changes.
//
// Everything is in one unit, whichever the caller works in: Qt's
// device-independent pixels, or a Win32 window's physical pixels at the
// monitor's dpi (design::pixels(design::kClientAreaTwips, dpi) and the frame
// that AdjustWindowRectExForDpi reports). All rectangles are in desktop
// coordinates, so a second screen or a panel at the top or left is simply a
// rectangle that does not start at 0, 0.

#include "FormDesign.h"

namespace kobunote::placement {

// The frame's thickness on each side of the client area: borders, and the
// title bar in top.
struct Margins {
    int left;
    int top;
    int right;
    int bottom;
    friend constexpr bool operator==(const Margins &, const Margins &) = default;
};

struct Place {
    design::Rect client;
    // The client area with its frame.
    design::Rect outer;
    friend constexpr bool operator==(const Place &, const Place &) = default;
};

// designClient: the client area at its design place, in desktop
// coordinates (the screen's top-left corner added). frame: the frame
// around it; when it is not known yet, an estimate, or zero. available: the
// screen's available area.
Place place(const design::Rect &designClient, const Margins &frame, const design::Rect &available);

} // namespace kobunote::placement
