// The committed artwork: its format, where its buttons lie, and that it is
// what the drawing code makes.

#include "Artwork.h"

#include <QFile>
#include <QImage>
#include <QtEndian>
#include <QtTest>

namespace {

QByteArray resource(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

template <typename T>
T little(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

// The smallest rectangle that holds every pixel of the colour within area.
QRect boundsOf(const QImage &image, QRgb colour, const QRect &area)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == colour)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

} // namespace

class ArtworkTest : public QObject {
    Q_OBJECT

private slots:
    void stripFormat()
    {
        const QByteArray bmp = resource(QStringLiteral(":/toolbar.bmp"));
        QVERIFY(bmp.startsWith("BM"));
        QCOMPARE(little<qint32>(bmp, 18), 300);     // width
        QCOMPARE(little<qint32>(bmp, 22), 50);      // height
        QCOMPARE(little<quint16>(bmp, 28), 8);      // bits a pixel
        QCOMPARE(little<quint32>(bmp, 30), 0u);     // uncompressed
        QCOMPARE(little<quint32>(bmp, 46), 128u);   // palette entries
        const QImage strip = QImage::fromData(bmp, "BMP");
        QCOMPARE(strip.format(), QImage::Format_Indexed8);
        QCOMPARE(strip.colorCount(), 128);
    }

    void buttonsFillTheirClickAreas_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::newRow("save") << Artwork::kSaveButton;
        QTest::newRow("finish") << Artwork::kFinishButton;
    }

    void buttonsFillTheirClickAreas()
    {
        QFETCH(QRect, area);
        const QImage strip = QImage::fromData(resource(QStringLiteral(":/toolbar.bmp")), "BMP");
        // The frame's outer line is drawn in a colour of its own.
        const QRgb frame = strip.pixel(area.topLeft());
        // The frame is the button's edge: around the area it ends exactly there.
        QCOMPARE(boundsOf(strip, frame, area.adjusted(-8, -8, 8, 8) & strip.rect()), area);
        // Nothing of the frame's colour outside the two buttons.
        const QRect both = Artwork::kSaveButton | Artwork::kFinishButton;
        QVERIFY(both.contains(boundsOf(strip, frame, strip.rect())));
    }

    void emblemLiesInItsClickArea()
    {
        const QImage strip = QImage::fromData(resource(QStringLiteral(":/toolbar.bmp")), "BMP");
        const QPoint centre = Artwork::kEmblem.center();
        const QRect face = boundsOf(strip, strip.pixel(centre), strip.rect());
        QVERIFY(!face.isEmpty());
        QVERIFY(Artwork::kEmblem.contains(face));
    }

    void iconFormat()
    {
        const QByteArray ico = resource(QStringLiteral(":/kobunote.ico"));
        QCOMPARE(little<quint16>(ico, 2), 1);        // an icon
        QCOMPARE(little<quint16>(ico, 4), 1);        // one image
        QCOMPARE(quint8(ico[6]), 32);                // width
        QCOMPARE(quint8(ico[7]), 32);                // height
        QCOMPARE(quint8(ico[8]), 16);                // colours
        QCOMPARE(little<quint16>(ico, 12), 4);       // bits a pixel
        const QImage icon = QImage::fromData(ico, "ICO");
        QCOMPARE(icon.size(), QSize(32, 32));
    }

    void committedFilesAreWhatTheCodeDraws()
    {
        const QImage strip = QImage::fromData(resource(QStringLiteral(":/toolbar.bmp")), "BMP");
        QCOMPARE(strip.convertToFormat(QImage::Format_RGB32),
                 Artwork::toolbarStrip().convertToFormat(QImage::Format_RGB32));
        QCOMPARE(resource(QStringLiteral(":/kobunote.ico")), Artwork::iconFile(Artwork::icon()));
    }
};

QTEST_MAIN(ArtworkTest)
#include "ArtworkTest.moc"
