// Writes the Qt window's icon as the pixels it hands the window manager:
//   icon_pixels OUT PNG...   one PNG for each of design::kIconSizesPixels, in
//                            their order
// OUT holds each size's pixels one after the other, ARGB as QImage keeps them
// (not premultiplied, 32 bits a pixel in this machine's byte order, row after
// row). The window reads them in place at start: nothing to decode.

#include "FormDesign.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char **argv)
{
    constexpr auto &sizes = kobunote::design::kIconSizesPixels;
    if (argc != int(sizes.size()) + 2) {
        std::fprintf(stderr, "usage: icon_pixels OUT PNG... (one for each icon size)\n");
        return 2;
    }
    QByteArray pixels;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const QString path = QString::fromLocal8Bit(argv[i + 2]);
        QImageReader reader(path, "png");
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        if (image.width() != sizes[i] || image.height() != sizes[i]) {
            std::fprintf(stderr, "%s: not a %d × %d icon: %s\n", qPrintable(path), sizes[i], sizes[i],
                         qPrintable(reader.errorString()));
            return 1;
        }
        for (int y = 0; y < image.height(); ++y)
            pixels.append(reinterpret_cast<const char *>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(pixels) != pixels.size() || !out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
