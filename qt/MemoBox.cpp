#include "MemoBox.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QWindow>

namespace kobunote::qt {

namespace {

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

// Whether some line runs longer than a place to break it allows: letters
// and digits with no space or punctuation (base64, a hash, a long address),
// which Qt would scan to their end for every line it fills.
bool hasUnbreakableRun(QStringView line)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line.data(), int(line.size()));
    qsizetype last = 0;
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        if (at - last > MemoBox::kUnbreakableCharacters)
            return true;
        last = at;
    }
    return line.size() - last > MemoBox::kUnbreakableCharacters;
}

struct LongLines {
    bool any = false;
    bool unbreakable = false;
};

LongLines longLinesIn(QStringView text)
{
    LongLines found;
    qsizetype start = 0;
    const auto lineEndsAt = [&](qsizetype end) {
        if (end - start <= MemoBox::kLongLineCharacters)
            return;
        found.any = true;
        if (!found.unbreakable)
            found.unbreakable = hasUnbreakableRun(text.mid(start, end - start));
    };
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (isLineEnd(text[at])) {
            lineEndsAt(at);
            start = at + 1;
        }
    }
    lineEndsAt(text.size());
    return found;
}

} // namespace

MemoBox::MemoBox(QWidget *parent) : QPlainTextEdit(parent)
{
    // Without a paint device the layout takes the screen's resolution, as
    // the box has, instead of asking the box for it once for every run of
    // one script, which in Japanese is every few characters.
    document()->documentLayout()->setPaintDevice(nullptr);
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        cacheLongLines(position, position + added);
    });
}

void MemoBox::useJapaneseFont()
{
    if (m_japaneseFont)
        return;
    m_japaneseFont = true;
    // A Japanese font first, so that kana and kanji are not looked up
    // character by character in fallback fonts; the rest as before. Finding
    // and opening it takes a millisecond or more: an empty box is given it
    // once the window is on the screen, before it is first drawn.
    QFont japanese = font();
    QStringList families{QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                         QStringLiteral("IPAexGothic"), QStringLiteral("IPAGothic"), QStringLiteral("VL Gothic"),
                         QStringLiteral("TakaoGothic")};
    families << japanese.families();
    japanese.setFamilies(families);
    setFont(japanese);
}

void MemoBox::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    QWindow *shownIn = window()->windowHandle();
    if (!m_japaneseFont && shownIn && shownIn != m_exposing) {
        if (m_exposing)
            m_exposing->removeEventFilter(this);
        m_exposing = shownIn;
        shownIn->installEventFilter(this);
    }
}

bool MemoBox::eventFilter(QObject *watched, QEvent *event)
{
    // Before the window handles its exposure, which draws it.
    if (watched == m_exposing && event->type() == QEvent::Expose) {
        m_exposing->removeEventFilter(this);
        m_exposing = nullptr;
        useJapaneseFont();
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

void MemoBox::setMemo(const QString &memo)
{
    // Laid out once, in the font it is shown in.
    if (!memo.isEmpty())
        useJapaneseFont();
    prepareFor(memo);
    setPlainText(memo);
    cacheLongLines(0, document()->characterCount());
}

void MemoBox::insertFromMimeData(const QMimeData *source)
{
    // What the clipboard's owner serves is asked for once and kept here: an
    // owner may serve once and go away, or stop answering, and every later
    // question then gets nothing. Qt 6.4 takes the first of the formats
    // without asking whether there is one, so it is never handed data
    // without any.
    if (!source)
        return;
    const QStringList formats = source->formats();
    if (formats.isEmpty())
        return;
    QMimeData taken;
    // The base class reads Markdown when it comes first, else the text.
    const QString markdown = QStringLiteral("text/markdown");
    if (formats.first() == markdown)
        taken.setData(markdown, source->data(markdown));
    const QString text = source->text();
    if (!text.isNull())
        taken.setText(text);
    if (taken.formats().isEmpty())
        return;
    // Before the text goes in: laid out with shaping, a pasted megabyte
    // would take seconds.
    prepareFor(text);
    QPlainTextEdit::insertFromMimeData(&taken);
}

void MemoBox::prepareFor(QStringView text)
{
    if (m_forLongLines && m_breaksAnywhere)
        return;
    const LongLines found = longLinesIn(text);
    if (found.any && !m_forLongLines)
        useLongLineFont();
    if (found.unbreakable && !m_breaksAnywhere)
        breakAnywhere();
}

void MemoBox::breakAnywhere()
{
    // Qt fills a line at word boundaries by scanning the unbroken run to its
    // end and, finding it too wide, fills it again breaking anywhere: for a
    // run of a megabyte, every line scans the rest of it. Breaking anywhere
    // from the start fills each line once. Words in other lines are then
    // broken at the box's edge too, which text without spaces never minds.
    m_breaksAnywhere = true;
    setWordWrapMode(QTextOption::WrapAnywhere);
}

void MemoBox::useLongLineFont()
{
    // Qt shapes text run by run of one script, and Japanese changes script
    // every character or two. Kana, kanji and Latin need no shaping: Qt
    // then maps characters to glyphs directly, and still shapes the scripts
    // that need it. What is lost (ligatures, emoji sequences drawn as one) is
    // kept for memos without long lines.
    m_forLongLines = true;
    QFont noShaping = font();
    noShaping.setStyleStrategy(QFont::PreferNoShaping);
    setFont(noShaping);
}

void MemoBox::cacheLongLines(int from, int to)
{
    // Qt frees a paragraph's glyphs once it is laid out, and finds them
    // again, for the whole paragraph, to draw a line or place the cursor.
    // Long paragraphs keep them.
    bool typedLong = false;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        // A block's length counts its separator.
        if (block.length() - 1 > kLongLineCharacters) {
            block.layout()->setCacheEnabled(true);
            typedLong = true;
        }
    }
    // A line typed long: the font changes once the edit is over.
    if (typedLong && !m_forLongLines)
        QMetaObject::invokeMethod(this, &MemoBox::useLongLineFont, Qt::QueuedConnection);
}

} // namespace kobunote::qt
