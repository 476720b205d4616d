#include "Artwork.h"

#include <QBuffer>
#include <QDataStream>
#include <QPainter>
#include <QSet>

#include <array>
#include <string_view>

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

template <typename Rows>
void drawGlyph(QPainter &p, const Rows &rows, QPoint at, const QColor &ink)
{
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[y].size()); ++x)
            if (rows[y][x] == '#')
                p.fillRect(at.x() + x, at.y() + y, 1, 1, ink);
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

// A woven look: dark and light bands across and down, blended where they meet,
// with a thin bright thread through every dark band.
void drawTartan(QPainter &p, const QSize &size)
{
    p.fillRect(QRect(QPoint(0, 0), size), kGround);
    const int sett = 24;
    QColor dark = kBandDark;
    dark.setAlpha(140);
    QColor light = kBandLight;
    light.setAlpha(110);
    for (int x = 0; x < size.width(); x += sett) {
        p.fillRect(x, 0, 8, size.height(), dark);
        p.fillRect(x + 14, 0, 3, size.height(), light);
    }
    for (int y = 0; y < size.height(); y += sett) {
        p.fillRect(0, y, size.width(), 8, dark);
        p.fillRect(0, y + 14, size.width(), 3, light);
    }
    for (int x = 3; x < size.width(); x += sett)
        p.fillRect(x, 0, 1, size.height(), kThread);
    for (int y = 3; y < size.height(); y += sett)
        p.fillRect(0, y, size.width(), 1, kThread);
}

void drawButton(QPainter &p, const QRect &area, const Glyph &a, const Glyph &b, const Glyph &c)
{
    p.fillRect(area, kFace);
    // Outer frame, then a raised bevel inside it.
    p.fillRect(area.left(), area.top(), area.width(), 1, kFrameOuter);
    p.fillRect(area.left(), area.bottom(), area.width(), 1, kFrameOuter);
    p.fillRect(area.left(), area.top(), 1, area.height(), kFrameOuter);
    p.fillRect(area.right(), area.top(), 1, area.height(), kFrameOuter);
    const QRect inner = area.adjusted(1, 1, -1, -1);
    p.fillRect(inner.left(), inner.top(), inner.width(), 2, kFrameLight);
    p.fillRect(inner.left(), inner.top(), 2, inner.height(), kFrameLight);
    p.fillRect(inner.left(), inner.bottom() - 1, inner.width(), 2, kFrameShade);
    p.fillRect(inner.right() - 1, inner.top(), 2, inner.height(), kFrameShade);

    const int glyph = 13, gap = 6;
    const int width = 3 * glyph + 2 * gap;
    const QPoint at(area.left() + (area.width() - width) / 2, area.top() + (area.height() - glyph) / 2);
    drawGlyph(p, a, at, kInk);
    drawGlyph(p, b, at + QPoint(glyph + gap, 0), kInk);
    drawGlyph(p, c, at + QPoint(2 * (glyph + gap), 0), kInk);
}

// The mascot: a round, content face with a small bump on its crown.
void drawFace(QPainter &p, const QRect &box)
{
    const QColor skin{0xff, 0xd2, 0x9a};
    const QColor outline{0x5a, 0x32, 0x14};
    const QColor cheek{0xff, 0x8c, 0x8c};
    const int size = qMin(box.width(), box.height());
    const int bump = qMax(2, size / 8);
    const QRect head(box.center().x() - (size - bump) / 2, box.top() + bump,
                     size - bump, size - bump);
    p.setPen(outline);
    p.setBrush(skin);
    const int bumpWidth = qMax(4, head.width() / 3);
    p.drawEllipse(QRect(head.center().x() - bumpWidth / 2, box.top(), bumpWidth, bump * 3));
    p.drawEllipse(head);
    // Cover the bump's lower outline so it grows out of the head.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(head.center().x() - bumpWidth / 2 + 1, box.top() + bump + 1, bumpWidth - 2, bump * 2));

    const int eyeY = head.top() + head.height() * 2 / 5;
    const int eyeDx = head.width() / 5;
    const int eye = qMax(1, head.width() / 12);
    p.setBrush(outline);
    p.drawRect(head.center().x() - eyeDx - eye / 2, eyeY, eye, eye + 1);
    p.drawRect(head.center().x() + eyeDx - eye / 2, eyeY, eye, eye + 1);
    if (head.width() >= 24) {
        p.setBrush(cheek);
        p.drawEllipse(QRect(head.left() + head.width() / 8, eyeY + eye + 2, eye * 2, eye + 1));
        p.drawEllipse(QRect(head.right() - head.width() / 8 - eye * 2, eyeY + eye + 2, eye * 2, eye + 1));
    }
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    const int mouth = head.width() / 3;
    p.drawArc(QRect(head.center().x() - mouth / 2, eyeY, mouth, head.height() / 3), 200 * 16, 140 * 16);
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
    Q_ASSERT(table.size() <= colours);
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

} // namespace

QImage Artwork::toolbarStrip()
{
    QImage canvas(kStripSize, QImage::Format_RGB32);
    QPainter p(&canvas);
    drawTartan(p, kStripSize);
    drawButton(p, kSaveButton, kHo, kZo, kN);
    drawButton(p, kFinishButton, kO, kWa, kRu);
    drawFace(p, kEmblem.adjusted(12, 1, -12, -1));
    p.end();
    return toIndexed(canvas, kStripColours);
}

QImage Artwork::icon()
{
    QImage canvas(kIconSize, QImage::Format_RGB32);
    canvas.fill(QColor(0xc0, 0xc0, 0xff));
    QPainter p(&canvas);
    drawFace(p, QRect(6, 0, 20, 21));
    const QColor memo{0x00, 0x00, 0xc0};
    const int left = (kIconSize.width() - (4 * 5 + 3)) / 2;
    drawGlyph(p, kM, QPoint(left, 24), memo);
    drawGlyph(p, kE, QPoint(left + 6, 24), memo);
    drawGlyph(p, kM, QPoint(left + 12, 24), memo);
    drawGlyph(p, kLetterO, QPoint(left + 18, 24), memo);
    p.end();
    return toIndexed(canvas, kIconColours);
}

QByteArray Artwork::iconFile(const QImage &icon)
{
    Q_ASSERT(icon.format() == QImage::Format_Indexed8 && icon.colorCount() <= 16);
    const int w = icon.width(), h = icon.height();
    const int xorRow = ((w * 4 + 31) / 32) * 4;
    const int andRow = ((w + 31) / 32) * 4;
    const quint32 imageBytes = 40 + 16 * 4 + quint32(xorRow * h) + quint32(andRow * h);

    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    // ICONDIR, then the one ICONDIRENTRY.
    s << quint16(0) << quint16(1) << quint16(1);
    s << quint8(w) << quint8(h) << quint8(16) << quint8(0) << quint16(1) << quint16(4) << imageBytes
      << quint32(6 + 16);
    // BITMAPINFOHEADER; the height counts the mask too.
    s << quint32(40) << qint32(w) << qint32(h * 2) << quint16(1) << quint16(4) << quint32(0)
      << quint32(xorRow * h + andRow * h) << qint32(0) << qint32(0) << quint32(16) << quint32(0);
    for (int i = 0; i < 16; ++i) {
        const QRgb c = i < icon.colorCount() ? icon.color(i) : qRgb(0, 0, 0);
        s << quint8(qBlue(c)) << quint8(qGreen(c)) << quint8(qRed(c)) << quint8(0);
    }
    // Rows bottom up; the mask is all clear, so every pixel shows.
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(xorRow, '\0');
        for (int x = 0; x < w; ++x)
            row[x / 2] = char(row[x / 2] | (icon.pixelIndex(x, y) << (x % 2 ? 0 : 4)));
        s.writeRawData(row.constData(), row.size());
    }
    const QByteArray mask(andRow * h, '\0');
    s.writeRawData(mask.constData(), mask.size());
    return out;
}
