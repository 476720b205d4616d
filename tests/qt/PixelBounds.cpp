/*
 * Unites a one-pixel rectangle per exact match, alpha included; without a match the result stays
 * null.
 */
#include "PixelBounds.h"

QRect boundsOf(const QImage &image, QRgb colour, const QRect &area)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == colour)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}
