// Redraws the committed artwork: draw_artwork <folder> writes toolbar.bmp,
// kobunote.ico and kobunote.png (for desktops that take no .ico) there.

#include "Artwork.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    // Painting on images needs no display, so no application object.
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_artwork FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!Artwork::toolbarStrip().save(folder.filePath("toolbar.bmp"), "BMP")) {
        std::fprintf(stderr, "cannot write toolbar.bmp\n");
        return 1;
    }
    if (!Artwork::icon().save(folder.filePath("kobunote.png"), "PNG")) {
        std::fprintf(stderr, "cannot write kobunote.png\n");
        return 1;
    }
    QFile ico(folder.filePath("kobunote.ico"));
    if (!ico.open(QIODevice::WriteOnly) || ico.write(Artwork::iconFile(Artwork::icon())) < 0 || !ico.flush()) {
        std::fprintf(stderr, "cannot write kobunote.ico\n");
        return 1;
    }
    return 0;
}
