// The committed artwork: its formats, where the strip's buttons lie at each
// DPI, and that every file is what the drawing code makes.

#include "Artwork.h"
#include "PixelBounds.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <QtTest>

namespace {

// Reads the artwork built into the test as resources and checks it from two sides: its raw bytes
// and pixels against fixed expectations, and its pixels against what Artwork draws afresh. Helpers
// load a resource, turn design rectangles in twips into pixel rectangles and pick little-endian
// numbers out of file headers. The test slots build on these, with their _data partners supplying
// a row for each DPI or icon size. The tests share no state, so they can run in any order.
QByteArray contentOf(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A click area at a DPI, as the windows lay it over the strip.
QRect clickArea(const kobunote::design::Rect &twips, int dpi)
{
    // Goes through the design code's own conversion, so rounding at 120 dpi and the like matches
    // the layout instead of being redone here.
    const kobunote::design::Rect r = kobunote::design::pixels(twips, dpi);
    return QRect(r.left, r.top, r.width, r.height);
}

QString stripResource(int dpi) { return QStringLiteral(":/") + Artwork::stripFileName(dpi); }

QImage strip(int dpi) { return QImage::fromData(contentOf(stripResource(dpi)), "BMP"); }

// Reads a T stored low byte first. There is no bounds check: the caller makes sure that offset +
// sizeof(T) lies within the bytes.
template <typename T>
T little(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

struct IconEntry {
    int width;
    int height;
    int colours;
    int bitsPerPixel;
    QByteArray bytes;
};

// Splits an .ico file by its directory: a 6-byte header with the image count at offset 4, then 16
// bytes an entry. Entry 1, for example, starts at 6 + 16 = 22.
std::vector<IconEntry> entriesOf(const QByteArray &ico)
{
    std::vector<IconEntry> entries;
    const int count = little<quint16>(ico, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 6 + 16 * i;
        // A side is stored in one byte, which cannot hold 256, so the format writes that size as
        // 0.
        const auto side = [](quint8 stored) { return stored ? int(stored) : 256; };
        entries.push_back({side(quint8(ico[at])), side(quint8(ico[at + 1])), quint8(ico[at + 2]),
                           little<quint16>(ico, at + 6),
                           ico.mid(little<quint32>(ico, at + 12), little<quint32>(ico, at + 8))});
    }
    return entries;
}

} // namespace

class ArtworkTest : public QObject {
    Q_OBJECT

private slots:
    void stripFormat_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QSize>("size");
        // 300 × 50 at 96 dpi, scaled and rounded up.
        QTest::newRow("96 dpi") << 96 << QSize(300, 50);
        // The height shows the rounding up: 50 × 120 / 96 = 62.5, so 63.
        QTest::newRow("120 dpi") << 120 << QSize(375, 63);
        QTest::newRow("144 dpi") << 144 << QSize(450, 75);
        QTest::newRow("192 dpi") << 192 << QSize(600, 100);
    }

    void stripFormat()
    {
        QFETCH(int, dpi);
        QFETCH(QSize, size);
        QCOMPARE(Artwork::stripSize(dpi), size);
        const QByteArray bmp = contentOf(stripResource(dpi));
        QVERIFY(bmp.startsWith("BM"));
        QCOMPARE(little<qint32>(bmp, 18), size.width());
        QCOMPARE(little<qint32>(bmp, 22), size.height());
        QCOMPARE(little<quint16>(bmp, 28), 8);    // bits a pixel
        QCOMPARE(little<quint32>(bmp, 30), 0u);   // uncompressed
        QCOMPARE(little<quint32>(bmp, 46), 128u); // palette entries
        const QImage image = QImage::fromData(bmp, "BMP");
        QCOMPARE(image.format(), QImage::Format_Indexed8);
        QCOMPARE(image.colorCount(), 128);

        // The Windows program's copy: the same pixels and palette, run-length
        // encoded, as another reader than Windows' own decodes them.
        const QByteArray compact = contentOf(QStringLiteral(KOBUNOTE_ASSETS "/") + Artwork::compactStripFileName(dpi));
        QVERIFY(compact.startsWith("BM"));
        QCOMPARE(little<quint32>(compact, 30), 1u); // BI_RLE8
        QCOMPARE(little<quint32>(compact, 46), 128u);
        QVERIFY2(compact.size() * 2 < bmp.size(), qPrintable(QString::number(compact.size())));
        const QImage decoded = QImage::fromData(compact, "BMP");
        QCOMPARE(decoded.size(), size);
        QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), image.convertToFormat(QImage::Format_RGB32));
    }

    void buttonsFillTheirClickAreas_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QRect>("area");
        // Two rows a DPI, one for each button, so a failure names both the button and the DPI.
        for (int dpi : kobunote::design::kStripDpis) {
            QTest::addRow("save, %d dpi", dpi) << dpi << clickArea(kobunote::design::kHozonTwips, dpi);
            QTest::addRow("finish, %d dpi", dpi) << dpi << clickArea(kobunote::design::kOwaruTwips, dpi);
        }
    }

    void buttonsFillTheirClickAreas()
    {
        QFETCH(int, dpi);
        QFETCH(QRect, area);
        const QImage image = strip(dpi);
        // The frame's outer line is drawn in a colour of its own.
        const QRgb frame = image.pixel(area.topLeft());
        // The frame is the button's edge: around the area it ends exactly there.
        QCOMPARE(boundsOf(image, frame, area.adjusted(-8, -8, 8, 8) & image.rect()), area);
        // Nothing of the frame's colour outside the two buttons.
        const QRect both =
            clickArea(kobunote::design::kHozonTwips, dpi) | clickArea(kobunote::design::kOwaruTwips, dpi);
        QVERIFY(both.contains(boundsOf(image, frame, image.rect())));
    }

    void emblemLiesInItsClickArea_data()
    {
        QTest::addColumn<int>("dpi");
        for (int dpi : kobunote::design::kStripDpis)
            QTest::addRow("%d dpi", dpi) << dpi;
    }

    void emblemLiesInItsClickArea()
    {
        QFETCH(int, dpi);
        const QImage image = strip(dpi);
        const QRect emblem = clickArea(kobunote::design::kKobuTwips, dpi);
        // The colour is sampled at the middle of the click area, then looked for over the whole
        // strip. The same colour anywhere outside the area would stretch the bounds and fail the
        // check below.
        const QRect face = boundsOf(image, image.pixel(emblem.center()), image.rect());
        QVERIFY(!face.isEmpty());
        QVERIFY(emblem.contains(face));
        // Drawn at the size of the DPI, not the 96-dpi face scaled.
        QVERIFY(face.height() >= emblem.height() * 3 / 4);
    }

    void iconHoldsEverySize()
    {
        const std::vector<IconEntry> entries = entriesOf(contentOf(QStringLiteral(":/kobunote.ico")));
        // One more than the listed sizes, for the classic entry.
        QCOMPARE(entries.size(), kobunote::design::kIconSizesPixels.size() + 1);
        for (std::size_t i = 0; i < kobunote::design::kIconSizesPixels.size(); ++i) {
            const int size = kobunote::design::kIconSizesPixels[i];
            QCOMPARE(entries[i].width, size);
            QCOMPARE(entries[i].height, size);
            QCOMPARE(entries[i].bitsPerPixel, 32);
            // The largest as PNG, as Windows takes it; the others as bitmaps.
            QCOMPARE(entries[i].bytes.startsWith("\x89PNG"), size == 256);
        }
        // The classic entry comes last, 32 × 32 in 16 colours.
        const IconEntry &classic = entries.back();
        QCOMPARE(classic.width, 32);
        QCOMPARE(classic.colours, 16);
        QCOMPARE(classic.bitsPerPixel, 4);
        // The bitmap's own header has its bit count at offset 14; it must agree with the directory
        // entry.
        QCOMPARE(little<quint16>(classic.bytes, 14), 4);
    }

    void iconSizes_data()
    {
        QTest::addColumn<int>("size");
        for (int size : kobunote::design::kIconSizesPixels)
            QTest::addRow("%d px", size) << size;
    }

    void iconSizes()
    {
        QFETCH(int, size);
        const QImage icon = Artwork::icon(size);
        QCOMPARE(icon.size(), QSize(size, size));
        // A sheet with rounded corners: transparent outside them, opaque within.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(size - 1, size - 1)), 0);
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
        // The middle of the top edge is opaque, so the sheet reaches the icon's edge and the
        // transparency is the corners' alone.
        QCOMPARE(qAlpha(icon.pixel(size / 2, 0)), 255);
    }

    void committedFilesAreWhatTheCodeDraws()
    {
        for (int dpi : kobunote::design::kStripDpis) {
            QCOMPARE(strip(dpi).convertToFormat(QImage::Format_RGB32),
                     Artwork::toolbarStrip(dpi).convertToFormat(QImage::Format_RGB32));
            QCOMPARE(contentOf(QStringLiteral(KOBUNOTE_ASSETS "/") + Artwork::compactStripFileName(dpi)),
                     Artwork::compactStripFile(dpi));
        }
        QCOMPARE(contentOf(QStringLiteral(":/kobunote.ico")), Artwork::iconFile());
        for (int size : kobunote::design::kIconSizesPixels) {
            const QImage theme(QStringLiteral(KOBUNOTE_ASSETS "/") + Artwork::themeIconPath(size));
            QCOMPARE(theme.convertToFormat(QImage::Format_ARGB32), Artwork::icon(size));
        }
    }

    void iconFileReadsBackAsDrawn()
    {
        // As a reader of .ico files takes it: Qt's here, a shell's on Windows.
        QBuffer file;
        // The buffer is left closed; QImageReader opens it for reading itself.
        file.setData(contentOf(QStringLiteral(":/kobunote.ico")));
        QImageReader reader(&file, "ico");
        QCOMPARE(reader.imageCount(), int(kobunote::design::kIconSizesPixels.size()) + 1);
        for (std::size_t i = 0; i < kobunote::design::kIconSizesPixels.size(); ++i) {
            QVERIFY(reader.jumpToImage(int(i)));
            QCOMPARE(reader.read().convertToFormat(QImage::Format_ARGB32), Artwork::icon(kobunote::design::kIconSizesPixels[i]));
        }
        QVERIFY(reader.jumpToImage(int(kobunote::design::kIconSizesPixels.size())));
        const QImage classic = reader.read();
        // RGB32 has no alpha, so this compares the colours and not the transparency.
        QCOMPARE(classic.convertToFormat(QImage::Format_RGB32), Artwork::classicIcon().convertToFormat(QImage::Format_RGB32));
    }
};

QTEST_MAIN(ArtworkTest)
#include "ArtworkTest.moc"
