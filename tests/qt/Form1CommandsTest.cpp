// Save, finish, closing and roll-up, driven as a user drives them.

#include "Form1.h"
#include "MemoBox.h"
#include "MemoClaim.h"
#include "MessageBoxAnswerer.h"
#include "SignalWatcher.h"

#include <QAbstractButton>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>

using kobunote::qt::Form1;
using kobunote::qt::MemoBox;
using kobunote::qt::SignalWatcher;

namespace {

// Drives a real Form1 through its child widgets and compares three things afterwards: the memo
// file's bytes, the message boxes that appeared and the state of the window. Most tests call
// makeForm, which writes a starting memo, loads and shows the form and begins to count its ended
// signal; then they change the box, trigger a command and look at the results. A
// MessageBoxAnswerer or a timer must be in place before the command, because a modal box holds up
// the call that opened it. Each test gets a fresh folder, while rescued memos go to a state folder
// shared by the run.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A text no memo has, so that a missing file is not taken for an empty one. A folder at the
    // path gives it too.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// Fifteen twips a pixel, rounded to the nearest: 3750 gives 7515 / 30 = 250, and 965 gives 1945 /
// 30 = 64 after the fraction is dropped.
int twipsToPixels(int twips) { return (twips * 2 + 15) / 30; }

} // namespace

class Form1CommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Rescued memos go to a folder of the test's own.
        m_state = std::make_unique<QTemporaryDir>();
        QVERIFY(m_state->isValid());
        // Set before the first form is made, so that no test writes to the state folder of the
        // user who runs it.
        qputenv("XDG_STATE_HOME", m_state->path().toLocal8Bit());
    }
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        // Only the path is set here. The file does not exist until makeForm is given contents or
        // the program saves.
        m_memo = m_folder->filePath(QStringLiteral("kobunote.mem"));
        m_writes = 0;
    }
    void cleanup()
    {
        // The form goes first, while its memo's folder is still there.
        m_form.reset();
        // Undoes the read-only fault a test may have planted. Where there is no such file the call
        // just fails, and its result is ignored.
        QFile::setPermissions(m_memo, QFile::ReadOwner | QFile::WriteOwner);
        m_folder.reset();
    }

    void writes_data();
    void writes();
    void saveKeyWhereverTheFocusIs_data();
    void saveKeyWhereverTheFocusIs();
    void clickOutsideTheAreasDoesNothing();
    void memoDeletedWhileRunningIsCreatedAgain();
    void failedSaveKeepsEverything_data();
    void failedSaveKeepsEverything();
    void errorBoxShowsTheWholePath_data();
    void errorBoxShowsTheWholePath();
    void failedEndAsks_data();
    void failedEndAsks();
    void failedSystemEndRescuesWithoutABoxAndEnds();
    void unknownMemoPlaceKeepsTheMemo();
    void keptCopyIsNamedOnASecondLine();
    void pendingConversionIsSaved_data();
    void pendingConversionIsSaved();
    void journalTakesTypingAndLeavesTheConversion();
    void signalSavesAndEnds_data();
    void signalSavesAndEnds();
    void rollUp();
    void rollUpFlagHoldingAnythingElseExpands();
    void keysWhileRolledUpNeverReachTheMemo();
    void nextStartIsExpanded();

private:
    void makeForm(const QByteArray &stored = {})
    {
        if (!stored.isNull()) {
            QFile file(m_memo);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(stored);
        }
        const std::filesystem::path path = m_memo.toStdU16String();
        m_form = std::make_unique<Form1>(kobunote::MemoFile::at(path));
        QVERIFY(m_form->load());
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_endedSpy = std::make_unique<QSignalSpy>(m_form.get(), &Form1::ended);
    }
    QAbstractButton *area(const char *name) { return m_form->findChild<QAbstractButton *>(name); }
    MemoBox *memoBox() { return m_form->findChild<MemoBox *>("txt1"); }
    // Text put in as the user would: replacing all, as one edit.
    void typeOver(const QString &text) { memoBox()->replaceText(0, memoBox()->text().size(), text); }
    QLabel *flag() { return m_form->findChild<QLabel *>("txtFlag"); }
    void click(const char *name) { QTest::mouseClick(area(name), Qt::LeftButton); }
    // Ctrl+S as typed: to whatever has the focus in the active window.
    void pressSave()
    {
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : m_form.get(), Qt::Key_S, Qt::ControlModifier);
    }
    // The user's way to save or end: a click area, closing, or Ctrl+S.
    void act(const QString &event)
    {
        if (event == "close")
            QVERIFY(m_form->close());
        else if (event == "Ctrl+S")
            pressSave();
        else
            click(event.toLatin1().constData());
    }

    // Made once in initTestCase and kept for the whole run, unlike the folder below.
    std::unique_ptr<QTemporaryDir> m_state;
    std::unique_ptr<QTemporaryDir> m_folder;
    // Set anew by init; errorBoxShowsTheWholePath moves it into deeper folders before the form is
    // made.
    QString m_memo;
    std::unique_ptr<Form1> m_form;
    // Replaced by each makeForm, so its count starts at 0 with every form.
    std::unique_ptr<QSignalSpy> m_endedSpy;
    int m_writes = 0;
};

void Form1CommandsTest::writes_data()
{
    QTest::addColumn<QString>("event");
    // A null text leaves the box as loaded, while an empty one clears it; the rows for the
    // unchanged memo and the empty box differ in just this.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("rolledUp");
    // The whole file: the text in double quotes, inner quotes doubled, line breaks as CR LF and
    // one more CR LF at the end. The row with characters kept expects UTF-8, with its byte order
    // mark inside the opening quote.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("ends");

    const QString saved = QStringLiteral("ほぞんしました。");
    const QString ending = QStringLiteral("ほぞんしておわります。");
    const QByteArray twoLines("\"abc\r\ndef\"\r\n");
    // Every way to save, and to save and end.
    QTest::newRow("Hozon") << "Hozon" << "abc\ndef" << false << twoLines << saved << false;
    QTest::newRow("Ctrl+S") << "Ctrl+S" << "abc\ndef" << false << twoLines << saved << false;
    QTest::newRow("Owaru") << "Owaru" << "abc\ndef" << false << twoLines << ending << true;
    QTest::newRow("close") << "close" << "abc\ndef" << false << twoLines << ending << true;
    // What the memo box itself holds: the memo record's own rules are
    // MemoRecordTest's.
    QTest::newRow("rolled up, the box out of sight") << "Owaru" << "abc\ndef" << true << twoLines << ending << true;
    QTest::newRow("unchanged since the start") << "Hozon" << QString() << false << QByteArray("\"stored\"\r\n")
                                               << saved << false;
    QTest::newRow("empty box") << "Hozon" << "" << false << QByteArray("\"\"\r\n") << saved << false;
    // The box keeps no-break spaces and U+2028 as they are.
    QTest::newRow("characters kept") << "Hozon" << QStringLiteral("a\u00a0b\u2028c\n\"q\"\n") << false
                                     << QByteArray("\"\xEF\xBB\xBF" "a\xc2\xa0" "b\xe2\x80\xa8" "c\r\n\"\"q\"\"\r\n\"\r\n")
                                     << saved << false;
    // CR LF, a lone CR and U+2029 each make a line of their own in the box.
    QTest::newRow("line breaks") << "Hozon" << QStringLiteral("a\r\nb\rc\u2029d") << false
                                 << QByteArray("\"a\r\nb\r\nc\r\nd\"\r\n") << saved << false;
}

void Form1CommandsTest::writes()
{
    QFETCH(QString, event);
    QFETCH(QString, typed);
    QFETCH(bool, rolledUp);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(bool, ends);

    makeForm("\"stored\"\r\n");
    if (!typed.isNull())
        typeOver(typed);
    if (rolledUp)
        click("Kobu");
    const QString before = memoBox()->text();

    // Each box is looked at when it is shown: by then the file is written.
    QByteArray onDiskAtMessage;
    MessageBoxAnswerer answerer;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (QApplication::activeModalWidget() && onDiskAtMessage.isNull())
            onDiskAtMessage = readFile(m_memo);
    });
    watch.start(1);

    act(event);

    QCOMPARE(answerer.seen().size(), 1);
    const auto &box = answerer.seen().first();
    QCOMPARE(box.text, message);
    QCOMPARE(box.title, QStringLiteral("コブノート"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QStringList{"OK"});
    QCOMPARE(onDiskAtMessage, bytes);
    QCOMPARE(readFile(m_memo), bytes);
    QCOMPARE(m_endedSpy->count(), ends ? 1 : 0);
    QCOMPARE(m_form->isVisible(), !ends);
    QCOMPARE(memoBox()->text(), before);

    if (ends) {
        // Quitting closes the window again: nothing more is written or said.
        QFile::remove(m_memo);
        QVERIFY(m_form->close());
        QTest::qWait(20);
        QCOMPARE(answerer.seen().size(), 1);
        QVERIFY(!QFile::exists(m_memo));
        QCOMPARE(m_endedSpy->count(), 1);
    }
}

void Form1CommandsTest::saveKeyWhereverTheFocusIs_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("memo box") << "txt1";
    QTest::newRow("memo box, cursor mid-text") << "txt1 middle";
    QTest::newRow("no control") << "none";
    QTest::newRow("after a click on the strip") << "strip";
}

void Form1CommandsTest::saveKeyWhereverTheFocusIs()
{
    QFETCH(QString, focus);
    makeForm();
    typeOver(QStringLiteral("abc\ndef"));
    if (focus.startsWith("txt1")) {
        memoBox()->setFocus();
        memoBox()->setCursorPosition(focus.endsWith("middle") ? 2 : 0);
    } else if (focus == "none") {
        memoBox()->clearFocus();
    } else {
        QTest::mouseClick(m_form->findChild<QWidget *>("Picture1"), Qt::LeftButton, {}, QPoint(100, 20));
    }
    MessageBoxAnswerer answerer;
    pressSave();
    QCOMPARE(answerer.texts(), QStringList{QStringLiteral("ほぞんしました。")});
    QCOMPARE(readFile(m_memo), QByteArray("\"abc\r\ndef\"\r\n"));
    // Nothing typed, and the program runs on.
    QCOMPARE(memoBox()->text(), QStringLiteral("abc\ndef"));
    QVERIFY(m_form->isVisible());
    QCOMPARE(m_endedSpy->count(), 0);

    // Once more: every press writes, changed or not.
    QFile::remove(m_memo);
    pressSave();
    QCOMPARE(answerer.texts().size(), 2);
    QCOMPARE(readFile(m_memo), QByteArray("\"abc\r\ndef\"\r\n"));
}

void Form1CommandsTest::clickOutsideTheAreasDoesNothing()
{
    makeForm();
    MessageBoxAnswerer answerer;
    // The picture holding the strip is clicked directly, with points in its own coordinates.
    QWidget *picture = m_form->findChild<QWidget *>("Picture1");
    // Between the buttons, above a button, on the notice and on the ground.
    for (const QPoint at : {QPoint(100, 20), QPoint(20, 3), QPoint(290, 45)})
        QTest::mouseClick(picture, Qt::LeftButton, {}, at);
    QTest::mouseClick(m_form->findChild<QWidget *>("Label1"), Qt::LeftButton);
    // Five pixels above the bottom of a form 250 pixels high, near its left edge.
    QTest::mouseClick(m_form.get(), Qt::LeftButton, {}, QPoint(2, 245));
    // A press inside and a release outside is no click either.
    QTest::mousePress(area("Hozon"), Qt::LeftButton, {}, QPoint(5, 5));
    // The position is relative to the button, so 200 lies well to its right.
    QTest::mouseRelease(area("Hozon"), Qt::LeftButton, {}, QPoint(200, 5));
    QTest::qWait(20);
    QVERIFY(answerer.seen().isEmpty());
    // The form started without a memo file, so any save at all would have left one.
    QVERIFY(!QFile::exists(m_memo));
    QCOMPARE(flag()->text(), QStringLiteral("1"));
}

void Form1CommandsTest::memoDeletedWhileRunningIsCreatedAgain()
{
    makeForm("\"old\"\r\n");
    MessageBoxAnswerer answerer;
    typeOver("new");
    QVERIFY(QFile::remove(m_memo));
    click("Hozon");
    QCOMPARE(readFile(m_memo), QByteArray("\"new\"\r\n"));
}

void Form1CommandsTest::failedSaveKeepsEverything_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("fault");
    // The step as the box words it: a read-only memo is told apart.
    QTest::addColumn<QString>("step");
    // Both ways to save meet both faults, four rows in all. Saving that also ends has a second
    // question to ask and is tested in failedEndAsks.
    for (const QString event : {"Hozon", "Ctrl+S"}) {
        const QByteArray tag = event.toUtf8();
        QTest::newRow(tag + ", read-only memo file")
            << event << "read-only" << QStringLiteral("メモのファイルは よみとりせんようです。");
        QTest::newRow(tag + ", folder where the file should be")
            << event << "folder" << QStringLiteral("メモのファイルをひらけませんでした。");
    }
}

namespace {
// Makes the next write fail for a reason even root cannot get past.
void plantFault(const QString &fault, const QString &memo)
{
    if (fault == "read-only") {
        QFile::setPermissions(memo, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    } else {
        // A folder in the file's place makes opening it for writing fail with EISDIR, whose text
        // errorBoxShowsTheWholePath looks for.
        QFile::remove(memo);
        QDir().mkdir(memo);
    }
}
} // namespace

void Form1CommandsTest::failedSaveKeepsEverything()
{
    QFETCH(QString, event);
    QFETCH(QString, fault);
    QFETCH(QString, step);
    makeForm("\"old\"\r\n");
    typeOver(QStringLiteral("typed\nby hand"));
    plantFault(fault, m_memo);
    const QByteArray before = readFile(m_memo);
    MessageBoxAnswerer answerer;
    act(event);
    QCOMPARE(answerer.seen().size(), 1);
    const auto &box = answerer.seen().first();
    QVERIFY2(box.text.startsWith(QStringLiteral("ほぞんできませんでした。")), qPrintable(box.text));
    QVERIFY2(box.text.contains(QDir::toNativeSeparators(m_memo)), qPrintable(box.text));
    QVERIFY2(box.text.contains(QLatin1Char('\n') + step), qPrintable(box.text));
    QCOMPARE(box.title, QStringLiteral("コブノート"));
    // Unlike ほぞんしました。, which has none.
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(readFile(m_memo), before);
    QCOMPARE(memoBox()->text(), QStringLiteral("typed\nby hand"));
    QVERIFY(m_form->isVisible());
    QCOMPARE(m_endedSpy->count(), 0);
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"kobunote.mem"});
}

void Form1CommandsTest::errorBoxShowsTheWholePath_data()
{
    QTest::addColumn<QStringList>("folders");
    // 32 characters of 3 bytes each in UTF-8, so the doubled name takes 192 bytes and stays under
    // the usual limit of 255 for one name.
    const QString japanese = QStringLiteral("こぶのーとのメモをしまっておくためのとてもながいなまえのフォルダ");
    QTest::newRow("short path") << QStringList{};
    QTest::newRow("long folder names") << QStringList{QString(60, 'a'), QString(60, 'b'), QString(60, 'c'), "rofolder"};
    QTest::newRow("one name longer than the box") << QStringList{QString(200, 'x')};
    QTest::newRow("japanese names") << QStringList{japanese + japanese, japanese + japanese, japanese};
}

void Form1CommandsTest::errorBoxShowsTheWholePath()
{
    QFETCH(QStringList, folders);
    QString folder = m_folder->path();
    for (const QString &name : folders)
        folder += QLatin1Char('/') + name;
    QVERIFY(QDir().mkpath(folder));
    // Changed before makeForm, which writes the memo here and hands this path to the form.
    m_memo = folder + QStringLiteral("/kobunote.mem");
    makeForm("\"old\"\r\n");
    // A failure with the system's reason too.
    plantFault("folder", m_memo);

    // Looked at while it is open, then answered.
    const QString path = QDir::toNativeSeparators(m_memo);
    QString shown;
    // All start false, so if no box appears, or none of its labels holds the path, the checks at
    // the end fail.
    bool whole = false, insideBox = false, boxOnScreen = false, iconBesideText = false;
    QTimer look;
    // This timer both measures and answers the box. A MessageBoxAnswerer beside it could close the
    // box before it was measured.
    connect(&look, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped at the first visible box, so it is measured and answered once.
        look.stop();
        // Whichever label shows the path.
        for (const QLabel *label : box->findChildren<QLabel *>()) {
            if (!label->isVisible() || !label->text().contains(path))
                continue;
            shown = label->text();
            // A label needs at least its minimum size across, and the
            // height its text takes at the width it has.
            const QRect inside = label->contentsRect();
            // A label that wraps has no fixed height: it is asked how tall its text is at the
            // present width. One that does not wrap is judged by width alone.
            whole = label->minimumSizeHint().width() <= inside.width() &&
                    (!label->hasHeightForWidth() || label->heightForWidth(inside.width()) <= inside.height());
            // The label may sit inside another widget, so its corner is mapped into the box's
            // coordinates first.
            insideBox = box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size()));
        }
        boxOnScreen = box->screen()->availableGeometry().contains(box->frameGeometry());
        // The error icon's label as wide as its icon: the text's width is
        // the text's alone.
        const auto *icon = box->findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label"));
        // The pixmap's size is taken in device-independent pixels, as widget widths are; on a
        // scaled screen its raw width would be too large. One pixel is allowed for rounding.
        iconBesideText = icon && !icon->pixmap().isNull() &&
                         icon->width() <= icon->pixmap().deviceIndependentSize().width() + 2 * icon->margin() + 1;
        // Pressing OK ends the box's event loop, and the click on Hozon below can return.
        box->button(QMessageBox::Ok)->click();
    });
    look.start(5);
    click("Hozon");

    QVERIFY2(shown.startsWith(QStringLiteral("ほぞんできませんでした。")), qPrintable(shown));
    QVERIFY2(shown.contains(path), qPrintable(shown));
    // The failed step and the reason, after the path.
    QVERIFY2(shown.section(path, 1).count(QLatin1Char('\n')) >= 2, qPrintable(shown));
    // EISDIR is the reason the planted folder gives, worded as the system words it in the current
    // locale.
    QVERIFY2(shown.contains(QString::fromLocal8Bit(std::strerror(EISDIR))), qPrintable(shown));
    QVERIFY(whole);
    QVERIFY(insideBox);
    QVERIFY(boxOnScreen);
    QVERIFY(iconBesideText);
}

void Form1CommandsTest::failedEndAsks_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("ends");
    QTest::newRow("finish, yes") << "Owaru" << QStringLiteral("はい") << true;
    QTest::newRow("finish, no") << "Owaru" << QStringLiteral("いいえ") << false;
    QTest::newRow("close, yes") << "close" << QStringLiteral("はい") << true;
    QTest::newRow("close, no") << "close" << QStringLiteral("いいえ") << false;
}

void Form1CommandsTest::failedEndAsks()
{
    QFETCH(QString, event);
    QFETCH(QString, answer);
    QFETCH(bool, ends);
    makeForm("\"old\"\r\n");
    typeOver(QStringLiteral("unsaved"));
    plantFault("read-only", m_memo);
    MessageBoxAnswerer answerer({QStringLiteral("OK"), answer});
    if (event == "close")
        QCOMPARE(m_form->close(), ends);
    else
        click("Owaru");
    QCOMPARE(answerer.seen().size(), 2);
    QVERIFY(answerer.seen()[0].text.startsWith(QStringLiteral("ほぞんできませんでした。")));
    const auto &question = answerer.seen()[1];
    QCOMPARE(question.text, QStringLiteral("ほぞんせずにおわりますか。"));
    QCOMPARE(question.title, QStringLiteral("コブノート"));
    QCOMPARE(question.icon, QMessageBox::NoIcon);
    QCOMPARE(question.buttons, (QStringList{QStringLiteral("はい"), QStringLiteral("いいえ")}));
    QCOMPARE(question.defaultButton, QStringLiteral("いいえ"));
    QCOMPARE(readFile(m_memo), QByteArray("\"old\"\r\n"));
    QCOMPARE(m_endedSpy->count(), ends ? 1 : 0);
    QCOMPARE(m_form->isVisible(), !ends);
    QCOMPARE(memoBox()->text(), QStringLiteral("unsaved"));
}

void Form1CommandsTest::failedSystemEndRescuesWithoutABoxAndEnds()
{
    makeForm("\"old\"\r\n");
    typeOver(QStringLiteral("rescue me"));
    plantFault("read-only", m_memo);
    MessageBoxAnswerer answerer;
    m_form->endBySystem();
    QTest::qWait(20);
    QVERIFY(answerer.texts().isEmpty());
    QCOMPARE(m_endedSpy->count(), 1);
    QCOMPARE(readFile(m_memo), QByteArray("\"old\"\r\n"));
    const QStringList rescued = QDir(m_state->filePath("kobunote")).entryList({"kobunote-*.mem"}, QDir::Files);
    QCOMPARE(rescued.size(), 1);
    QCOMPARE(readFile(m_state->filePath("kobunote/" + rescued.first())), QByteArray("\"rescue me\"\r\n"));
}

void Form1CommandsTest::unknownMemoPlaceKeepsTheMemo()
{
    // Where the memo lives can fail to be found (the program's folder is
    // asked anew each time); that must not end the program.
    bool folderKnown = true;
    const std::filesystem::path path = m_memo.toStdU16String();
    Form1 form(kobunote::MemoFile([&]() -> std::filesystem::path {
        if (!folderKnown)
            throw std::runtime_error("no program folder");
        return path;
    }));
    QVERIFY(form.load());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.findChild<MemoBox *>("txt1")->replaceText(0, 0, QStringLiteral("keep me"));
    folderKnown = false;
    MessageBoxAnswerer answerer;
    QTest::mouseClick(form.findChild<QAbstractButton *>("Hozon"), Qt::LeftButton);
    QCOMPARE(answerer.texts().size(), 1);
    QVERIFY(answerer.texts().first().startsWith(QStringLiteral("ほぞんできませんでした。")));
    QVERIFY(answerer.texts().first().contains(QStringLiteral("no program folder")));
    QVERIFY(form.isVisible());
    QCOMPARE(form.findChild<MemoBox *>("txt1")->text(), QStringLiteral("keep me"));
}

void Form1CommandsTest::keptCopyIsNamedOnASecondLine()
{
    makeForm("\"ours\"\r\n");
    {
        // Another program rewrites the memo file meanwhile.
        QFile file(m_memo);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("\"theirs\"\r\n");
    }
    typeOver(QStringLiteral("ours again"));

    // The box is looked at, then answered, by one and the same timer.
    QString text;
    int labelWidth = 0;
    int widestLine = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        text = box->text();
        // The box shows its text in a label that breaks only what does not fit.
        const auto *label = box->findChild<QLabel *>(QStringLiteral("wholeText"));
        QVERIFY(label);
        labelWidth = label->width();
        for (const QString &line : text.split(QLatin1Char('\n')))
            widestLine = std::max(widestLine, label->fontMetrics().horizontalAdvance(line));
        box->button(QMessageBox::Ok)->click();
    });
    watch.start(1);
    click("Hozon");

    const QStringList copies = QDir(m_folder->path()).entryList({QStringLiteral("kobunote.mem.*.bak")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(readFile(m_folder->filePath(copies.first())), QByteArray("\"theirs\"\r\n"));
    QCOMPARE(readFile(m_memo), QByteArray("\"ours again\"\r\n"));
    QCOMPARE(text, QStringLiteral("ほぞんしました。\nまえのメモは %1 にのこしました。").arg(copies.first()));
    // Its longest line is not cut off.
    QVERIFY2(labelWidth >= widestLine, qPrintable(QStringLiteral("%1 < %2").arg(labelWidth).arg(widestLine)));
}

void Form1CommandsTest::pendingConversionIsSaved_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::newRow("ほぞん") << "Hozon" << QStringLiteral("ほぞんしました。");
    QTest::newRow("おわる") << "Owaru" << QStringLiteral("ほぞんしておわります。");
    QTest::newRow("close box") << "close" << QStringLiteral("ほぞんしておわります。");
    QTest::newRow("system end") << "system" << QString();
}

void Form1CommandsTest::pendingConversionIsSaved()
{
    QFETCH(QString, event);
    QFETCH(QString, message);
    makeForm("\"old\"\r\n");
    typeOver(QStringLiteral("メモ: "));
    memoBox()->setCursorPosition(memoBox()->text().size());
    memoBox()->setFocus();
    // An input method's conversion, shown in the box but not yet in it.
    QInputMethodEvent preedit(QStringLiteral("変換中"),
                              {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 3, 1, QVariant())});
    QCoreApplication::sendEvent(memoBox(), &preedit);
    QCOMPARE(memoBox()->text(), QStringLiteral("メモ: "));

    MessageBoxAnswerer answerer;
    if (event == "close")
        QVERIFY(m_form->close());
    else if (event == "system")
        m_form->endBySystem();
    else
        click(event.toLatin1().constData());

    // メモ: 変換中 in code page 932.
    QCOMPARE(readFile(m_memo), QByteArray("\"\x83\x81\x83\x82: \x95\xcf\x8a\xb7\x92\x86\"\r\n"));
    QCOMPARE(answerer.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
    // In the box once, as typed; no pre-edit is left over.
    QCOMPARE(memoBox()->text(), QStringLiteral("メモ: 変換中"));
    QVERIFY(memoBox()->preeditText().isEmpty());
}

void Form1CommandsTest::journalTakesTypingAndLeavesTheConversion()
{
    QFile stored(m_memo);
    QVERIFY(stored.open(QIODevice::WriteOnly));
    stored.write("\"stored\"\r\n");
    stored.close();
    const std::filesystem::path path = m_memo.toStdU16String();
    // A state folder of its own: what other tests rescued there would be
    // pointed out at this start.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    const auto restore = qScopeGuard([this] { qputenv("XDG_STATE_HOME", m_state->path().toLocal8Bit()); });
    // The journal is the running program's: start, not load.
    m_form = std::make_unique<Form1>(kobunote::MemoFile::at(path));
    QCOMPARE(m_form->start(), kobunote::MemoCommands::Start::Open);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    const QString journal = state.filePath(
        QStringLiteral("kobunote/journal-%1.mem").arg(QString::fromStdString(kobunote::MemoClaim::keyOf(path))));
    auto *timer = m_form->findChild<QTimer *>(QStringLiteral("journalTimer"));
    QVERIFY(timer);
    // What the start put in the box is no change of the user's.
    QVERIFY(!timer->isActive());

    memoBox()->setFocus();
    memoBox()->setCursorPosition(memoBox()->text().size());
    QTest::keyClicks(memoBox(), QStringLiteral(" typed"));
    QVERIFY(timer->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(readFile(journal), QByteArray("\"stored typed\"\r\n"), 5000);
    // Nothing more is written while nothing changes.
    QVERIFY(!timer->isActive());

    // A conversion under way is shown in the box; the journal leaves it there.
    QInputMethodEvent preedit(QStringLiteral("か"), {});
    QCoreApplication::sendEvent(memoBox(), &preedit);
    QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 5000);
    QCOMPARE(memoBox()->preeditText(), QStringLiteral("か"));
    QCOMPARE(readFile(journal), QByteArray("\"stored typed\"\r\n"));

    // ほぞん takes the conversion in and drops the journal.
    MessageBoxAnswerer answerer;
    click("Hozon");
    QCOMPARE(readFile(m_memo), QByteArray("\"stored typed\x82\xa9\"\r\n"));
    QTRY_VERIFY(!QFile::exists(journal));
    QVERIFY(!timer->isActive());
    m_form.reset();
}

void Form1CommandsTest::signalSavesAndEnds_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT, Ctrl+C in the terminal") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void Form1CommandsTest::signalSavesAndEnds()
{
    makeForm("\"old\"\r\n");
    SignalWatcher watcher;
    connect(&watcher, &SignalWatcher::terminationRequested, m_form.get(), &Form1::endBySystem);
    typeOver(QStringLiteral("saved by the signal"));
    MessageBoxAnswerer answerer;
    QFETCH(int, signal);
    ::raise(signal);
    QTRY_COMPARE(m_endedSpy->count(), 1);
    QCOMPARE(readFile(m_memo), QByteArray("\"saved by the signal\"\r\n"));
    // Ended at once: nobody may be there to press OK.
    QVERIFY(answerer.texts().isEmpty());
}

void Form1CommandsTest::rollUp()
{
    makeForm("\"kept\"\r\n");
    const QRect expanded = m_form->geometry();
    QCOMPARE(expanded.height(), twipsToPixels(3750));
    click("Kobu");
    QCOMPARE(flag()->text(), QStringLiteral("0"));
    QCOMPARE(m_form->height(), twipsToPixels(965));
    QCOMPARE(m_form->minimumHeight(), m_form->maximumHeight());
    QCOMPARE(m_form->geometry().topLeft(), expanded.topLeft());
    QCOMPARE(m_form->width(), expanded.width());
    // The strip stays in view; the memo box does not.
    QVERIFY(m_form->findChild<QWidget *>("Picture1")->geometry().bottom() < m_form->height());
    QVERIFY(memoBox()->geometry().top() >= m_form->height());
    click("Kobu");
    QCOMPARE(flag()->text(), QStringLiteral("1"));
    QCOMPARE(m_form->geometry(), expanded);
    QCOMPARE(memoBox()->text(), QStringLiteral("kept"));
    QCOMPARE(readFile(m_memo), QByteArray("\"kept\"\r\n"));
}

void Form1CommandsTest::rollUpFlagHoldingAnythingElseExpands()
{
    // Expanded, with a flag that says neither: the emblem goes by the flag's
    // label, not by how tall the window is, and expands.
    makeForm();
    // Set straight into the label, which takes the place of a state variable. A form that kept its
    // own flag would roll up here.
    flag()->setText(QStringLiteral("yes"));
    click("Kobu");
    QCOMPARE(m_form->height(), twipsToPixels(3750));
    QCOMPARE(flag()->text(), QStringLiteral("1"));
}

void Form1CommandsTest::keysWhileRolledUpNeverReachTheMemo()
{
    makeForm("\"kept\"\r\n");
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QCOMPARE(QApplication::focusWidget(), memoBox());
    // A conversion still open when the window rolls up goes in first.
    QInputMethodEvent preedit(QStringLiteral("変換"), {});
    QCoreApplication::sendEvent(memoBox(), &preedit);
    click("Kobu");
    QCOMPARE(memoBox()->text(), QStringLiteral("変換kept"));
    // Typed as a user types: to whatever has the focus, else the window.
    const auto type = [this](const QString &keys) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClicks(focus ? focus : m_form.get(), keys);
        QTest::keyClick(focus ? focus : m_form.get(), Qt::Key_Backspace);
        QTest::keyClick(focus ? focus : m_form.get(), Qt::Key_Return);
    };
    type(QStringLiteral("lost"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("漢字"));
    QCoreApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : m_form.get(), &commit);
    QCOMPARE(memoBox()->text(), QStringLiteral("変換kept"));
    click("Kobu");
    QCOMPARE(QApplication::focusWidget(), memoBox());
    type(QStringLiteral("typed"));
    QVERIFY(memoBox()->text().contains(QStringLiteral("type\n")));
}

void Form1CommandsTest::nextStartIsExpanded()
{
    makeForm();
    click("Kobu");
    MessageBoxAnswerer answerer;
    click("Owaru");
    QCOMPARE(m_endedSpy->count(), 1);
    // The first form is gone before the second is made, as between two runs of the program.
    m_form.reset();
    // Called without contents, so the memo the first form saved is left as it is and loaded.
    makeForm();
    QCOMPARE(m_form->height(), twipsToPixels(3750));
    QCOMPARE(flag()->text(), QStringLiteral("1"));
}

// Makes the application object and runs the slots. The include after it brings in the meta-object
// code, which a class with Q_OBJECT in a .cpp file needs.
QTEST_MAIN(Form1CommandsTest)
#include "Form1CommandsTest.moc"
