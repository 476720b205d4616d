#include "MemoBox.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace kobunote::qt {

namespace {

bool hasLongLine(QStringView text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        const bool lineEnd = c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
        run = lineEnd ? 0 : run + 1;
        if (run > MemoBox::kLongLineCharacters)
            return true;
    }
    return false;
}

} // namespace

MemoBox::MemoBox(QWidget *parent) : QPlainTextEdit(parent)
{
    // A Japanese font first, so that kana and kanji are not looked up
    // character by character in fallback fonts; the rest as before.
    QFont japanese = font();
    QStringList families{QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                         QStringLiteral("IPAexGothic"), QStringLiteral("IPAGothic"), QStringLiteral("VL Gothic"),
                         QStringLiteral("TakaoGothic")};
    families << japanese.families();
    japanese.setFamilies(families);
    setFont(japanese);
    // Without a paint device the layout takes the screen's resolution, as
    // the box has, instead of asking the box for it once for every run of
    // one script, which in Japanese is every few characters.
    document()->documentLayout()->setPaintDevice(nullptr);
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        cacheLongLines(position, position + added);
    });
}

void MemoBox::setMemo(const QString &memo)
{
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
    if (!m_forLongLines && hasLongLine(text))
        useLongLineFont();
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
