#pragma once

#include "FormDesign.h"

#include <QRect>

// Twips become device-independent pixels, 15 to one at 96 dpi; Qt scales
// those to the screen.
constexpr QRect rectFromTwips(const kobunote::design::TwipsRect &twips)
{
    const kobunote::design::PixelRect r = kobunote::design::pixelsFromTwips(twips);
    return QRect(r.left, r.top, r.width, r.height);
}

constexpr int pixelsFromTwips(int twips) { return kobunote::design::pixelsFromTwips(twips); }
