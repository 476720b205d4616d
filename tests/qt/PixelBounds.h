#pragma once

#include <QImage>
#include <QRect>

// The smallest rectangle within area that holds every pixel of the colour:
// where a drawn thing lies in an image.
QRect boundsOf(const QImage &image, QRgb colour, const QRect &area);
