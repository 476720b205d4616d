// The toolbar strip as the real window shows it on a screen of its own scale
// (each run has one, see CMakeLists.txt): the image drawn for that scale,
// pixel for pixel, its buttons exactly under the click areas.

#include "Form1.h"
#include "FormDesign.h"
#include "PixelBounds.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

namespace design = kobunote::design;

namespace {

QRect qrect(const design::Rect &r) { return QRect(r.left, r.top, r.width, r.height); }

} // namespace

class Form1StripTest : public QObject {
    Q_OBJECT

private slots:
    void stripIsDrawnForTheScreensScale()
    {
        const int dpi = qEnvironmentVariableIntValue("KOBUNOTE_SCREEN_DPI");
        QVERIFY(dpi > 0);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        kobunote::qt::Form1 form(
            kobunote::MemoFile::at(folder.filePath(QStringLiteral("kobunote.mem")).toStdU16String()));
        QVERIFY(form.load());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const qreal scale = qreal(dpi) / design::kDesignDpi;
        QCOMPARE(form.devicePixelRatioF(), scale);

        auto *picture = form.findChild<QLabel *>(QStringLiteral("Picture1"));
        QVERIFY(picture);
        const QPixmap strip = picture->pixmap();
        QCOMPARE(strip.devicePixelRatio(), scale);
        QImage drawn(QStringLiteral(":/toolbar-%1.bmp").arg(dpi));
        drawn.setDevicePixelRatio(scale);
        QCOMPARE(strip.toImage().convertToFormat(QImage::Format_RGB32), drawn.convertToFormat(QImage::Format_RGB32));

        // What the box shows, in the screen's own pixels.
        const QImage shown = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), qrect(design::pixels(design::kPicture1Twips, dpi)).size());
        QCOMPARE(shown, drawn.copy(QRect(QPoint(0, 0), shown.size())).convertToFormat(QImage::Format_RGB32));
        for (const auto &[name, twips] : {std::pair{"Hozon", design::kHozonTwips}, std::pair{"Owaru", design::kOwaruTwips}}) {
            const QRect area = qrect(design::pixels(twips, dpi));
            // The click area, in the screen's pixels, where the windows
            // lay it at this DPI.
            const QRect logical = form.findChild<QAbstractButton *>(QString::fromLatin1(name))->geometry();
            QCOMPARE(QRect(qRound(logical.x() * scale), qRound(logical.y() * scale), qRound(logical.width() * scale),
                           qRound(logical.height() * scale)),
                     area);
            // The button's frame ends exactly at its edge.
            const QRgb frame = shown.pixel(area.topLeft());
            QCOMPARE(boundsOf(shown, frame, area.adjusted(-8, -8, 8, 8) & shown.rect()), area);
        }
    }
};

QTEST_MAIN(Form1StripTest)
#include "Form1StripTest.moc"
