// The window at start: its layout, looks and the memo it opens with.

#include "Form1.h"
#include "MemoBox.h"
#include "MessageBoxAnswerer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QScrollBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>

using kobunote::qt::Form1;
using kobunote::qt::MemoBox;

namespace {

// Coordinates must not be negative, as the integer division cuts toward zero. 7 twips give 29 / 30
// = 0 and 8 give 31 / 30 = 1.
QRect pixels(int left, int top, int width, int height)
{
    // 15 twips to a pixel, rounded to the nearest.
    const auto px = [](int twips) { return (twips * 2 + 15) / 30; };
    return QRect(px(left), px(top), px(width), px(height));
}

// A failed check in here returns from this helper only. The test is marked failed, but its caller
// carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class Form1Test : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each slot and again before each data row, so a memo written by one
    // row is gone before the next. Removing a symbolic link takes away the link, not its target.
    void init()
    {
        QVERIFY(m_folder.isValid());
        m_memo = m_folder.filePath(QStringLiteral("kobunote.mem"));
        QFile::remove(m_memo);
    }

    void controlGeometry_data();
    void controlGeometry();
    void windowAtItsPlaceWithFixedSize();
    void windowIconIsTheIconFile();
    void windowFlags();
    void colours();
    void startState();
    void clickAreasPaintNothingAndTakeNoFocus();
    void accessibleTree();
    void noMemoFile();
    void storedMemo_data();
    void storedMemo();
    void readFailureShowsErrorAndNoWindow();
    void memoBoxDrawsInJapaneseFromItsFirstPaint_data();
    void memoBoxDrawsInJapaneseFromItsFirstPaint();
    void longLinesKeepTheirText_data();
    void longLinesKeepTheirText();

private:
    // Gives a form that is neither loaded nor shown. Geometry and flags can be checked at once,
    // while memo text needs load() and pixels or focus need show().
    std::unique_ptr<Form1> makeForm()
    {
        const std::filesystem::path path = m_memo.toStdU16String();
        return std::make_unique<Form1>(kobunote::MemoFile::at(path));
    }

    // Lives as long as the test object and deletes the folder with it, so whatever init() leaves
    // there stays until the last slot is done.
    QTemporaryDir m_folder;
    QString m_memo;
};

void Form1Test::controlGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    // Left, top, width, height in twips; the click areas inside Picture1.
    QTest::newRow("Picture1") << "Picture1" << QRect(120, 120, 4455, 735);
    // Positions count from the parent's corner. 240, 120, 1095, 495 twips become 16, 8, 73, 33
    // pixels within Picture1, which itself starts at 8, 8 in the window.
    QTest::newRow("Hozon") << "Hozon" << QRect(240, 120, 1095, 495);
    QTest::newRow("Kobu") << "Kobu" << QRect(1680, 0, 1095, 735);
    QTest::newRow("Owaru") << "Owaru" << QRect(3120, 120, 1095, 495);
    QTest::newRow("Label1") << "Label1" << QRect(2280, 840, 2295, 255);
    QTest::newRow("txt1") << "txt1" << QRect(120, 1080, 4455, 2535);
    QTest::newRow("txtFlag") << "txtFlag" << QRect(4920, 240, 135, 255);
}

void Form1Test::controlGeometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    auto form = makeForm();
    QWidget *control = form->findChild<QWidget *>(name);
    QVERIFY(control);
    // geometry() is relative to the parent, so these numbers mean something only together with the
    // parent check that follows.
    QCOMPARE(control->geometry(), pixels(twips.x(), twips.y(), twips.width(), twips.height()));
    const bool inPicture = name == "Hozon" || name == "Kobu" || name == "Owaru";
    QCOMPARE(control->parentWidget()->objectName(), inPicture ? QStringLiteral("Picture1") : QStringLiteral("Form1"));
}

void Form1Test::windowAtItsPlaceWithFixedSize()
{
    auto form = makeForm();
    QVERIFY(form->load());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
    // The twips come to 178, 414 for the corner and 313 by 250 for the size. geometry() leaves out
    // the frame, so this is the client area, counted from the primary screen's corner.
    QCOMPARE(form->geometry(), pixels(2670, 6210, 4695, 3750).translated(origin));
    QCOMPARE(form->geometry().size(), QSize(313, 250));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QCOMPARE(form->windowTitle(), QStringLiteral("こぶのーと"));
    QVERIFY(!form->windowIcon().isNull());
    // The memo box lies over the notice's last 15 twips.
    QWidget *notice = form->findChild<QWidget *>("Label1");
    QWidget *memo = form->findChild<QWidget *>("txt1");
    // QRect's bottom() is the last row inside, top + height - 1. The notice covers rows 56 to 72
    // and the memo starts at 72, so a difference of 0 means one shared row.
    QCOMPARE(notice->geometry().bottom() - memo->geometry().top(), 0);
    const QPoint lastRow(notice->geometry().center().x(), notice->geometry().bottom());
    QWidget *onTop = form->childAt(lastRow);
    // childAt() returns the deepest widget, which may be the text box's inner viewport and not the
    // box itself, so descendants count too.
    QVERIFY(onTop == memo || memo->isAncestorOf(onTop));
    // The flag is out of sight, past the client area's right edge.
    QVERIFY(form->findChild<QWidget *>("txtFlag")->geometry().left() >= form->width());
}

void Form1Test::windowIconIsTheIconFile()
{
    // The window makes its icon by itself: every size
    // of the file, each image the one QIcon takes from it (as drawn: alpha
    // applied).
    auto form = makeForm();
    const QIcon file(QStringLiteral(":/kobunote.ico"));
    const QIcon icon = form->windowIcon();
    QCOMPARE(icon.availableSizes(), file.availableSizes());
    QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
    for (const QSize &size : file.availableSizes()) {
        const QImage shown = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(shown.size(), size);
        QCOMPARE(shown, file.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

void Form1Test::windowFlags()
{
    auto form = makeForm();
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags.testFlag(Qt::Window));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // With this hint Qt adds no title bar parts by default, so the title, system menu and close
    // button have to be asked for one by one.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
}

void Form1Test::colours()
{
    auto form = makeForm();
    QVERIFY(form->autoFillBackground());
    QCOMPARE(form->palette().color(QPalette::Window), QColor(192, 192, 255));
    auto *notice = form->findChild<QLabel *>("Label1");
    QCOMPARE(notice->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(notice->alignment().testFlag(Qt::AlignRight));
    // A label that filled its own background would hide the window's colour behind the text.
    QVERIFY(!notice->autoFillBackground());
    QVERIFY(!notice->text().isEmpty());
    // What the window shows of the notice is blue on the window's colour.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QImage shot = form->grab().toImage();
    bool blue = false;
    // Drops the two lowest rows, the last of which lies under the memo box.
    const QRect area = notice->geometry().adjusted(0, 0, 0, -2);
    // Smoothed letters are mostly blends of the two colours, so one pixel of pure blue is enough
    // and ends the search. Positions are multiplied by the pixel ratio because the grabbed image
    // is in device pixels.
    for (int y = area.top(); y <= area.bottom() && !blue; ++y)
        for (int x = area.left(); x <= area.right() && !blue; ++x)
            blue = QColor(shot.pixel(x * shot.devicePixelRatio(), y * shot.devicePixelRatio())) == QColor(0, 0, 255);
    QVERIFY(blue);
    // Left of the right-aligned text the window's colour shows through.
    QCOMPARE(QColor(shot.pixel(area.left() + 1, area.center().y())), QColor(192, 192, 255));
}

void Form1Test::startState()
{
    auto form = makeForm();
    QVERIFY(form->load());
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(form->findChild<QLabel *>("txtFlag")->text(), QStringLiteral("1"));
    QCOMPARE(QApplication::focusWidget(), form->findChild<QWidget *>("txt1"));
    auto *memo = form->findChild<MemoBox *>("txt1");
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(memo->verticalScrollBar()->isVisible());
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(memo->testAttribute(Qt::WA_InputMethodEnabled));
}

void Form1Test::clickAreasPaintNothingAndTakeNoFocus()
{
    auto form = makeForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto *picture = form->findChild<QLabel *>("Picture1");
    const QImage strip = picture->pixmap().toImage();
    // grab() draws the label together with its children, so anything a click area painted would
    // show up as a difference from the strip. QImage comparison also looks at the format, hence
    // the conversion on both sides.
    const QImage shown = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The strip shows unscaled from its corner, cut off at the box's size.
    QCOMPARE(shown.size(), QSize(297, 49));
    QCOMPARE(shown, strip.copy(0, 0, 297, 49).convertToFormat(QImage::Format_RGB32));
    const QStringList names{"Hozon", "Kobu", "Owaru"};
    // The empty entry stands for a name not compared here. It must still be non-empty, and
    // accessibleTree() checks its exact wording.
    const QStringList spoken{QStringLiteral("ほぞん"), QString(), QStringLiteral("おわる")};
    for (int i = 0; i < names.size(); ++i) {
        auto *area = form->findChild<QAbstractButton *>(names[i]);
        QVERIFY(area);
        // Without this a click on the strip would take the keyboard focus away from the memo.
        QCOMPARE(area->focusPolicy(), Qt::NoFocus);
        QVERIFY(!area->accessibleName().isEmpty());
        if (!spoken[i].isEmpty())
            QCOMPARE(area->accessibleName(), spoken[i]);
    }
}

namespace {
struct Node {
    QString objectName;
    QAccessible::Role role;
    QString name;
};

// Walks depth first and lists a parent before its children. The form itself is not listed, and a
// failed check ends only the current level.
void collect(QAccessibleInterface *parent, QList<Node> &nodes)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface *child = parent->child(i);
        QVERIFY(child);
        // The tree holds together both ways, as a screen reader walks it.
        QCOMPARE(parent->indexOfChild(child), i);
        QCOMPARE(child->parent()->object(), parent->object());
        nodes << Node{child->object()->objectName(), child->role(), child->text(QAccessible::Name)};
        collect(child, nodes);
    }
}
} // namespace

void Form1Test::accessibleTree()
{
    auto form = makeForm();
    QVERIFY(form->load());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QList<Node> nodes;
    collect(QAccessible::queryAccessibleInterface(form.get()), nodes);
    QHash<QString, Node> named;
    for (const Node &node : nodes) {
        // Nodes with no object name share the empty key and overwrite one another there. The name
        // check below therefore runs on each node in the loop and not on the hash.
        named.insert(node.objectName, node);
        // The roll-up flag would be read out as a stray "1".
        QVERIFY2(node.name != QStringLiteral("1"), qPrintable(node.objectName));
    }
    QVERIFY(!named.contains(QStringLiteral("txtFlag")));
    QCOMPARE(named.value("txt1").role, QAccessible::EditableText);
    QCOMPARE(named.value("txt1").name, QStringLiteral("メモ"));
    const QStringList areas{"Hozon", "Kobu", "Owaru"};
    const QStringList spoken{QStringLiteral("ほぞん"), QStringLiteral("こぶ (まきあげ)"), QStringLiteral("おわる")};
    for (int i = 0; i < areas.size(); ++i) {
        // Checked first because value() on an absent key returns a default Node, whose mismatch
        // would not say which area is absent.
        QVERIFY2(named.contains(areas[i]), qPrintable(areas[i]));
        QCOMPARE(named.value(areas[i]).role, QAccessible::Button);
        QCOMPARE(named.value(areas[i]).name, spoken[i]);
    }
    QVERIFY(named.contains(QStringLiteral("Label1")));
    QVERIFY(named.contains(QStringLiteral("Picture1")));
}

void Form1Test::noMemoFile()
{
    auto form = makeForm();
    QVERIFY(form->load());
    QCOMPARE(form->findChild<MemoBox *>("txt1")->text(), QString());
    QVERIFY(!QFile::exists(m_memo));
    QVERIFY(QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

void Form1Test::storedMemo_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("several lines") << QByteArray("\"abc\r\ndef, ghi\r\n  jkl  \"\r\n")
                                   << QStringList{"abc", "def, ghi", "  jkl  "};
    // The line break inside the quotes belongs to the text and gives a second, empty line. The one
    // after the closing quote only ends the record.
    QTest::newRow("trailing line break") << QByteArray("\"abc\r\n\"\r\n") << QStringList{"abc", ""};
    QTest::newRow("no line end added") << QByteArray("\"abc\"\r\n") << QStringList{"abc"};
    // These bytes are Shift-JIS, while longLinesAreLaidOutCheaply() writes its Japanese as UTF-8.
    // Both are expected to load.
    QTest::newRow("japanese") << QByteArray("\"\x82\xa0\x82\xa2\"\r\n") << QStringList{QStringLiteral("あい")};
    QTest::newRow("lone CR and LF") << QByteArray("\"a\rb\nc\"\r\n") << QStringList{"a", "b", "c"};
    // An empty document still has one block, so one empty line is expected and not an empty list.
    QTest::newRow("empty record") << QByteArray("\"\"\r\n") << QStringList{""};
}

void Form1Test::storedMemo()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, lines);
    writeFile(m_memo, file);
    auto form = makeForm();
    QVERIFY(form->load());
    auto *memo = form->findChild<MemoBox *>("txt1");
    QCOMPARE(memo->lineCount(), lines.size());
    QCOMPARE(memo->text(), lines.join(QLatin1Char('\n')));
    // Reading changed nothing on disk.
    QFile again(m_memo);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), file);
}

void Form1Test::memoBoxDrawsInJapaneseFromItsFirstPaint_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("atStart");
    for (const bool atStart : {false, true}) {
        const char *how = atStart ? ", shown at start" : "";
        QTest::addRow("no memo%s", how) << QByteArray() << atStart;
        QTest::addRow("empty memo%s", how) << QByteArray("\"\"\r\n") << atStart;
        QTest::addRow("japanese memo%s", how) << QByteArray("\"\x82\xa0\x82\xa2\"\r\n") << atStart;
    }
}

void Form1Test::memoBoxDrawsInJapaneseFromItsFirstPaint()
{
    // The box takes its Japanese font only once the window is on the
    // screen: never later than its first paint, and at start as soon as
    // the window is shown, while the window manager maps it.
    QFETCH(QByteArray, file);
    QFETCH(bool, atStart);
    if (!file.isNull())
        writeFile(m_memo, file);
    auto form = makeForm();
    QVERIFY(form->load());
    auto *memo = form->findChild<MemoBox *>("txt1");
    struct FirstPaint : QObject {
        QStringList families;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && families.isEmpty())
                families = static_cast<QWidget *>(watched)->font().families();
            return false;
        }
    } firstPaint;
    memo->viewport()->installEventFilter(&firstPaint);
    if (atStart) {
        form->showAtStart();
        QCOMPARE(memo->font().families().value(0), QStringLiteral("Noto Sans CJK JP"));
    } else {
        form->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_VERIFY(!firstPaint.families.isEmpty());
    QCOMPARE(firstPaint.families.value(0), QStringLiteral("Noto Sans CJK JP"));
    QCOMPARE(memo->font().families(), firstPaint.families);
    memo->viewport()->removeEventFilter(&firstPaint);
}

void Form1Test::readFailureShowsErrorAndNoWindow()
{
    // A loop of links exists but cannot be opened, even by root.
    QVERIFY(QFile::link(QStringLiteral("loop"), m_memo));
    // The targets are relative, so each link resolves inside the folder: the memo leads to "loop"
    // and "loop" back to the memo. init() removes only the first of them.
    QVERIFY(QFile::link(QStringLiteral("kobunote.mem"), m_folder.filePath(QStringLiteral("loop"))));
    // Has to exist before load(), which would otherwise wait on the modal box with nobody to press
    // OK.
    MessageBoxAnswerer answerer;
    auto form = makeForm();
    QVERIFY(!form->load());
    QCOMPARE(answerer.seen().size(), 1);
    const auto &box = answerer.seen().first();
    QCOMPARE(box.title, QStringLiteral("コブノート"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QStringList{"OK"});
    QVERIFY2(box.text.contains(QDir::toNativeSeparators(m_memo)), qPrintable(box.text));
    QVERIFY2(box.text.contains(QString::fromLocal8Bit(std::strerror(ELOOP))), qPrintable(box.text));
    QVERIFY(!form->isVisible());
    // The failed read must leave the link as it was, not put a file in its place.
    QVERIFY(QFileInfo(m_memo).isSymLink());
}

void Form1Test::longLinesKeepTheirText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("typed");
    const QString many = QStringList(1000, QString(40, 'm')).join('\n');
    const QString words = QStringList(600, QStringLiteral("word")).join(' ');
    const QString japanese = QString(1500, QChar(0x3053)) + QString(1500, QChar(0x6F22));
    QTest::newRow("ordinary memo") << "abc\ndef" << "" << "";
    QTest::newRow("many short lines") << many << "" << "";
    QTest::newRow("stored long line") << QString(30000, 'a') << "" << "";
    QTest::newRow("long line of words") << words << "" << "";
    QTest::newRow("long line of Japanese") << japanese << "" << "";
    QTest::newRow("words, then a long run") << words + ' ' + QString(6000, 'z') << "" << "";
    QTest::newRow("long line pasted") << "abc" << QString(30000, 'p') << "";
    QTest::newRow("short lines pasted") << "abc" << many << "";
    QTest::newRow("line typed long") << QString(7998, 'a') << "" << "xyz";
}

void Form1Test::longLinesKeepTheirText()
{
    // Shown, pasted into and typed at the end of: the text stays exactly
    // what was stored, pasted and typed, and the cursor's line is in view.
    QFETCH(QString, stored);
    QFETCH(QString, pasted);
    QFETCH(QString, typed);
    QByteArray record = "\"" + stored.toUtf8() + "\"\r\n";
    record.replace("\n", "\r\n");
    record.replace("\r\r\n", "\r\n");
    writeFile(m_memo, record);
    auto form = makeForm();
    QVERIFY(form->load());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto *memo = form->findChild<MemoBox *>("txt1");
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    if (!pasted.isEmpty()) {
        QApplication::clipboard()->setText(pasted);
        memo->paste();
    }
    if (!typed.isEmpty())
        QTest::keyClicks(memo, typed);
    QCoreApplication::processEvents();

    const QString all = stored + pasted + typed;
    QCOMPARE(memo->text(), all);
    QCOMPARE(memo->lineCount(), int(all.count('\n')) + 1);
    QCOMPARE(memo->cursorPosition(), all.size());
    QVERIFY(memo->viewport()->rect().contains(memo->viewport()->mapFrom(memo, memo->cursorRect().center())));
}

// Runs the slots in the order they are declared, with the application object already made. The
// .moc is included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(Form1Test)
#include "Form1Test.moc"
