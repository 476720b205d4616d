#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>

// The program's artwork, drawn pixel by pixel so that it comes out the same on
// every machine, whatever fonts it has.
class Artwork {
public:
    // Sizes and click areas of the toolbar strip, in its own pixels.
    static constexpr QSize kStripSize{300, 50};
    static constexpr QRect kSaveButton{16, 8, 73, 33};
    static constexpr QRect kEmblem{112, 0, 73, 49};
    static constexpr QRect kFinishButton{208, 8, 73, 33};
    static constexpr int kStripColours = 128;

    static constexpr QSize kIconSize{32, 32};
    static constexpr int kIconColours = 16;

    // 8 bits a pixel, a palette of exactly kStripColours.
    static QImage toolbarStrip();
    // 8 bits a pixel held, kIconColours used.
    static QImage icon();
    // A Windows icon file with one 4-bit image.
    static QByteArray iconFile(const QImage &icon);
};
