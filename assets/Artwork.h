#pragma once

#include "FormDesign.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

// The program's artwork, drawn pixel by pixel so that it comes out the same on
// every machine, whatever fonts it has. The toolbar strip is drawn anew at each
// DPI a window may show it at (design::kStripDpis), never scaled from another
// size, and so is every size of the icon.
class Artwork {
public:
    static constexpr int kStripColours = kobunote::design::kStripColours;

    // 300 × 50 at 96 dpi, scaled and rounded up: Picture1 cuts it at its edge.
    static QSize stripSize(int dpi);
    // Where the buttons and the emblem are drawn at a DPI: exactly where the
    // windows lay the click areas over the strip at that DPI.
    static QRect saveButton(int dpi);
    static QRect emblem(int dpi);
    static QRect finishButton(int dpi);
    // 8 bits a pixel, a palette of exactly kStripColours.
    static QImage toolbarStrip(int dpi);
    // Its name among the assets: toolbar-96.bmp, toolbar-120.bmp…
    static QString stripFileName(int dpi);
    // The same strip as the Windows program carries it: a BMP file whose
    // pixels are run-length encoded (BI_RLE8), well under half the size,
    // which the system itself decodes as it loads the bitmap.
    static QByteArray compactStripFile(int dpi);
    // Its name among the assets: toolbar-96.rle8.bmp…
    static QString compactStripFileName(int dpi);

    static constexpr int kClassicIconSize = kobunote::design::kClassicIconSizePixels;
    static constexpr int kClassicIconColours = kobunote::design::kClassicIconColours;

    // One of design::kIconSizesPixels, ARGB, transparent around the memo sheet.
    static QImage icon(int size);
    // 32 × 32, opaque, 8 bits a pixel held and kClassicIconColours used: the
    // entry for shells that take no alpha.
    static QImage classicIcon();
    // The Windows icon file: every size with alpha (the 256 as PNG), then the
    // classic entry.
    static QByteArray iconFile();
    // The hicolor theme's file of one size: hicolor/16x16/apps/kobunote.png…
    static QString themeIconPath(int size);
};
