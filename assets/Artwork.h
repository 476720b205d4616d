#pragma once

#include "FormDesign.h"

#include <QByteArray>
#include <QImage>
#include <QRect>

constexpr QRect artworkRect(const kobunote::design::Rect &pixels)
{
    return {pixels.left, pixels.top, pixels.width, pixels.height};
}

// The program's artwork, drawn pixel by pixel so that it comes out the same on
// every machine, whatever fonts it has.
class Artwork {
public:
    // Sizes of the toolbar strip, in its own pixels, and its buttons, drawn
    // exactly where the window's click areas lie over it.
    static constexpr QSize kStripSize{kobunote::design::kStripWidthPixels, kobunote::design::kStripHeightPixels};
    static constexpr QRect kSaveButton = artworkRect(kobunote::design::kStripSaveButtonPixels);
    static constexpr QRect kEmblem = artworkRect(kobunote::design::kStripEmblemPixels);
    static constexpr QRect kFinishButton = artworkRect(kobunote::design::kStripFinishButtonPixels);
    static constexpr int kStripColours = kobunote::design::kStripColours;

    static constexpr QSize kIconSize{kobunote::design::kIconSizePixels, kobunote::design::kIconSizePixels};
    static constexpr int kIconColours = kobunote::design::kIconColours;

    // 8 bits a pixel, a palette of exactly kStripColours.
    static QImage toolbarStrip();
    // 8 bits a pixel held, kIconColours used.
    static QImage icon();
    // A Windows icon file with one 4-bit image.
    static QByteArray iconFile(const QImage &icon);
};
