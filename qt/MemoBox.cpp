#include "MemoBox.h"

#include "FormDesign.h"
#include "MemoBoxAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace kobunote::qt {

namespace {

// How long a slice of laying out on idle may hold the window's thread.
constexpr qint64 kIdleSliceNs = 3'000'000;
// How often a drag past the box's edge scrolls it.
constexpr int kAutoScrollMs = 50;
// Around a position, how far a grapheme or word is looked for.
constexpr qsizetype kGraphemeReach = 256;
constexpr qsizetype kWordReach = 1024;

QString qs(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Text coming in, pasted or from an input method, has its line breaks as
// the memo keeps them: one LF each.
QString withLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

bool isTyped(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t'))
            return false;
    return true;
}

} // namespace

MemoBox::MemoBox(QWidget *parent) : QAbstractScrollArea(parent), m_layout(m_text)
{
    installMemoBoxAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression, false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAcceptDrops(true);
    verticalScrollBar()->setSingleStep(1);

    m_blink.setInterval(std::max(100, QGuiApplication::styleHints()->cursorFlashTime() / 2));
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_cursorShown = !m_cursorShown;
        viewport()->update();
    });
    m_idle.setInterval(0);
    connect(&m_idle, &QTimer::timeout, this, &MemoBox::layOutOnIdle);
    m_autoScroll.setInterval(kAutoScrollMs);
    connect(&m_autoScroll, &QTimer::timeout, this, &MemoBox::autoScroll);
}

MemoBox::~MemoBox() = default;

void MemoBox::takeFont()
{
    if (m_japaneseFont)
        return;
    m_japaneseFont = true;
    // A Japanese font, so that kana and kanji are not looked up character
    // by character in fallback fonts. Finding and opening it and laying the
    // memo out in it take milliseconds: done as the window goes on the
    // screen, before the box is first drawn. One family, the first
    // installed: a font given a list of families has Qt sort every
    // installed font for fallbacks once per script it shows; one family is
    // looked past only for a character it lacks.
    static const QString kJapaneseFamilies[] = {
        QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"), QStringLiteral("IPAexGothic"),
        QStringLiteral("IPAGothic"),        QStringLiteral("VL Gothic"),    QStringLiteral("TakaoGothic")};
    const QStringList installed = QFontDatabase::families();
    QFont japanese = font();
    for (const QString &family : kJapaneseFamilies) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            japanese.setFamilies({family});
            break;
        }
    }
    setFont(japanese);
    // None of ours installed: the box's own font, unchanged.
    if (!m_layout.hasFont())
        layOutInFont();
}

void MemoBox::layOutInFont()
{
    const qsizetype top = m_layout.hasFont() ? m_layout.startOf(m_top) : 0;
    m_layout.setFont(font());
    dropRowLayouts();
    m_top = m_layout.placeOf(top);
    updateScrollBar();
    layOutOnIdle();
}

void MemoBox::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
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
        takeFont();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void MemoBox::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_japaneseFont)
        layOutInFont();
    viewport()->update();
}

void MemoBox::setMemo(const QString &memo)
{
    // Laid out once, in the font it is shown in: before the box takes its
    // font, nothing is laid out yet.
    const bool wasModified = isModified();
    const QString removed = QAccessible::isActive() ? m_text.text() : QString();
    m_text.setText(memo);
    m_layout.reset();
    dropRowLayouts();
    m_history.clear();
    m_position = m_anchor = 0;
    m_atLineEnd = false;
    m_wantedX = -1;
    m_top = {};
    m_following = false;
    updateScrollBar();
    if (m_layout.hasFont())
        m_idle.start();
    viewport()->update();
    notifyAccessibility(0, removed, memo);
    emit textChanged();
    setModifiedState(wasModified);
    emit cursorPositionChanged();
}

void MemoBox::setModifiedState(bool wasModified)
{
    if (isModified() != wasModified)
        emit modificationChanged(isModified());
}

// ---- editing ----

void MemoBox::apply(qsizetype position, qsizetype length, const QString &inserted)
{
    const int first = m_text.lineOf(position);
    const int oldLast = m_text.lineOf(position + length);
    // The top of the view stays on the text it showed.
    qsizetype top = m_layout.startOf(m_top);
    if (top > position + length)
        top += inserted.size() - length;
    else if (top > position)
        top = position;
    m_text.replace(position, length, inserted);
    const int newLast = m_text.lineOf(position + inserted.size());
    m_layout.replaced(position, length, inserted.size(), first, oldLast, newLast);
    dropRowLayouts();
    m_top = m_layout.placeOf(std::min(top, m_text.size()));
    m_idle.start();
}

void MemoBox::edit(qsizetype from, qsizetype to, const QString &text, EditKind kind)
{
    from = std::clamp<qsizetype>(from, 0, m_text.size());
    to = std::clamp<qsizetype>(to, from, m_text.size());
    if (from == to && text.isEmpty())
        return;
    const bool wasModified = isModified();
    const QString removed = m_text.text().mid(from, to - from);
    m_history.record({from, removed, text, m_position, m_anchor, kind});
    change(from, removed, text, from + text.size(), from + text.size(), wasModified);
}

void MemoBox::change(qsizetype position, const QString &removed, const QString &inserted, qsizetype cursor,
                     qsizetype anchor, bool wasModified)
{
    apply(position, removed.size(), inserted);
    notifyAccessibility(position, removed, inserted);
    m_position = cursor;
    m_anchor = anchor;
    m_atLineEnd = false;
    m_wantedX = -1;
    ensureCursorVisible();
    restartBlinking();
    emit textChanged();
    setModifiedState(wasModified);
    emit cursorPositionChanged();
}

void MemoBox::replaceText(qsizetype from, qsizetype to, const QString &text)
{
    edit(from, to, withLineFeeds(text), EditKind::Other);
}

void MemoBox::undo()
{
    const bool wasModified = isModified();
    if (const History::Step *step = m_history.undo())
        change(step->position, step->inserted, step->removed, step->positionBefore, step->anchorBefore, wasModified);
}

void MemoBox::redo()
{
    const bool wasModified = isModified();
    if (const History::Step *step = m_history.redo()) {
        const qsizetype after = step->position + step->inserted.size();
        change(step->position, step->removed, step->inserted, after, after, wasModified);
    }
}

QString MemoBox::selectedText() const
{
    const qsizetype from = std::min(m_position, m_anchor);
    return m_text.text().mid(from, std::max(m_position, m_anchor) - from);
}

void MemoBox::copy()
{
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

void MemoBox::cut()
{
    if (!hasSelection())
        return;
    copy();
    deleteSelection();
}

void MemoBox::deleteSelection()
{
    if (hasSelection())
        edit(std::min(m_position, m_anchor), std::max(m_position, m_anchor), QString(), EditKind::Other);
}

void MemoBox::paste()
{
    insertFromMimeData(QApplication::clipboard()->mimeData());
}

void MemoBox::insertFromMimeData(const QMimeData *source)
{
    // What the clipboard's owner serves is asked for once: an owner may
    // serve once and go away, or stop answering, and every later question
    // then gets nothing. Data without any format is never asked for its
    // text; of the rest only plain text is taken.
    if (!source)
        return;
    if (source->formats().isEmpty())
        return;
    const QString text = source->text();
    if (text.isEmpty())
        return;
    edit(std::min(m_position, m_anchor), std::max(m_position, m_anchor), withLineFeeds(text), EditKind::Other);
}

void MemoBox::selectAll()
{
    setSelection(0, m_text.size());
}

void MemoBox::setSelection(qsizetype anchor, qsizetype position)
{
    m_anchor = std::clamp<qsizetype>(anchor, 0, m_text.size());
    moveCursor(position, true);
}

void MemoBox::setCursorPosition(qsizetype position, bool keepAnchor)
{
    moveCursor(position, keepAnchor);
}

void MemoBox::moveCursor(qsizetype position, bool keepAnchor, bool atLineEnd)
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    // Never between the two halves of a surrogate pair.
    if (position > 0 && position < m_text.size() && m_text.text()[position].isLowSurrogate() &&
        m_text.text()[position - 1].isHighSurrogate())
        --position;
    const bool changed = position != m_position || (!keepAnchor && m_anchor != position);
    m_position = position;
    if (!keepAnchor)
        m_anchor = position;
    m_atLineEnd = atLineEnd;
    m_history.endMerging();
    // The pre-edit is drawn in the cursor's line, wherever that now is.
    if (!m_preedit.isEmpty())
        dropRowLayouts();
    ensureCursorVisible();
    restartBlinking();
    viewport()->update();
    if (changed) {
        if (QAccessible::isActive()) {
            QAccessibleTextCursorEvent moved(this, int(m_position));
            QAccessible::updateAccessibility(&moved);
        }
        emit cursorPositionChanged();
    }
}

void MemoBox::notifyAccessibility(qsizetype position, const QString &removed, const QString &inserted)
{
    if (!QAccessible::isActive())
        return;
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent gone(this, int(position), removed);
        QAccessible::updateAccessibility(&gone);
    }
    if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent added(this, int(position), inserted);
        QAccessible::updateAccessibility(&added);
    }
}

// ---- where the cursor goes ----

qsizetype MemoBox::nextGrapheme(qsizetype position) const
{
    const int line = m_text.lineOf(position);
    const qsizetype end = m_text.lineEnd(line);
    if (position >= end)
        return std::min(position + 1, m_text.size());
    const qsizetype reach = std::min(end, position + kGraphemeReach);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, m_text.text().constData() + position,
                                  reach - position);
    const qsizetype next = graphemes.toNextBoundary();
    return next > 0 ? position + next : reach;
}

qsizetype MemoBox::previousGrapheme(qsizetype position) const
{
    const int line = m_text.lineOf(position);
    const qsizetype start = m_text.lineStart(line);
    if (position <= start)
        return std::max<qsizetype>(position - 1, 0);
    const qsizetype reach = std::max(start, position - kGraphemeReach);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, m_text.text().constData() + reach,
                                  position - reach);
    graphemes.toEnd();
    const qsizetype previous = graphemes.toPreviousBoundary();
    return previous >= 0 ? reach + previous : reach;
}

qsizetype MemoBox::previousCodePoint(qsizetype position) const
{
    if (position <= 0)
        return 0;
    const QString &text = m_text.text();
    if (position >= 2 && text[position - 1].isLowSurrogate() && text[position - 2].isHighSurrogate())
        return position - 2;
    return position - 1;
}

qsizetype MemoBox::nextWord(qsizetype position) const
{
    const int line = m_text.lineOf(position);
    const qsizetype end = m_text.lineEnd(line);
    if (position >= end)
        return std::min(position + 1, m_text.size());
    const qsizetype reach = std::min(end, position + kWordReach);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, m_text.text().constData() + position, reach - position);
    for (qsizetype at = words.toNextBoundary(); at > 0; at = words.toNextBoundary())
        if ((words.boundaryReasons() & QTextBoundaryFinder::StartOfItem) || position + at == reach)
            return position + at;
    return reach;
}

qsizetype MemoBox::previousWord(qsizetype position) const
{
    const int line = m_text.lineOf(position);
    const qsizetype start = m_text.lineStart(line);
    if (position <= start)
        return std::max<qsizetype>(position - 1, 0);
    const qsizetype reach = std::max(start, position - kWordReach);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, m_text.text().constData() + reach, position - reach);
    words.toEnd();
    for (qsizetype at = words.toPreviousBoundary(); at >= 0; at = words.toPreviousBoundary())
        if ((words.boundaryReasons() & QTextBoundaryFinder::StartOfItem) || at == 0)
            return reach + at;
    return reach;
}

std::pair<qsizetype, qsizetype> MemoBox::wordAt(qsizetype position) const
{
    const int line = m_text.lineOf(position);
    const qsizetype start = std::max(m_text.lineStart(line), position - kWordReach);
    const qsizetype end = std::min(m_text.lineEnd(line), position + kWordReach);
    if (start == end)
        return {position, position};
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, m_text.text().constData() + start, end - start);
    words.setPosition(position - start);
    qsizetype from = words.isAtBoundary() ? position - start : words.toPreviousBoundary();
    words.setPosition(position - start);
    qsizetype to = words.toNextBoundary();
    if (to < 0)
        to = end - start;
    if (from < 0)
        from = 0;
    if (from == to && to < end - start) {
        words.setPosition(to);
        to = words.toNextBoundary();
    }
    return {start + from, start + std::max(from, to)};
}

std::pair<qsizetype, qsizetype> MemoBox::lineAt(qsizetype position) const
{
    const int line = m_text.lineOf(std::clamp<qsizetype>(position, 0, m_text.size()));
    return {m_text.lineStart(line), std::min(m_text.lineEnd(line) + 1, m_text.size())};
}

MemoLayout::Place MemoBox::cursorPlace()
{
    return m_layout.placeOf(m_position, m_atLineEnd);
}

int MemoBox::fullRows() const
{
    // A box waiting for its font asks no font anything; taking it sets the
    // page again.
    if (!m_layout.hasFont())
        return 1;
    const qreal height = viewport()->height() - kMarginPixels;
    return std::max(1, int(height / m_layout.lineHeight()));
}

void MemoBox::moveVertically(int rows, bool keepAnchor, bool page)
{
    const MemoLayout::Place from = cursorPlace();
    QTextLayout *here = rowLayout(from);
    const qsizetype start = m_layout.startOf(from);
    if (m_wantedX < 0)
        m_wantedX = here->lineAt(0).cursorToX(int(m_position - start));
    const qreal x = m_wantedX;
    MemoLayout::Place to = from;
    qsizetype position = -1;
    for (int step = 0; step < std::abs(rows); ++step) {
        const auto next = rows > 0 ? m_layout.next(to) : m_layout.previous(to);
        if (!next) {
            // Past the first or last line: its start or end.
            position = rows > 0 ? m_text.size() : 0;
            break;
        }
        to = *next;
        if (page) {
            if (const auto top = rows > 0 ? m_layout.next(m_top) : m_layout.previous(m_top))
                m_top = *top;
        }
    }
    bool atLineEnd = false;
    if (position < 0) {
        const qsizetype toStart = m_layout.startOf(to);
        const qsizetype toEnd = m_layout.endOf(to);
        QTextLayout *there = rowLayout(to);
        position = toStart + there->lineAt(0).xToCursor(x);
        const bool continues = m_layout.next(to) && m_layout.next(to)->line == to.line;
        atLineEnd = continues && position >= toEnd;
    }
    const qreal wanted = m_wantedX;
    moveCursor(position, keepAnchor, atLineEnd);
    m_wantedX = wanted;
    updateScrollBar();
}

// ---- keys ----

bool MemoBox::handlesKey(QKeyEvent *event) const
{
    static const QKeySequence::StandardKey handled[] = {
        QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste,
        QKeySequence::SelectAll, QKeySequence::Delete, QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord, QKeySequence::MoveToNextChar, QKeySequence::MoveToPreviousChar,
        QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord, QKeySequence::MoveToNextLine,
        QKeySequence::MoveToPreviousLine, QKeySequence::MoveToStartOfLine, QKeySequence::MoveToEndOfLine,
        QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument, QKeySequence::MoveToNextPage,
        QKeySequence::MoveToPreviousPage, QKeySequence::SelectNextChar, QKeySequence::SelectPreviousChar,
        QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord, QKeySequence::SelectNextLine,
        QKeySequence::SelectPreviousLine, QKeySequence::SelectStartOfLine, QKeySequence::SelectEndOfLine,
        QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument, QKeySequence::SelectNextPage,
        QKeySequence::SelectPreviousPage};
    for (QKeySequence::StandardKey key : handled)
        if (event->matches(key))
            return true;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if ((event->key() == Qt::Key_Y && mods == Qt::ControlModifier) ||
        (event->key() == Qt::Key_Z && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)))
        return true;
    switch (event->key()) {
    case Qt::Key_Backtab:
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
        return mods == Qt::NoModifier;
    default:
        break;
    }
    // Text typed, not a shortcut; AltGr comes as Ctrl+Alt on some systems.
    const bool command = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
    return !command && isTyped(event->text());
}

bool MemoBox::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The keys the box takes are its own, before any shortcut of the
        // window's; the rest (Ctrl+S) go on to the window.
        auto *key = static_cast<QKeyEvent *>(event);
        if (handlesKey(key)) {
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        // Tab is typed into the memo rather than moving the focus.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QAbstractScrollArea::event(event);
}

void MemoBox::keyPressEvent(QKeyEvent *event)
{
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    const qsizetype from = std::min(m_position, m_anchor);
    const qsizetype to = std::max(m_position, m_anchor);
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (is(QKeySequence::Undo))
        undo();
    else if (is(QKeySequence::Redo) || (event->key() == Qt::Key_Y && mods == Qt::ControlModifier) ||
             (event->key() == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier)))
        redo();
    else if (is(QKeySequence::Cut))
        cut();
    else if (is(QKeySequence::Copy))
        copy();
    else if (is(QKeySequence::Paste))
        paste();
    else if (is(QKeySequence::SelectAll))
        selectAll();
    else if (is(QKeySequence::Delete))
        hasSelection() ? deleteSelection() : edit(m_position, nextGrapheme(m_position), {}, EditKind::DeletingForward);
    else if (is(QKeySequence::DeleteEndOfWord))
        hasSelection() ? deleteSelection() : edit(m_position, nextWord(m_position), {}, EditKind::Other);
    else if (is(QKeySequence::DeleteStartOfWord))
        hasSelection() ? deleteSelection() : edit(previousWord(m_position), m_position, {}, EditKind::Other);
    else if (event->key() == Qt::Key_Backspace && !(mods & ~Qt::ShiftModifier))
        hasSelection() ? deleteSelection()
                       : edit(previousCodePoint(m_position), m_position, {}, EditKind::DeletingBack);
    else if (is(QKeySequence::MoveToNextChar) || is(QKeySequence::SelectNextChar)) {
        const bool select = is(QKeySequence::SelectNextChar);
        moveCursor(hasSelection() && !select ? to : nextGrapheme(m_position), select);
    } else if (is(QKeySequence::MoveToPreviousChar) || is(QKeySequence::SelectPreviousChar)) {
        const bool select = is(QKeySequence::SelectPreviousChar);
        moveCursor(hasSelection() && !select ? from : previousGrapheme(m_position), select);
    } else if (is(QKeySequence::MoveToNextWord) || is(QKeySequence::SelectNextWord))
        moveCursor(nextWord(m_position), is(QKeySequence::SelectNextWord));
    else if (is(QKeySequence::MoveToPreviousWord) || is(QKeySequence::SelectPreviousWord))
        moveCursor(previousWord(m_position), is(QKeySequence::SelectPreviousWord));
    else if (is(QKeySequence::MoveToNextLine) || is(QKeySequence::SelectNextLine))
        moveVertically(1, is(QKeySequence::SelectNextLine), false);
    else if (is(QKeySequence::MoveToPreviousLine) || is(QKeySequence::SelectPreviousLine))
        moveVertically(-1, is(QKeySequence::SelectPreviousLine), false);
    else if (is(QKeySequence::MoveToNextPage) || is(QKeySequence::SelectNextPage))
        moveVertically(fullRows(), is(QKeySequence::SelectNextPage), true);
    else if (is(QKeySequence::MoveToPreviousPage) || is(QKeySequence::SelectPreviousPage))
        moveVertically(-fullRows(), is(QKeySequence::SelectPreviousPage), true);
    else if (is(QKeySequence::MoveToStartOfLine) || is(QKeySequence::SelectStartOfLine))
        moveCursor(m_layout.startOf(cursorPlace()), is(QKeySequence::SelectStartOfLine));
    else if (is(QKeySequence::MoveToEndOfLine) || is(QKeySequence::SelectEndOfLine)) {
        const MemoLayout::Place place = cursorPlace();
        const auto next = m_layout.next(place);
        const bool continues = next && next->line == place.line;
        moveCursor(m_layout.endOf(place), is(QKeySequence::SelectEndOfLine), continues);
    } else if (is(QKeySequence::MoveToStartOfDocument) || is(QKeySequence::SelectStartOfDocument))
        moveCursor(0, is(QKeySequence::SelectStartOfDocument));
    else if (is(QKeySequence::MoveToEndOfDocument) || is(QKeySequence::SelectEndOfDocument))
        moveCursor(m_text.size(), is(QKeySequence::SelectEndOfDocument));
    else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(mods & ~Qt::ShiftModifier))
        edit(from, to, QStringLiteral("\n"), EditKind::Other);
    else if (event->key() == Qt::Key_Tab && !(mods & ~Qt::ShiftModifier))
        edit(from, to, QStringLiteral("\t"), EditKind::Typing);
    else if (handlesKey(event) && isTyped(event->text()))
        edit(from, to, event->text(), EditKind::Typing);
    else {
        event->ignore();
        return;
    }
    event->accept();
}

// ---- layout and drawing ----

void MemoBox::dropRowLayouts()
{
    m_rowLayouts.clear();
}

QTextLayout *MemoBox::rowLayout(MemoLayout::Place place)
{
    const qsizetype start = m_layout.startOf(place);
    auto found = m_rowLayouts.find(start);
    if (found != m_rowLayouts.end())
        return found->second.get();
    const qsizetype end = m_layout.endOf(place);
    auto layout = std::make_unique<QTextLayout>(m_text.text().mid(start, end - start), m_layout.fontFor(place.line));
    QTextOption option = m_layout.option();
    const bool preedit = !m_preedit.isEmpty() && m_position >= start && m_position <= end && isCursorLaidOut() &&
                         place == cursorPlace();
    if (preedit) {
        // The pre-edit is drawn where it would go, wrapped as the text is.
        layout->setPreeditArea(int(m_position - start), m_preedit);
        QList<QTextLayout::FormatRange> formats;
        for (QTextLayout::FormatRange range : m_preeditFormats) {
            range.start += int(m_position - start);
            formats << range;
        }
        layout->setFormats(formats);
    } else {
        option.setWrapMode(QTextOption::NoWrap);
    }
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(m_layout.width());
        line.setPosition(QPointF(0, y));
        y += m_layout.lineHeight();
        if (!preedit)
            break;
    }
    layout->endLayout();
    if (m_rowLayouts.size() > 256)
        m_rowLayouts.clear();
    return m_rowLayouts.emplace(start, std::move(layout)).first->second.get();
}

void MemoBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    m_layout.trim();
    const QRect clip = event->rect();
    const QPalette &colours = palette();
    const qsizetype selectionFrom = std::min(m_position, m_anchor);
    const qsizetype selectionTo = std::max(m_position, m_anchor);
    QTextCharFormat selected;
    selected.setBackground(colours.brush(QPalette::Highlight));
    selected.setForeground(colours.brush(QPalette::HighlightedText));
    // A cursor in a part of a line not laid out yet is not in view.
    const bool cursorKnown = isCursorLaidOut();
    const MemoLayout::Place cursorAt = cursorKnown ? cursorPlace() : MemoLayout::Place{-1, 0};
    const bool drawCursor = hasFocus() && isEnabled() && m_cursorShown && cursorKnown;
    painter.setPen(colours.color(QPalette::Text));

    qreal y = kMarginPixels;
    std::optional<MemoLayout::Place> place = m_top;
    while (place && y < viewport()->height()) {
        QTextLayout *layout = rowLayout(*place);
        const qsizetype start = m_layout.startOf(*place);
        const qsizetype end = m_layout.endOf(*place);
        const auto next = m_layout.next(*place);
        QList<QTextLayout::FormatRange> selections;
        if (selectionFrom < selectionTo && selectionFrom <= end && selectionTo > start) {
            const qsizetype from = std::max(selectionFrom, start);
            const qsizetype to = std::min(selectionTo, end);
            if (to > from)
                selections.append({int(from - start), int(to - from), selected});
        }
        // A selected line break shows as a space selected after the line.
        const bool lastOfLine = !next || next->line != place->line;
        const bool breakSelected = lastOfLine && selectionFrom <= end && selectionTo > end && end < m_text.size();
        const QPointF origin(kMarginPixels, y);
        const qreal height = layout->lineCount() * m_layout.lineHeight();
        if (origin.y() + height >= clip.top() && origin.y() <= clip.bottom() + 1) {
            layout->draw(&painter, origin, selections);
            if (breakSelected) {
                const QTextLine row = layout->lineAt(layout->lineCount() - 1);
                const qreal x = origin.x() + row.cursorToX(row.textStart() + row.textLength());
                const qreal space = QFontMetricsF(m_layout.fontFor(place->line)).horizontalAdvance(QLatin1Char(' '));
                painter.fillRect(QRectF(x, origin.y() + row.y(), space, row.height()), selected.background());
            }
            if (drawCursor && *place == cursorAt) {
                int at = int(m_position - start);
                if (!m_preedit.isEmpty()) {
                    if (m_preeditCursorShown)
                        layout->drawCursor(&painter, origin, at + m_preeditCursor, 1);
                } else {
                    layout->drawCursor(&painter, origin, at, 1);
                }
            }
        }
        y += height;
        place = next;
    }
}

void MemoBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const qreal width = std::max(1, viewport()->width() - 2 * kMarginPixels - 1);
    if (width != m_layout.width()) {
        // Nothing laid out without a font: the view is at the start.
        const bool laidOut = m_layout.hasFont();
        const qsizetype top = laidOut ? m_layout.startOf(m_top) : 0;
        m_layout.setWidth(width);
        dropRowLayouts();
        m_top = laidOut ? m_layout.placeOf(top) : MemoLayout::Place{};
        if (laidOut)
            m_idle.start();
    }
    updateScrollBar();
}

void MemoBox::updateScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    const qint64 total = m_layout.total();
    const int rows = fullRows();
    const qint64 maximum = std::max<qint64>(0, total - rows);
    m_settingScrollBar = true;
    bar->setPageStep(rows);
    bar->setRange(0, int(std::min<qint64>(maximum, std::numeric_limits<int>::max())));
    bar->setValue(int(std::min<qint64>(m_layout.indexOf(m_top), bar->maximum())));
    m_settingScrollBar = false;
}

void MemoBox::scrollContentsBy(int, int)
{
    if (m_settingScrollBar)
        return;
    // Scrolled by the user: the view no longer waits to go to the cursor.
    m_following = false;
    m_top = m_layout.placeAt(verticalScrollBar()->value());
    viewport()->update();
}

void MemoBox::layOutOnIdle()
{
    if (!m_layout.hasFont()) {
        m_idle.stop();
        return;
    }
    if (m_following) {
        m_layout.workToward(m_position, kIdleSliceNs);
        if (isCursorLaidOut())
            ensureCursorVisible();
        updateScrollBar();
        return;
    }
    const bool more = m_layout.work(kIdleSliceNs);
    updateScrollBar();
    if (!more)
        m_idle.stop();
    else if (!m_idle.isActive())
        m_idle.start();
}

void MemoBox::ensureCursorVisible()
{
    if (!m_layout.isLaidOutTo(m_position, kFollowAtOnceCharacters)) {
        m_following = true;
        m_idle.start();
    } else {
        m_following = false;
        ensureVisible(cursorPlace());
    }
    updateMicroFocus();
}

void MemoBox::scrollToPosition(qsizetype position)
{
    ensureVisible(m_layout.placeOf(std::clamp<qsizetype>(position, 0, m_text.size())));
}

void MemoBox::ensureVisible(MemoLayout::Place cursor)
{
    if (cursor < m_top) {
        m_top = cursor;
    } else {
        const int rows = fullRows();
        int row = 0;
        std::optional<MemoLayout::Place> place = m_top;
        while (place && *place != cursor && row < rows) {
            place = m_layout.next(*place);
            ++row;
        }
        if (row >= rows) {
            m_top = cursor;
            for (int up = 1; up < rows; ++up) {
                const auto previous = m_layout.previous(m_top);
                if (!previous)
                    break;
                m_top = *previous;
            }
        }
    }
    updateScrollBar();
    viewport()->update();
}

std::pair<qsizetype, bool> MemoBox::hitTest(QPointF point)
{
    const int row = std::max(0, int((point.y() - kMarginPixels) / m_layout.lineHeight()));
    MemoLayout::Place place = m_top;
    for (int down = 0; down < row; ++down) {
        const auto next = m_layout.next(place);
        if (!next)
            return {m_text.size(), false};
        place = *next;
    }
    const qsizetype start = m_layout.startOf(place);
    const qsizetype end = m_layout.endOf(place);
    QTextLayout *layout = rowLayout(place);
    const qsizetype position = start + layout->lineAt(0).xToCursor(point.x() - kMarginPixels);
    const auto next = m_layout.next(place);
    const bool continues = next && next->line == place.line;
    return {std::min(position, end), continues && position >= end};
}

qsizetype MemoBox::positionAt(QPoint point)
{
    return hitTest(QPointF(viewport()->mapFrom(this, point))).first;
}

MemoBox::ViewRow MemoBox::viewRowOf(MemoLayout::Place place)
{
    // Walked from the top row, a row past the last one in view at most.
    ViewRow found;
    std::optional<MemoLayout::Place> at = m_top;
    const int rows = fullRows() + 1;
    while (at && *at != place && found.row <= rows) {
        at = m_layout.next(*at);
        ++found.row;
    }
    found.inView = at && found.row <= rows;
    found.below = found.row > rows;
    return found;
}

QRect MemoBox::characterRect(qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    const MemoLayout::Place place = m_layout.placeOf(position);
    const ViewRow found = viewRowOf(place);
    if (!found.inView)
        return {};
    const int row = found.row;
    QTextLayout *layout = rowLayout(place);
    const qsizetype start = m_layout.startOf(place);
    const QTextLine line = layout->lineAt(0);
    const qreal x = line.cursorToX(int(position - start));
    const qreal right = line.cursorToX(int(nextGrapheme(position) - start));
    const qreal y = kMarginPixels + row * m_layout.lineHeight();
    const QRect inViewport(QPoint(int(kMarginPixels + x), int(y)),
                           QSize(std::max(1, int(right - x)), int(m_layout.lineHeight())));
    return inViewport.translated(viewport()->pos());
}

QRect MemoBox::cursorRect()
{
    // Not laid out yet: below the view.
    if (!isCursorLaidOut())
        return QRect(QPoint(kMarginPixels, viewport()->height()), QSize(1, int(m_layout.lineHeight())))
            .translated(viewport()->pos());
    const MemoLayout::Place place = cursorPlace();
    const ViewRow found = viewRowOf(place);
    const int row = found.row;
    qreal x = 0;
    qreal y = kMarginPixels + row * m_layout.lineHeight();
    if (found.inView) {
        QTextLayout *layout = rowLayout(place);
        const int within = int(m_position - m_layout.startOf(place)) + (m_preedit.isEmpty() ? 0 : m_preeditCursor);
        const QTextLine line = layout->lineForTextPosition(within);
        if (line.isValid()) {
            x = line.cursorToX(within);
            y += line.y();
        }
    } else {
        y = found.below ? viewport()->height() : 0;
    }
    return QRect(QPoint(int(kMarginPixels + x), int(y)), QSize(1, int(m_layout.lineHeight())))
        .translated(viewport()->pos());
}

// ---- text dropped on the box ----

bool MemoBox::takesDrop(QDropEvent *event) const
{
    const QMimeData *data = event->mimeData();
    return isEnabled() && data && !data->formats().isEmpty() && data->hasText();
}

void MemoBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (takesDrop(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MemoBox::dragMoveEvent(QDragMoveEvent *event)
{
    if (!takesDrop(event)) {
        event->ignore();
        return;
    }
    // Always a copy: whatever the text came from keeps it.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MemoBox::dropEvent(QDropEvent *event)
{
    if (!takesDrop(event)) {
        event->ignore();
        return;
    }
    if (!m_preedit.isEmpty())
        QGuiApplication::inputMethod()->commit();
    moveCursor(hitTest(event->position()).first, false);
    insertFromMimeData(event->mimeData());
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setFocus(Qt::MouseFocusReason);
}

// ---- mouse ----

void MemoBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
        // What is selected anywhere on the desktop goes in where the middle
        // button is pressed, taken as carefully as a paste.
        moveCursor(hitTest(event->position()).first, false);
        insertFromMimeData(QApplication::clipboard()->mimeData(QClipboard::Selection));
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A click ends the conversion under way, which goes in as it stands.
    if (!m_preedit.isEmpty())
        QGuiApplication::inputMethod()->commit();
    const auto [position, atLineEnd] = hitTest(event->position());
    moveCursor(position, event->modifiers() & Qt::ShiftModifier, atLineEnd);
    m_wantedX = -1;
    m_dragging = true;
    m_dragPoint = event->position().toPoint();
}

void MemoBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    m_dragPoint = event->position().toPoint();
    if (m_dragPoint.y() < 0 || m_dragPoint.y() >= viewport()->height()) {
        if (!m_autoScroll.isActive())
            m_autoScroll.start();
        return;
    }
    m_autoScroll.stop();
    const auto [position, atLineEnd] = hitTest(event->position());
    moveCursor(position, true, atLineEnd);
}

void MemoBox::autoScroll()
{
    if (!m_dragging) {
        m_autoScroll.stop();
        return;
    }
    // A row further each time, and the selection to the row at the edge.
    const bool up = m_dragPoint.y() < 0;
    if (const auto moved = up ? m_layout.previous(m_top) : m_layout.next(m_top))
        m_top = *moved;
    const qreal edge = up ? kMarginPixels : kMarginPixels + (fullRows() - 1) * m_layout.lineHeight();
    const auto [position, atLineEnd] = hitTest(QPointF(m_dragPoint.x(), edge));
    moveCursor(position, true, atLineEnd);
}

void MemoBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        m_autoScroll.stop();
        offerSelection();
    }
}

void MemoBox::offerSelection()
{
    // Selected with the mouse: offered to the desktop's middle button too.
    if (hasSelection() && QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
}

void MemoBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const auto [from, to] = wordAt(hitTest(event->position()).first);
    setSelection(from, to);
    m_dragging = false;
    offerSelection();
}

void MemoBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    const auto add = [&](std::u16string_view label, const QKeySequence &keys, bool enabled, auto slot) {
        QAction *action = menu.addAction(qs(label), this, slot);
        action->setShortcut(keys);
        action->setEnabled(enabled);
    };
    add(design::kMemoUndoLabel, QKeySequence::Undo, isUndoAvailable(), &MemoBox::undo);
    add(design::kMemoRedoLabel, QKeySequence::Redo, isRedoAvailable(), &MemoBox::redo);
    menu.addSeparator();
    add(design::kMemoCutLabel, QKeySequence::Cut, hasSelection(), &MemoBox::cut);
    add(design::kMemoCopyLabel, QKeySequence::Copy, hasSelection(), &MemoBox::copy);
    add(design::kMemoPasteLabel, QKeySequence::Paste, true, &MemoBox::paste);
    add(design::kMemoDeleteLabel, QKeySequence(), hasSelection(), &MemoBox::deleteSelection);
    menu.addSeparator();
    add(design::kMemoSelectAllLabel, QKeySequence::SelectAll, !m_text.text().isEmpty(), &MemoBox::selectAll);
    menu.exec(event->globalPos());
}

// ---- focus and the cursor's blink ----

void MemoBox::restartBlinking()
{
    m_cursorShown = true;
    if (hasFocus() && m_blink.interval() > 0)
        m_blink.start();
    viewport()->update();
}

void MemoBox::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlinking();
}

void MemoBox::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    viewport()->update();
}

// ---- input methods ----

void MemoBox::inputMethodEvent(QInputMethodEvent *event)
{
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    const QString commit = withLineFeeds(event->commitString());
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        qsizetype from = std::min(m_position, m_anchor);
        qsizetype to = std::max(m_position, m_anchor);
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            // What the input method replaces, around the cursor, within its
            // line.
            const int line = m_text.lineOf(m_position);
            from = std::clamp<qsizetype>(m_position + event->replacementStart(), m_text.lineStart(line),
                                         m_text.lineEnd(line));
            to = std::clamp<qsizetype>(from + event->replacementLength(), from, m_text.lineEnd(line));
        }
        edit(from, to, commit, EditKind::Other);
    }
    const bool hadPreedit = !m_preedit.isEmpty();
    m_preedit = event->preeditString();
    m_preeditCursor = int(m_preedit.size());
    m_preeditCursorShown = true;
    m_preeditFormats.clear();
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = attribute.start;
            m_preeditCursorShown = attribute.length > 0;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
            if (format.isValid())
                m_preeditFormats.append({attribute.start, attribute.length, format});
        }
    }
    if (!m_preedit.isEmpty() && m_preeditFormats.isEmpty()) {
        QTextCharFormat underlined;
        underlined.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        m_preeditFormats.append({0, int(m_preedit.size()), underlined});
    }
    if (!m_preedit.isEmpty())
        m_anchor = m_position;
    if (hadPreedit || !m_preedit.isEmpty()) {
        dropRowLayouts();
        ensureCursorVisible();
    }
    restartBlinking();
    event->accept();
}

QVariant MemoBox::inputMethodQuery(Qt::InputMethodQuery query) const
{
    auto *self = const_cast<MemoBox *>(this);
    const int line = m_text.lineOf(m_position);
    // A window of the line around the cursor: an input method needs no more,
    // and a line may be megabytes long.
    const QString &text = m_text.text();
    qsizetype from = std::max(m_text.lineStart(line), m_position - kSurroundingCharacters);
    qsizetype to = std::min(m_text.lineEnd(line), m_position + kSurroundingCharacters);
    if (from < m_position && text[from].isLowSurrogate())
        ++from;
    if (to > m_position && text[to - 1].isHighSurrogate())
        --to;
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImCursorRectangle:
        return self->cursorRect();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return int(m_position - from);
    case Qt::ImAnchorPosition:
        return int(std::clamp(m_anchor, from, to) - from);
    case Qt::ImSurroundingText:
        return text.mid(from, to - from);
    case Qt::ImCurrentSelection:
        return selectedText();
    case Qt::ImAbsolutePosition:
        return qlonglong(m_position);
    case Qt::ImTextBeforeCursor:
        return text.mid(from, m_position - from);
    case Qt::ImTextAfterCursor:
        return text.mid(m_position, to - m_position);
    case Qt::ImHints:
        return int(inputMethodHints() | Qt::ImhMultiLine);
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

} // namespace kobunote::qt
