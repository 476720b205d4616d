#include "Artwork.h"

#include <QBuffer>
#include <QDataStream>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <string_view>
#include <vector>

namespace design = kobunote::design;

namespace {

// Hand-drawn glyphs, '#' for ink. Hiragana are 13 × 13, letters 5 × 7.
using Glyph = std::array<std::string_view, 13>;

constexpr Glyph kHo = {
    ".............",
    ".#..#######..",
    ".#.....#.....",
    ".#.....#.....",
    ".#..#######..",
    ".#.....#.....",
    ".#.....#.....",
    ".#.....#.....",
    ".#...####....",
    ".#..#..#.##..",
    ".#..#..#...#.",
    ".#...##......",
    ".............",
};
constexpr Glyph kZo = {
    "..........#.#",
    "..######...#.",
    "......#....#.",
    ".....#.......",
    "....#........",
    ".###########.",
    "....#........",
    "...#.........",
    "...#.........",
    "...#.........",
    "....#........",
    ".....#####...",
    ".............",
};
constexpr Glyph kN = {
    ".............",
    "......#......",
    "......#......",
    ".....#.......",
    ".....#.......",
    "....#........",
    "....#.###....",
    "...#.#...#...",
    "...##....#...",
    "..#......#..#",
    "..#......#.#.",
    ".#........#..",
    ".............",
};
constexpr Glyph kO = {
    ".............",
    ".....#.......",
    "..########.#.",
    ".....#......#",
    ".....#.......",
    ".....#####...",
    "....##....#..",
    "...#.#.....#.",
    "..#..#.....#.",
    "..#..#.....#.",
    "...###....#..",
    "..........#..",
    ".....#####...",
};
constexpr Glyph kWa = {
    ".............",
    "....#........",
    "....#........",
    ".#######.....",
    "....#.####...",
    "....##....#..",
    "...##......#.",
    "..#.#......#.",
    ".#..#......#.",
    "....#......#.",
    "....#.....#..",
    "....#...##...",
    ".............",
};
constexpr Glyph kRu = {
    ".............",
    "..########...",
    ".........#...",
    "........#....",
    ".......#.....",
    "......#####..",
    ".....#.....#.",
    "....#.......#",
    "...#........#",
    "........###.#",
    ".......#...#.",
    "........####.",
    ".............",
};

using Letter = std::array<std::string_view, 7>;
constexpr Letter kM = {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"};
constexpr Letter kE = {"#####", "#....", "#....", "####.", "#....", "#....", "#####"};
constexpr Letter kLetterO = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};

// Design pixels (at 96 dpi, or on the classic icon's 32-pixel grid) at a
// scale of num / den, rounded to the nearest pixel as twips are. Every length
// is scaled on its own, so that equal lengths stay equal at every scale.
struct Scale {
    int num;
    int den;

    int len(int design) const { return (design * num + den / 2) / den; }
    // A line stays at least a pixel wide.
    int line(int design) const { return std::max(1, len(design)); }
    // A glyph's dot: whole pixels, so that every stroke has one width.
    int dot() const { return (num + den - 1) / den; }
    QRect rect(int left, int top, int width, int height) const
    {
        return QRect(len(left), len(top), len(width), len(height));
    }
};

Scale scaleAt(int dpi) { return Scale{dpi, design::kDesignDpi}; }

QRect atDpi(const design::Rect &twips, int dpi)
{
    const design::Rect r = design::pixels(twips, dpi);
    return QRect(r.left, r.top, r.width, r.height);
}

// Each '#' a square dot of scale.dot() pixels at its scaled place.
// The face at the small icon sizes, where a drawn circle would leave no room
// for its features: 'o' outline, 's' skin, 'c' cheek, '.' nothing.
using FaceRows14 = std::array<std::string_view, 14>;
constexpr FaceRows14 kFace14 = {
    ".....oooo.....",
    ".....osso.....",
    ".....oooo.....",
    "...oossssoo...",
    "..osssssssso..",
    "..osssssssso..",
    ".ossossssosso.",
    ".ossossssosso.",
    ".occsssssscco.",
    ".osssossossso.",
    "..osssoossso..",
    "..osssssssso..",
    "...oossssoo...",
    ".....oooo.....",
};
using FaceRows21 = std::array<std::string_view, 21>;
constexpr FaceRows21 kFace18 = {
    ".......oooo.......",
    "......osssso......",
    "......osssso......",
    "......oossoo......",
    "....oossssssoo....",
    "...osssssssssso...",
    "..osssssssssssso..",
    ".osssssssssssssso.",
    ".osssssssssssssso.",
    "osssoossssssoossso",
    "osssoossssssoossso",
    "osssssssssssssssso",
    "osccsossssssosccso",
    "osssssossssossssso",
    "ossssssoooosssssso",
    ".osssssssssssssso.",
    ".osssssssssssssso.",
    "..osssssssssssso..",
    "...osssssssssso...",
    "....oossssssoo....",
    "......oooooo......",
};

template <typename Rows>
void drawGlyph(QPainter &p, const Rows &rows, QPoint at, const QColor &ink, const Scale &scale)
{
    const int dot = scale.dot();
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[y].size()); ++x)
            if (rows[y][x] == '#')
                p.fillRect(at.x() + scale.len(x), at.y() + scale.len(y), dot, dot, ink);
}

// The size a glyph of width × height dots covers at a scale.
QSize glyphExtent(int width, int height, const Scale &scale)
{
    return QSize(scale.len(width - 1) + scale.dot(), scale.len(height - 1) + scale.dot());
}

// Colours of the strip. The frame colour is the buttons' alone.
const QColor kGround{0x6a, 0x5a, 0xcd};
const QColor kBandDark{0x3b, 0x2f, 0x8f};
const QColor kBandLight{0xb8, 0xae, 0xf2};
const QColor kThread{0xf2, 0xe8, 0x7a};
const QColor kFrameOuter{0x14, 0x10, 0x3c};
const QColor kFrameLight{0xff, 0xff, 0xff};
const QColor kFrameShade{0x80, 0x78, 0xa8};
const QColor kFace{0xf0, 0xe6, 0xff};
const QColor kInk{0x22, 0x1a, 0x55};

// Colours of the face.
const QColor kSkin{0xff, 0xd2, 0x9a};
const QColor kOutline{0x5a, 0x32, 0x14};
const QColor kCheek{0xff, 0x8c, 0x8c};

// Colours of the icon: the memo sheet in the window's colour, edged in the
// strip's ground, and the word MEMO.
const QColor kSheet{0xc0, 0xc0, 0xff};
const QColor kMemoInk{0x00, 0x00, 0xc0};

// A woven look: dark and light bands across and down, blended where they meet,
// with a thin bright thread through every dark band. The sett repeats in whole
// pixels at every scale.
void drawTartan(QPainter &p, const QSize &size, const Scale &s)
{
    p.fillRect(QRect(QPoint(0, 0), size), kGround);
    const int sett = s.len(24), band = s.len(8), lightAt = s.len(14), light = s.len(3);
    const int threadAt = s.len(3), thread = s.line(1);
    QColor dark = kBandDark;
    dark.setAlpha(140);
    QColor lightBand = kBandLight;
    lightBand.setAlpha(110);
    for (int x = 0; x < size.width(); x += sett) {
        p.fillRect(x, 0, band, size.height(), dark);
        p.fillRect(x + lightAt, 0, light, size.height(), lightBand);
    }
    for (int y = 0; y < size.height(); y += sett) {
        p.fillRect(0, y, size.width(), band, dark);
        p.fillRect(0, y + lightAt, size.width(), light, lightBand);
    }
    for (int x = threadAt; x < size.width(); x += sett)
        p.fillRect(x, 0, thread, size.height(), kThread);
    for (int y = threadAt; y < size.height(); y += sett)
        p.fillRect(0, y, size.width(), thread, kThread);
}

void drawButton(QPainter &p, const QRect &area, const Glyph &a, const Glyph &b, const Glyph &c, const Scale &s)
{
    p.fillRect(area, kFace);
    // Outer frame, then a raised bevel inside it.
    const int outer = s.line(1);
    p.fillRect(area.left(), area.top(), area.width(), outer, kFrameOuter);
    p.fillRect(area.left(), area.bottom() - outer + 1, area.width(), outer, kFrameOuter);
    p.fillRect(area.left(), area.top(), outer, area.height(), kFrameOuter);
    p.fillRect(area.right() - outer + 1, area.top(), outer, area.height(), kFrameOuter);
    const QRect inner = area.adjusted(outer, outer, -outer, -outer);
    const int bevel = s.len(2);
    p.fillRect(inner.left(), inner.top(), inner.width(), bevel, kFrameLight);
    p.fillRect(inner.left(), inner.top(), bevel, inner.height(), kFrameLight);
    p.fillRect(inner.left(), inner.bottom() - bevel + 1, inner.width(), bevel, kFrameShade);
    p.fillRect(inner.right() - bevel + 1, inner.top(), bevel, inner.height(), kFrameShade);

    // Three glyphs of 13 dots, 6 apart, centred.
    const int step = 13 + 6;
    const QSize extent = glyphExtent(2 * step + 13, 13, s);
    const QPoint at(area.left() + (area.width() - extent.width()) / 2,
                    area.top() + (area.height() - extent.height()) / 2);
    drawGlyph(p, a, at, kInk, s);
    drawGlyph(p, b, at + QPoint(s.len(step), 0), kInk, s);
    drawGlyph(p, c, at + QPoint(s.len(2 * step), 0), kInk, s);
}

// The mascot: a round, content face with a small bump on its crown, outlined
// lines pixels wide.
void drawFace(QPainter &p, const QRect &box, int lines)
{
    const QColor &skin = kSkin, &outline = kOutline, &cheek = kCheek;
    const int size = qMin(box.width(), box.height());
    const int bump = qMax(2, size / 8);
    const QRect head(box.center().x() - (size - bump) / 2, box.top() + bump,
                     size - bump, size - bump);
    p.setPen(QPen(outline, lines));
    p.setBrush(skin);
    const int bumpWidth = qMax(4, head.width() / 3);
    p.drawEllipse(QRect(head.center().x() - bumpWidth / 2, box.top(), bumpWidth, bump * 3));
    p.drawEllipse(head);
    // Cover the bump's lower outline so it grows out of the head.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(head.center().x() - bumpWidth / 2 + lines, box.top() + bump + lines, bumpWidth - 2 * lines,
                        bump * 2));

    const int eyeY = head.top() + head.height() * 2 / 5;
    const int eyeDx = head.width() / 5;
    const int eye = qMax(1, head.width() / 12);
    p.setBrush(outline);
    p.drawRect(head.center().x() - eyeDx - eye / 2, eyeY, eye, eye + 1);
    p.drawRect(head.center().x() + eyeDx - eye / 2, eyeY, eye, eye + 1);
    if (head.width() >= 24) {
        p.setBrush(cheek);
        p.drawEllipse(QRect(head.left() + head.width() / 8, eyeY + eye + 2 * lines, eye * 2, eye + 1));
        p.drawEllipse(QRect(head.right() - head.width() / 8 - eye * 2, eyeY + eye + 2 * lines, eye * 2, eye + 1));
    }
    p.setPen(QPen(outline, lines));
    p.setBrush(Qt::NoBrush);
    const int mouth = head.width() / 3;
    p.drawArc(QRect(head.center().x() - mouth / 2, eyeY, mouth, head.height() / 3), 200 * 16, 140 * 16);
}

// The word MEMO in letters of 5 × 7 dots, a dot apart, centred across width.
void drawMemo(QPainter &p, int width, int top, const Scale &s)
{
    const QSize extent = glyphExtent(4 * 6 - 1, 7, s);
    const int left = (width - extent.width()) / 2;
    const Letter *word[] = {&kM, &kE, &kM, &kLetterO};
    for (int i = 0; i < 4; ++i)
        drawGlyph(p, *word[i], QPoint(left + s.len(6 * i), top), kMemoInk, s);
}

// The memo sheet behind the icon: the window's colour, edged in the strip's
// ground, its corners rounded; the pixels outside it transparent.
void drawSheet(QPainter &p, int size)
{
    if (size >= 48) {
        const Scale s{size, 32};
        const qreal edge = s.line(1);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kGround, edge));
        p.setBrush(kSheet);
        p.drawRoundedRect(QRectF(edge / 2, edge / 2, size - edge, size - edge), s.len(4), s.len(4));
        p.restore();
        return;
    }
    // Pixel by pixel: a corner of one pixel at 16, of three above.
    p.fillRect(1, 1, size - 2, size - 2, kSheet);
    const int cut = size < 24 ? 1 : 2;
    p.fillRect(cut, 0, size - 2 * cut, 1, kGround);
    p.fillRect(cut, size - 1, size - 2 * cut, 1, kGround);
    p.fillRect(0, cut, 1, size - 2 * cut, kGround);
    p.fillRect(size - 1, cut, 1, size - 2 * cut, kGround);
    if (cut == 2) {
        for (const QPoint corner : {QPoint(1, 1), QPoint(size - 2, 1), QPoint(1, size - 2), QPoint(size - 2, size - 2)})
            p.fillRect(QRect(corner, QSize(1, 1)), kGround);
    }
}

template <typename Rows>
void drawFaceMap(QPainter &p, const Rows &rows, QPoint at)
{
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[y].size()); ++x) {
            const char c = rows[y][x];
            if (c != '.')
                p.fillRect(at.x() + x, at.y() + y, 1, 1, c == 'o' ? kOutline : c == 's' ? kSkin : kCheek);
        }
}

// Gives the image a palette of exactly `colours` entries: those it uses, then
// a grey ramp that no pixel uses.
QImage toIndexed(const QImage &image, int colours)
{
    QVector<QRgb> table;
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb rgb = image.pixel(x, y) | 0xff000000u;
            if (!seen.contains(rgb)) {
                seen.insert(rgb);
                table.append(rgb);
            }
        }
    if (table.size() > colours)
        qFatal("the artwork uses %d colours, more than %d", int(table.size()), colours);
    for (int i = 0; table.size() < colours; ++i) {
        const QRgb grey = qRgb(i * 2 % 256, i * 2 % 256, i * 2 % 256);
        if (!seen.contains(grey)) {
            seen.insert(grey);
            table.append(grey);
        }
    }
    QImage indexed(image.size(), QImage::Format_Indexed8);
    indexed.setColorTable(table);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            indexed.setPixel(x, y, uint(table.indexOf(image.pixel(x, y) | 0xff000000u)));
    return indexed;
}

// One image of an icon file as Windows stores it: a BITMAPINFOHEADER whose
// height counts the mask too, the colours bottom up, then the mask (set where
// a pixel is fully transparent, for shells that draw without alpha).
QByteArray iconBitmap(const QImage &image, int bitsPerPixel)
{
    const int w = image.width(), h = image.height();
    const int colourRow = ((w * bitsPerPixel + 31) / 32) * 4;
    const int maskRow = ((w + 31) / 32) * 4;
    const int paletteEntries = bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s << quint32(40) << qint32(w) << qint32(h * 2) << quint16(1) << quint16(bitsPerPixel) << quint32(0)
      << quint32(colourRow * h + maskRow * h) << qint32(0) << qint32(0) << quint32(paletteEntries) << quint32(0);
    for (int i = 0; i < paletteEntries; ++i) {
        const QRgb c = i < image.colorCount() ? image.color(i) : qRgb(0, 0, 0);
        s << quint8(qBlue(c)) << quint8(qGreen(c)) << quint8(qRed(c)) << quint8(0);
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(colourRow, '\0');
        for (int x = 0; x < w; ++x) {
            if (bitsPerPixel == 4) {
                row[x / 2] = char(row[x / 2] | (image.pixelIndex(x, y) << (x % 2 ? 0 : 4)));
            } else {
                const QRgb c = image.pixel(x, y);
                row[4 * x] = char(qBlue(c));
                row[4 * x + 1] = char(qGreen(c));
                row[4 * x + 2] = char(qRed(c));
                row[4 * x + 3] = char(qAlpha(c));
            }
        }
        s.writeRawData(row.constData(), row.size());
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskRow, '\0');
        for (int x = 0; x < w; ++x)
            if (image.format() != QImage::Format_Indexed8 && qAlpha(image.pixel(x, y)) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        s.writeRawData(row.constData(), row.size());
    }
    return out;
}

// Images carry the DPI they are drawn for, whatever screen the drawing
// program runs on: the files come out the same everywhere.
QImage withDpi(QImage image, int dpi)
{
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

QSize Artwork::stripSize(int dpi)
{
    const auto up = [dpi](int pixels) { return (pixels * dpi + design::kDesignDpi - 1) / design::kDesignDpi; };
    return QSize(up(design::kStripWidthPixels), up(design::kStripHeightPixels));
}

// As the windows lay out the click areas, each of left, top, width and height
// to the nearest pixel.
QRect Artwork::saveButton(int dpi) { return atDpi(design::kHozonTwips, dpi); }
QRect Artwork::emblem(int dpi) { return atDpi(design::kKobuTwips, dpi); }
QRect Artwork::finishButton(int dpi) { return atDpi(design::kOwaruTwips, dpi); }

QImage Artwork::toolbarStrip(int dpi)
{
    const Scale s = scaleAt(dpi);
    const QSize size = stripSize(dpi);
    QImage canvas(size, QImage::Format_RGB32);
    QPainter p(&canvas);
    drawTartan(p, size, s);
    drawButton(p, saveButton(dpi), kHo, kZo, kN, s);
    drawButton(p, finishButton(dpi), kO, kWa, kRu, s);
    drawFace(p, emblem(dpi).adjusted(s.len(12), s.len(1), -s.len(12), -s.len(1)), s.line(1));
    p.end();
    return withDpi(toIndexed(canvas, kStripColours), dpi);
}

QString Artwork::stripFileName(int dpi)
{
    return QStringLiteral("toolbar-%1.bmp").arg(dpi);
}

namespace {

// One row of 8-bit pixels in BI_RLE8: a run of two or more of one index as
// its count and the index; anything else as a literal stretch (a zero, its
// length, the indices, padded to a word), or for one or two pixels as runs
// of one, which the format needs below three.
void appendRle8Row(QByteArray &out, const uchar *row, int width)
{
    int x = 0;
    while (x < width) {
        int run = 1;
        while (x + run < width && run < 255 && row[x + run] == row[x])
            ++run;
        if (run >= 2) {
            out.append(char(run)).append(char(row[x]));
            x += run;
            continue;
        }
        int end = x;
        while (end < width && end - x < 255 && !(end + 1 < width && row[end] == row[end + 1]))
            ++end;
        const int length = end - x;
        if (length < 3) {
            for (int i = x; i < end; ++i)
                out.append(char(1)).append(char(row[i]));
        } else {
            out.append(char(0)).append(char(length));
            out.append(reinterpret_cast<const char *>(row + x), length);
            if (length % 2)
                out.append(char(0));
        }
        x = end;
    }
}

} // namespace

QByteArray Artwork::compactStripFile(int dpi)
{
    const QImage image = toolbarStrip(dpi);
    // Bottom up, each row ended, the last by the end of the bitmap.
    QByteArray pixels;
    for (int y = image.height() - 1; y >= 0; --y) {
        appendRle8Row(pixels, image.constScanLine(y), image.width());
        pixels.append(char(0)).append(char(y == 0 ? 1 : 0));
    }
    constexpr int kFileHeaderBytes = 14, kInfoHeaderBytes = 40;
    const int paletteBytes = 4 * image.colorCount();
    const int offset = kFileHeaderBytes + kInfoHeaderBytes + paletteBytes;
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    constexpr quint32 kRle8 = 1;
    s.writeRawData("BM", 2);
    s << quint32(offset + pixels.size()) << quint32(0) << quint32(offset);
    s << quint32(kInfoHeaderBytes) << qint32(image.width()) << qint32(image.height()) << quint16(1) << quint16(8)
      << kRle8 << quint32(pixels.size()) << qint32(image.dotsPerMeterX()) << qint32(image.dotsPerMeterY())
      << quint32(image.colorCount()) << quint32(image.colorCount());
    for (const QRgb c : image.colorTable())
        s << quint8(qBlue(c)) << quint8(qGreen(c)) << quint8(qRed(c)) << quint8(0);
    s.writeRawData(pixels.constData(), int(pixels.size()));
    return out;
}

QString Artwork::compactStripFileName(int dpi)
{
    return QStringLiteral("toolbar-%1.rle8.bmp").arg(dpi);
}

QImage Artwork::icon(int size)
{
    QImage canvas(size, size, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    // Drawn on the classic icon's 32-pixel grid, scaled.
    const Scale s{size, kClassicIconSize};
    drawSheet(p, size);
    if (size < 24) {
        // No room for the word: the face alone, as large as it goes.
        drawFaceMap(p, kFace14, QPoint(1, 1));
    } else if (size < kClassicIconSize) {
        drawFaceMap(p, kFace18, QPoint(3, 2));
    } else if (size == kClassicIconSize) {
        drawFaceMap(p, kFace18, QPoint(7, 2));
        drawMemo(p, size, 24, s);
    } else {
        // Smooth curves where there are pixels enough for them.
        p.setRenderHint(QPainter::Antialiasing);
        drawFace(p, s.rect(6, 2, 20, 20), s.line(1));
        drawMemo(p, size, s.len(23), s);
    }
    p.end();
    return withDpi(canvas, design::kDesignDpi);
}

QImage Artwork::classicIcon()
{
    const QSize size(kClassicIconSize, kClassicIconSize);
    const Scale one{1, 1};
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(kSheet);
    QPainter p(&canvas);
    drawFace(p, QRect(6, 0, 20, 21), 1);
    drawMemo(p, size.width(), 24, one);
    p.end();
    return withDpi(toIndexed(canvas, kClassicIconColours), design::kDesignDpi);
}

QByteArray Artwork::iconFile()
{
    struct Entry {
        int size;
        int bitsPerPixel;
        int colours;
        QByteArray bytes;
    };
    std::vector<Entry> entries;
    for (int size : design::kIconSizesPixels)
        entries.push_back({size, 32, 0, size >= 256 ? png(icon(size)) : iconBitmap(icon(size), 32)});
    // Last: a reader that takes the first image of each size takes alpha.
    entries.push_back({kClassicIconSize, 4, kClassicIconColours, iconBitmap(classicIcon(), 4)});

    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    // ICONDIR, then an ICONDIRENTRY for each image; 0 stands for 256.
    s << quint16(0) << quint16(1) << quint16(entries.size());
    quint32 offset = 6 + 16 * quint32(entries.size());
    for (const Entry &e : entries) {
        s << quint8(e.size % 256) << quint8(e.size % 256) << quint8(e.colours) << quint8(0) << quint16(1)
          << quint16(e.bitsPerPixel) << quint32(e.bytes.size()) << offset;
        offset += quint32(e.bytes.size());
    }
    for (const Entry &e : entries)
        s.writeRawData(e.bytes.constData(), int(e.bytes.size()));
    return out;
}

QString Artwork::themeIconPath(int size)
{
    return QStringLiteral("hicolor/%1x%1/apps/kobunote.png").arg(size);
}
