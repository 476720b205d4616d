// Redraws the committed artwork: draw_artwork <folder> writes there the
// toolbar strip at each of its DPIs (toolbar-96.bmp…, and compressed for the
// Windows program, toolbar-96.rle8.bmp…), the Windows icon
// kobunote.ico, and each size of the icon for the hicolor theme
// (hicolor/16x16/apps/kobunote.png…).

#include "Artwork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

bool fail(const QString &name)
{
    std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
    return false;
}

bool saveImage(const QDir &folder, const QString &name, const QImage &image, const char *format)
{
    const QString path = folder.filePath(name);
    if (!QDir().mkpath(QFileInfo(path).path()) || !image.save(path, format))
        return fail(name);
    return true;
}

bool saveBytes(const QDir &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        return fail(name);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Painting on images needs no display, so no application object.
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_artwork FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    bool written = true;
    for (int dpi : kobunote::design::kStripDpis) {
        written = saveImage(folder, Artwork::stripFileName(dpi), Artwork::toolbarStrip(dpi), "BMP") && written;
        written = saveBytes(folder, Artwork::compactStripFileName(dpi), Artwork::compactStripFile(dpi)) && written;
    }
    for (int size : kobunote::design::kIconSizesPixels)
        written = saveImage(folder, Artwork::themeIconPath(size), Artwork::icon(size), "PNG") && written;
    written = saveBytes(folder, QStringLiteral("kobunote.ico"), Artwork::iconFile()) && written;
    return written ? 0 : 1;
}
