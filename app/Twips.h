#pragma once

#include <QRect>

// The window's geometry is given in twips, 1/1440 inch: 15 twips to a
// device-independent pixel at 96 dpi. Qt scales those pixels to the screen.
constexpr int kTwipsPerPixel = 15;

constexpr int pixelsFromTwips(int twips)
{
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

constexpr QRect rectFromTwips(int leftTwips, int topTwips, int widthTwips, int heightTwips)
{
    return QRect(pixelsFromTwips(leftTwips), pixelsFromTwips(topTwips), pixelsFromTwips(widthTwips),
                 pixelsFromTwips(heightTwips));
}
