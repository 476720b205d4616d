// The memo box on its own: where its lines break, editing and undoing,
// selection and the clipboard, input methods, scrolling to the cursor and
// what a screen reader is given.

#include "MemoBox.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtTest>

using kobunote::qt::MemoBox;
using kobunote::qt::MemoLayout;

namespace {

// A width as the window gives the box: a little under 300 pixels.
constexpr int kBoxWidth = 297;
constexpr int kBoxHeight = 169;

// Where a line breaks when Qt lays it out whole, as the box would if it
// laid out everything at once.
std::vector<qsizetype> wholeLayoutStarts(const QString &line, const QFont &font, const QTextOption &option,
                                         qreal width)
{
    QTextLayout layout(line, font);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<qsizetype> starts;
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(width);
        starts.push_back(row.textStart());
    }
    layout.endLayout();
    return starts;
}

// Where the box breaks the memo's one line, walking its screen lines.
std::vector<qsizetype> boxStarts(MemoBox &box)
{
    std::vector<qsizetype> starts;
    std::optional<MemoLayout::Place> place = MemoLayout::Place{};
    while (place && place->line == 0) {
        starts.push_back(box.textLayout().startOf(*place));
        place = box.textLayout().next(*place);
    }
    return starts;
}

QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

QString japanese(int characters)
{
    // Kana and kanji, with the punctuation that may not begin a line.
    const QString some = QStringLiteral("きょうはかいものにいきます。にんじん、たまねぎ、じゃがいも。漢字も");
    QString text;
    while (text.size() < characters)
        text += some;
    return text.left(characters);
}

// As an input method asks.
QVariant asked(QWidget &box, Qt::InputMethodQuery query)
{
    QInputMethodQueryEvent event(query);
    QCoreApplication::sendEvent(&box, &event);
    return event.value(query);
}

} // namespace

class MemoBoxTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void linesBreakAsWhenLaidOutWhole_data();
    void linesBreakAsWhenLaidOutWhole();
    void aChangeBreaksAsAFreshLayout_data();
    void aChangeBreaksAsAFreshLayout();
    void randomEditsBreakAsAFreshLayout_data();
    void randomEditsBreakAsAFreshLayout();
    void scrollRangeBecomesExactOnIdle_data();
    void scrollRangeBecomesExactOnIdle();

    void editsUndoAndRedo_data();
    void editsUndoAndRedo();
    void typingIsUndoneAsOneStep();
    void undoBackToTheMemoIsUnmodified();

    void selectionAndClipboard();
    void pasteTakesPlainTextOnly_data();
    void pasteTakesPlainTextOnly();
    void dropTakesPlainTextOnly_data() { pasteTakesPlainTextOnly_data(); }
    void dropTakesPlainTextOnly();

    void inputMethod();
    void inputMethodQueries();

    void cursorIsScrolledIntoView_data();
    void cursorIsScrolledIntoView();
    void upDownHomeEndFollowScreenLines();
    void clickAndDoubleClick();

    void accessibleText();

private:
    MemoBox *makeBox(const QString &memo);
    std::unique_ptr<QWidget> m_window;
    MemoBox *m_box = nullptr;
};

void MemoBoxTest::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(kBoxWidth + 20, kBoxHeight + 20);
}

void MemoBoxTest::cleanup()
{
    m_window.reset();
    m_box = nullptr;
}

MemoBox *MemoBoxTest::makeBox(const QString &memo)
{
    m_box = new MemoBox(m_window.get());
    m_box->setGeometry(10, 10, kBoxWidth, kBoxHeight);
    m_box->setMemo(memo);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("window not exposed");
    m_box->setFocus();
    return m_box;
}

void MemoBoxTest::linesBreakAsWhenLaidOutWhole_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("kind");
    QTest::newRow("Japanese") << japanese(12000) << "";
    QTest::newRow("words") << repeated(QStringLiteral("memo pad for the lazy, "), 500) << "words";
    QTest::newRow("one run, no place to break") << QString(12000, 'x') << "anywhere";
    QTest::newRow("words, then a run") << repeated(QStringLiteral("abc "), 300) + QString(9000, 'q') << "anywhere";
    QTest::newRow("a run, then words") << QString(9000, 'q') + repeated(QStringLiteral(" abc"), 300) << "anywhere";
    QTest::newRow("runs with a space between")
        << repeated(QString(2500, 'r') + ' ', 4) << "anywhere";
    // 𠮷 (outside the BMP) and e with a combining accent: a surrogate pair
    // and a grapheme of two characters, never split.
    QTest::newRow("surrogate pairs") << repeated(QStringLiteral("𠮷野家"), 3000) << "";
    QTest::newRow("pairs in a run") << repeated(QStringLiteral("a𠮷"), 5000) << "anywhere";
    QTest::newRow("combining marks") << repeated(QStringLiteral("e\u0301"), 6000) << "anywhere";
    QTest::newRow("tabs and spaces") << repeated(QStringLiteral("\tab  cd    "), 1500) << "words";
}

void MemoBoxTest::linesBreakAsWhenLaidOutWhole()
{
    QFETCH(QString, line);
    QFETCH(QString, kind);
    MemoBox &box = *makeBox(line);
    const std::vector<qsizetype> whole =
        wholeLayoutStarts(line, box.textLayout().fontFor(0), box.textLayout().option(), box.textLayout().width());
    const std::vector<qsizetype> pieces = boxStarts(box);
    QVERIFY(whole.size() > 20);
    QCOMPARE(pieces, whole);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    for (qsizetype start : pieces) {
        graphemes.setPosition(start);
        QVERIFY2(graphemes.isAtBoundary(), qPrintable(QString::number(start)));
        if (kind == "words")
            QVERIFY2(line[start - (start > 0)].isSpace() || start == 0, qPrintable(QString::number(start)));
    }
    if (kind == "anywhere") {
        // Broken inside the run, not only at its ends.
        QVERIFY(std::any_of(pieces.begin() + 1, pieces.end(), [&](qsizetype at) {
            return line[at - 1] != ' ' && at < line.size() - 1;
        }));
    }
}

void MemoBoxTest::aChangeBreaksAsAFreshLayout_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    const QString words = repeated(QStringLiteral("memo pad for the lazy, "), 500);
    QTest::newRow("letter at the start of words") << words << 0 << 0 << "x";
    QTest::newRow("word in the middle of words") << words << 5000 << 0 << "inserted ";
    QTest::newRow("space taken out of words") << words << 4 << 1 << "";
    QTest::newRow("kana at the start") << japanese(12000) << 0 << 0 << QStringLiteral("か");
    QTest::newRow("kana near the end") << japanese(12000) << 11990 << 3 << QStringLiteral("かんじ");
    QTest::newRow("letters into a run") << QString(12000, 'x') << 6000 << 0 << "yy";
    QTest::newRow("line break in the middle") << japanese(12000) << 6000 << 0 << "\n";
    // Laid out again in the long lines' font.
    const QString almostLong = repeated(QStringLiteral("AVATAR Toyota WAVE fifty "), 200).left(MemoLayout::kLongLineCharacters - 1);
    QTest::newRow("typed past a long line's length") << almostLong << 10 << 0 << "ab";
    QTest::newRow("deleted below a long line's length") << almostLong + "ab" << 10 << 2 << "";
    QTest::newRow("pair at a break") << repeated(QStringLiteral("𠮷野家"), 3000) << 3000 << 0
                                     << QStringLiteral("𠮷");
}

void MemoBoxTest::aChangeBreaksAsAFreshLayout()
{
    QFETCH(QString, line);
    QFETCH(int, at);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    MemoBox &box = *makeBox(line);
    // Laid out to the end first, so that the change has old breaks to meet.
    box.setCursorPosition(line.size());
    box.setCursorPosition(at);
    box.replaceText(at, at + removed, inserted);
    const QString changed = box.text();
    QCOMPARE(changed, QString(line).replace(at, removed, inserted));
    const QString first = changed.section('\n', 0, 0);
    QCOMPARE(boxStarts(box), wholeLayoutStarts(first, box.textLayout().fontFor(0), box.textLayout().option(),
                                               box.textLayout().width()));
}

void MemoBoxTest::randomEditsBreakAsAFreshLayout_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("Japanese") << japanese(9000) << 1u;
    QTest::newRow("words") << repeated(QStringLiteral("memo pad for the lazy, "), 400) << 2u;
    QTest::newRow("a run") << QString(9000, 'x') << 3u;
    QTest::newRow("short lines") << QStringList(200, QStringLiteral("line of text")).join('\n') << 4u;
}

void MemoBoxTest::randomEditsBreakAsAFreshLayout()
{
    // Edits of every kind in a row, where the box has laid out and where it
    // has not: every line then breaks as when laid out whole, and undoing
    // them all gives the memo back.
    QFETCH(QString, memo);
    QFETCH(quint32, seed);
    MemoBox &box = *makeBox(memo);
    QRandomGenerator random(seed);
    const QStringList pieces{QStringLiteral("a"), QStringLiteral("かな"), QStringLiteral(" "), QStringLiteral("\n"),
                             QStringLiteral("𠮷"), QStringLiteral("word "), QString(300, 'z'), japanese(500)};
    for (int round = 0; round < 10; ++round) {
        for (int step = 0; step < 20; ++step) {
            const qsizetype size = box.text().size();
            qsizetype at = random.bounded(int(size + 1));
            if (at > 0 && at < size && box.text()[at].isLowSurrogate())
                --at;
            qsizetype to = std::min(size, at + random.bounded(40) * (random.bounded(3) == 0));
            if (to > 0 && to < size && box.text()[to].isLowSurrogate())
                ++to;
            box.setCursorPosition(random.bounded(int(size + 1)));
            box.replaceText(at, to, pieces[random.bounded(int(pieces.size()))]);
        }
        const QStringList lines = box.text().split('\n');
        std::optional<MemoLayout::Place> place = MemoLayout::Place{};
        std::vector<std::vector<qsizetype>> found(std::size_t(lines.size()));
        while (place) {
            found[std::size_t(place->line)].push_back(box.textLayout().startOf(*place) -
                                                      box.textLayout().startOf({place->line, 0}));
            place = box.textLayout().next(*place);
        }
        for (int line = 0; line < lines.size(); ++line)
            QCOMPARE(found[std::size_t(line)], wholeLayoutStarts(lines[line], box.textLayout().fontFor(line),
                                                                 box.textLayout().option(),
                                                                 box.textLayout().width()));
    }
    while (box.isUndoAvailable())
        box.undo();
    QCOMPARE(box.text(), memo);
}

void MemoBoxTest::scrollRangeBecomesExactOnIdle_data()
{
    QTest::addColumn<QString>("edits");
    // Made before the box has laid everything out: l line breaks put in,
    // j lines joined, t text typed into a long line, u undone.
    QTest::newRow("no edit") << "";
    QTest::newRow("lines put in and joined") << "llj";
    QTest::newRow("typed into a long line, undone") << "ttu";
    QTest::newRow("everything") << "ltjlutt";
}

void MemoBoxTest::scrollRangeBecomesExactOnIdle()
{
    // Many lines, some long: the scroll bar's range is estimated at first
    // and exact once the box has laid them all out on idle, whatever was
    // changed meanwhile.
    QFETCH(QString, edits);
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << (i % 50 == 0 ? japanese(6000) : japanese(i % 70));
    MemoBox &box = *makeBox(lines.join('\n'));
    for (QChar edit : edits) {
        if (edit == 'l')
            box.replaceText(2000, 2000, QStringLiteral("\n\n"));
        else if (edit == 'j')
            box.replaceText(7000, 7300, QString());
        else if (edit == 't')
            box.replaceText(6000 * 2, 6000 * 2, QStringLiteral("かな"));
        else
            box.undo();
    }
    QVERIFY(!box.textLayout().isExact());
    QTRY_VERIFY(box.textLayout().isExact());
    const QStringList now = box.text().split('\n');
    qint64 rows = 0;
    for (int line = 0; line < now.size(); ++line)
        rows += qint64(wholeLayoutStarts(now[line], box.textLayout().fontFor(line), box.textLayout().option(),
                                         box.textLayout().width())
                           .size());
    QCOMPARE(box.textLayout().total(), rows);
    QCOMPARE(qint64(box.verticalScrollBar()->maximum()), rows - box.verticalScrollBar()->pageStep());
}

void MemoBoxTest::editsUndoAndRedo_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<int>("cursorAfter");
    // keys: letters typed; < Backspace, > Delete, | Enter, ^ Tab
    QTest::newRow("typed in the middle") << "abcd" << 2 << "xy" << "abxycd" << 4;
    QTest::newRow("Enter is a line feed") << "abcd" << 2 << "|" << "ab\ncd" << 3;
    QTest::newRow("Tab is typed") << "abcd" << 0 << "^" << "\tabcd" << 1;
    QTest::newRow("Backspace over a surrogate pair") << QStringLiteral("a𠮷b") << 3 << "<" << "ab" << 1;
    QTest::newRow("Backspace joins lines") << "ab\ncd" << 3 << "<" << "abcd" << 2;
    QTest::newRow("Delete takes a whole grapheme") << QStringLiteral("ae\u0301b") << 1 << ">" << "ab" << 1;
    QTest::newRow("Delete over a surrogate pair") << QStringLiteral("a𠮷b") << 1 << ">" << "ab" << 1;
    QTest::newRow("Backspace at the start") << "ab" << 0 << "<" << "ab" << 0;
    QTest::newRow("Delete at the end") << "ab" << 2 << ">" << "ab" << 2;
}

void MemoBoxTest::editsUndoAndRedo()
{
    QFETCH(QString, memo);
    QFETCH(int, cursor);
    QFETCH(QString, keys);
    QFETCH(QString, edited);
    QFETCH(int, cursorAfter);
    MemoBox &box = *makeBox(memo);
    QSignalSpy changes(&box, &MemoBox::textChanged);
    box.setCursorPosition(cursor);
    for (QChar key : keys) {
        if (key == '<')
            QTest::keyClick(&box, Qt::Key_Backspace);
        else if (key == '>')
            QTest::keyClick(&box, Qt::Key_Delete);
        else if (key == '|')
            QTest::keyClick(&box, Qt::Key_Return);
        else if (key == '^')
            QTest::keyClick(&box, Qt::Key_Tab);
        else
            QTest::keyClicks(&box, QString(key));
    }
    QCOMPARE(box.text(), edited);
    QCOMPARE(box.cursorPosition(), cursorAfter);
    QCOMPARE(changes.isEmpty(), edited == memo);
    QCOMPARE(box.isModified(), edited != memo);
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box.text(), memo);
    QTest::keyClick(&box, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(box.text(), edited);
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(box.text(), edited);
    QCOMPARE(box.lineCount(), int(edited.count('\n')) + 1);
}

void MemoBoxTest::typingIsUndoneAsOneStep()
{
    MemoBox &box = *makeBox(QStringLiteral("memo"));
    box.setCursorPosition(4);
    QTest::keyClicks(&box, QStringLiteral(" typed"));
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClicks(&box, QStringLiteral("more"));
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QCOMPARE(box.text(), QStringLiteral("memo typed\nmo"));
    // The two Backspaces, the typing, the Enter and the first typing.
    const QStringList steps{"memo typed\nmore", "memo typed\n", "memo typed", "memo"};
    for (const QString &step : steps) {
        box.undo();
        QCOMPARE(box.text(), step);
    }
    QVERIFY(!box.isUndoAvailable());
    for (int i = 0; i < 4; ++i)
        box.redo();
    QCOMPARE(box.text(), QStringLiteral("memo typed\nmo"));
    // Typing after moving the cursor is a step of its own.
    box.setCursorPosition(0);
    QTest::keyClicks(&box, QStringLiteral("A"));
    box.setCursorPosition(box.text().size());
    QTest::keyClicks(&box, QStringLiteral("Z"));
    box.undo();
    QCOMPARE(box.text(), QStringLiteral("Amemo typed\nmo"));
}

void MemoBoxTest::undoBackToTheMemoIsUnmodified()
{
    MemoBox &box = *makeBox(QStringLiteral("memo"));
    QSignalSpy modified(&box, &MemoBox::modificationChanged);
    box.setCursorPosition(4);
    QTest::keyClicks(&box, QStringLiteral("!"));
    QCOMPARE(modified.size(), 1);
    QCOMPARE(modified.last().first().toBool(), true);
    box.undo();
    QCOMPARE(modified.size(), 2);
    QCOMPARE(modified.last().first().toBool(), false);
    box.redo();
    QVERIFY(box.isModified());
    // A new memo put in is unmodified again, with nothing to undo.
    box.setMemo(QStringLiteral("other"));
    QVERIFY(!box.isModified());
    QVERIFY(!box.isUndoAvailable());
}

void MemoBoxTest::selectionAndClipboard()
{
    MemoBox &box = *makeBox(QStringLiteral("one two\nthree"));
    QTest::keyClick(&box, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(box.selectedText(), QStringLiteral("one "));
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one "));
    QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(box.text(), QStringLiteral("two\nthree"));
    QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box.text(), QStringLiteral("two\nthreeone "));
    QTest::keyClick(&box, Qt::Key_Left);
    QTest::keyClick(&box, Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(box.selectedText(), QStringLiteral("threeone"));
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(box.selectedText(), box.text());
    // Typing replaces the selection.
    QTest::keyClicks(&box, QStringLiteral("new"));
    QCOMPARE(box.text(), QStringLiteral("new"));
    QTest::keyClick(&box, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(box.cursorPosition(), 0);
}

void MemoBoxTest::pasteTakesPlainTextOnly_data()
{
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pasted");
    QTest::newRow("plain text") << QStringList{"text/plain"} << "abc" << "abc";
    QTest::newRow("CR LF and CR become LF") << QStringList{"text/plain"} << "a\r\nb\rc" << "a\nb\nc";
    QTest::newRow("HTML only") << QStringList{"text/html"} << "" << "";
    QTest::newRow("nothing at all") << QStringList{} << "" << "";
}

void MemoBoxTest::pasteTakesPlainTextOnly()
{
    QFETCH(QStringList, formats);
    QFETCH(QString, text);
    QFETCH(QString, pasted);
    MemoBox &box = *makeBox(QStringLiteral("memo"));
    box.setCursorPosition(4);
    auto *data = new QMimeData;
    for (const QString &format : formats) {
        if (format == "text/plain")
            data->setText(text);
        else
            data->setData(format, "<b>bold</b>");
    }
    QApplication::clipboard()->setMimeData(data);
    box.paste();
    QCOMPARE(box.text(), "memo" + pasted);
}

void MemoBoxTest::dropTakesPlainTextOnly()
{
    QFETCH(QStringList, formats);
    QFETCH(QString, text);
    QFETCH(QString, pasted);
    MemoBox &box = *makeBox(QStringLiteral("memo"));
    box.setCursorPosition(4);
    QMimeData data;
    for (const QString &format : formats) {
        if (format == "text/plain")
            data.setText(text);
        else
            data.setData(format, "<b>bold</b>");
    }
    // Dropped before the memo's first character, asked to move the text.
    const QPointF at = QPointF(box.viewport()->mapFrom(&box, box.characterRect(0).topLeft())) + QPointF(1, 2);
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box.viewport(), &enter);
    QCOMPARE(enter.isAccepted(), !pasted.isEmpty());
    QDropEvent drop(at, Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box.viewport(), &drop);
    QCOMPARE(box.text(), pasted + "memo");
    if (!pasted.isEmpty()) {
        // The source keeps its text, and the drop is one step to undo.
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        box.undo();
        QCOMPARE(box.text(), QStringLiteral("memo"));
    }
}

void MemoBoxTest::inputMethod()
{
    MemoBox &box = *makeBox(QStringLiteral("メモ"));
    box.setCursorPosition(2);
    QSignalSpy changes(&box, &MemoBox::textChanged);
    QInputMethodEvent preedit(QStringLiteral("へんかん"),
                              {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1, QVariant())});
    QCoreApplication::sendEvent(&box, &preedit);
    // Shown, not in the memo.
    QCOMPARE(box.text(), QStringLiteral("メモ"));
    QCOMPARE(box.preeditText(), QStringLiteral("へんかん"));
    QCOMPARE(box.preeditPosition(), 2);
    QVERIFY(changes.isEmpty());
    box.viewport()->repaint();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("変換"));
    QCoreApplication::sendEvent(&box, &commit);
    QCOMPARE(box.text(), QStringLiteral("メモ変換"));
    QVERIFY(box.preeditText().isEmpty());
    QCOMPARE(box.cursorPosition(), 4);
    QCOMPARE(changes.size(), 1);
    // A commit that replaces what is before the cursor.
    QInputMethodEvent replace;
    replace.setCommitString(QStringLiteral("漢字"), -2, 2);
    QCoreApplication::sendEvent(&box, &replace);
    QCOMPARE(box.text(), QStringLiteral("メモ漢字"));
    box.undo();
    QCOMPARE(box.text(), QStringLiteral("メモ変換"));
}

void MemoBoxTest::inputMethodQueries()
{
    // The input method is told of the line around the cursor, not of the
    // whole memo.
    const QString line = QString(5000, 'a') + QStringLiteral("𠮷") + QString(5000, 'b');
    MemoBox &box = *makeBox("first\n" + line);
    box.setCursorPosition(6 + 5000);
    QVERIFY(asked(box, Qt::ImEnabled).toBool());
    const QString around = asked(box, Qt::ImSurroundingText).toString();
    const int at = asked(box, Qt::ImCursorPosition).toInt();
    QVERIFY(around.size() <= 2 * MemoBox::kSurroundingCharacters);
    QCOMPARE(around.mid(at, 2), QStringLiteral("𠮷"));
    QCOMPARE(around.left(at), QString(at, 'a'));
    QCOMPARE(asked(box, Qt::ImAnchorPosition).toInt(), at);
    QVERIFY(asked(box, Qt::ImHints).toInt() & Qt::ImhMultiLine);
    QCOMPARE(asked(box, Qt::ImFont).value<QFont>(), box.font());
    QVERIFY(box.rect().contains(asked(box, Qt::ImCursorRectangle).toRect().center()));
    box.setSelection(6 + 4998, 6 + 5000);
    QCOMPARE(asked(box, Qt::ImCurrentSelection).toString(), QStringLiteral("aa"));
}

void MemoBoxTest::cursorIsScrolledIntoView_data()
{
    QTest::addColumn<QString>("memo");
    QTest::newRow("many lines") << QStringList(400, QStringLiteral("line")).join('\n');
    QTest::newRow("one long line of Japanese") << japanese(200000);
    QTest::newRow("one long run") << QString(300000, 'x');
}

void MemoBoxTest::cursorIsScrolledIntoView()
{
    QFETCH(QString, memo);
    MemoBox &box = *makeBox(memo);
    const auto cursorShown = [&] {
        return box.viewport()->rect().contains(box.viewport()->mapFrom(&box, box.cursorRect().center()));
    };
    // Far into a long line, the view goes there once idle has laid it out.
    QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(box.cursorPosition(), memo.size());
    QTRY_VERIFY(cursorShown());
    QVERIFY(box.verticalScrollBar()->value() > 0);
    QTest::keyClicks(&box, QStringLiteral("z"));
    QVERIFY(cursorShown());
    QTest::keyClick(&box, Qt::Key_PageUp);
    QVERIFY(cursorShown());
    QVERIFY(box.cursorPosition() < memo.size());
    QTest::keyClick(&box, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(box.verticalScrollBar()->value(), 0);
    QVERIFY(cursorShown());
    QTest::keyClick(&box, Qt::Key_PageDown);
    QVERIFY(cursorShown());
    QVERIFY(box.verticalScrollBar()->value() > 0);
    // Scrolling away leaves the cursor; typing brings it back.
    box.verticalScrollBar()->setValue(0);
    QVERIFY(!cursorShown());
    QTest::keyClicks(&box, QStringLiteral("y"));
    QVERIFY(cursorShown());
    QCOMPARE(box.text().size(), memo.size() + 2);
}

void MemoBoxTest::upDownHomeEndFollowScreenLines()
{
    const QString line = QString(2000, 'x');
    MemoBox &box = *makeBox(line + "\nshort");
    const qsizetype second = box.textLayout().startOf({0, 1});
    const qsizetype third = box.textLayout().startOf({0, 2});
    QTest::keyClick(&box, Qt::Key_Down);
    QCOMPARE(box.cursorPosition(), second);
    QTest::keyClick(&box, Qt::Key_End);
    // At the end of the second screen line, not the start of the third.
    QCOMPARE(box.cursorPosition(), third);
    QCOMPARE(box.textLayout().placeOf(box.cursorPosition(), true), (MemoLayout::Place{0, 1}));
    QTest::keyClick(&box, Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(box.selectedText(), line.mid(second, third - second));
    QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_Up);
    QVERIFY(box.cursorPosition() <= line.size());
    QVERIFY(box.cursorPosition() > line.size() - 100);
}

void MemoBoxTest::clickAndDoubleClick()
{
    MemoBox &box = *makeBox(QStringLiteral("first line\nsecond words here"));
    const qreal row = box.textLayout().lineHeight();
    const QPoint onSecond(MemoBox::kMarginPixels + 30, int(MemoBox::kMarginPixels + row * 1.5));
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, onSecond);
    const qsizetype clicked = box.cursorPosition();
    QVERIFY(clicked > 11 && clicked < 18);
    QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, onSecond);
    QCOMPARE(box.selectedText(), QStringLiteral("second"));
    // Dragged from the start of the first line to the click.
    QTest::mousePress(box.viewport(), Qt::LeftButton, {}, QPoint(1, int(MemoBox::kMarginPixels + row / 2)));
    QMouseEvent move(QEvent::MouseMove, QPointF(onSecond), box.viewport()->mapToGlobal(QPointF(onSecond)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(box.viewport(), &move);
    QTest::mouseRelease(box.viewport(), Qt::LeftButton, {}, onSecond);
    QCOMPARE(box.selectedText(), box.text().left(clicked));
}

void MemoBoxTest::accessibleText()
{
    MemoBox &box = *makeBox(QStringLiteral("one\nline two"));
    box.setAccessibleName(QStringLiteral("メモ"));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("メモ"));
    QVERIFY(accessible->state().editable);
    QVERIFY(accessible->state().multiLine);
    QAccessibleTextInterface *text = accessible->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 12);
    QCOMPARE(text->text(4, 8), QStringLiteral("line"));
    text->setCursorPosition(5);
    QCOMPARE(box.cursorPosition(), 5);
    QCOMPARE(text->cursorPosition(), 5);
    text->setSelection(0, 4, 8);
    QCOMPARE(box.selectedText(), QStringLiteral("line"));
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 4);
    QCOMPARE(end, 8);
    QCOMPARE(text->selectionCount(), 1);
    int wordStart = -1;
    int wordEnd = -1;
    QCOMPARE(text->textAtOffset(9, QAccessible::WordBoundary, &wordStart, &wordEnd), QStringLiteral("two"));
    QCOMPARE(wordStart, 9);
    QCOMPARE(wordEnd, 12);
    QCOMPARE(text->textBeforeOffset(9, QAccessible::WordBoundary, &wordStart, &wordEnd), QStringLiteral(" "));
    QCOMPARE(text->textAtOffset(1, QAccessible::LineBoundary, &wordStart, &wordEnd), QStringLiteral("one\n"));
    QCOMPARE(text->textAfterOffset(1, QAccessible::LineBoundary, &wordStart, &wordEnd), QStringLiteral("line two"));
    QCOMPARE(text->textAfterOffset(4, QAccessible::CharBoundary, &wordStart, &wordEnd), QStringLiteral("i"));
    const QRect first = text->characterRect(0);
    QVERIFY(!first.isEmpty());
    QCOMPARE(text->offsetAtPoint(first.center()), 0);
    QAccessibleEditableTextInterface *editable = accessible->editableTextInterface();
    QVERIFY(editable);
    editable->insertText(0, QStringLiteral("the "));
    QCOMPARE(box.text(), QStringLiteral("the one\nline two"));
    editable->replaceText(0, 3, QStringLiteral("no"));
    editable->deleteText(0, 3);
    QCOMPARE(box.text(), QStringLiteral("one\nline two"));
    box.undo();
    QCOMPARE(box.text(), QStringLiteral("no one\nline two"));
}

QTEST_MAIN(MemoBoxTest)
#include "MemoBoxTest.moc"
