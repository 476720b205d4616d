// Where the real window opens on the screen it is given: each run of this
// test has a screen of its own (see CMakeLists.txt) and is told where the
// client area must be.

#include "Form1.h"

#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

using kobunote::qt::Form1;

class Form1PlacementTest : public QObject {
    Q_OBJECT

private slots:
    void opensWhereItIsReachable()
    {
        const QStringList expected = qEnvironmentVariable("KOBUNOTE_EXPECTED_CLIENT").split(QLatin1Char(','));
        QCOMPARE(expected.size(), 2);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const std::filesystem::path memo = folder.filePath(QStringLiteral("kobunote.mem")).toStdU16String();
        Form1 form(kobunote::MemoFile::at(memo));
        QVERIFY(form.load());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QCOMPARE(form.geometry(), QRect(expected[0].toInt(), expected[1].toInt(), 313, 250));
        const QRect available = form.screen()->availableGeometry();
        // The frame is on the screen too, unless the screen is too small for
        // it; the caption's corner always is.
        if (available.width() >= form.frameGeometry().width() && available.height() >= form.frameGeometry().height())
            QVERIFY(available.contains(form.frameGeometry()));
        QVERIFY(form.frameGeometry().left() >= available.left());
        QVERIFY(form.frameGeometry().top() >= available.top());
    }
};

QTEST_MAIN(Form1PlacementTest)
#include "Form1PlacementTest.moc"
