#include "MemoBoxAccessible.h"

#include "MemoBox.h"

#include <algorithm>

namespace kobunote::qt {

namespace {

QAccessibleInterface *memoBoxFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(MemoBox::staticMetaObject.className()) && object && object->isWidgetType())
        if (auto *box = qobject_cast<MemoBox *>(object))
            return new MemoBoxAccessible(box);
    return nullptr;
}

} // namespace

void installMemoBoxAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(memoBoxFactory);
        return true;
    }();
    (void)installed;
}

MemoBoxAccessible::MemoBoxAccessible(MemoBox *box) : QAccessibleWidget(box, QAccessible::EditableText) {}

MemoBox *MemoBoxAccessible::box() const
{
    return static_cast<MemoBox *>(widget());
}

void *MemoBoxAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State MemoBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString MemoBoxAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return box()->text();
    return QAccessibleWidget::text(type);
}

void MemoBoxAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !box()->hasSelection())
        return;
    *startOffset = int(std::min(box()->cursorPosition(), box()->anchorPosition()));
    *endOffset = int(std::max(box()->cursorPosition(), box()->anchorPosition()));
}

int MemoBoxAccessible::selectionCount() const
{
    return box()->hasSelection() ? 1 : 0;
}

void MemoBoxAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void MemoBoxAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        box()->setCursorPosition(box()->cursorPosition());
}

void MemoBoxAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        box()->setSelection(startOffset, endOffset);
}

int MemoBoxAccessible::cursorPosition() const
{
    return int(box()->cursorPosition());
}

void MemoBoxAccessible::setCursorPosition(int position)
{
    box()->setCursorPosition(position);
}

QString MemoBoxAccessible::text(int startOffset, int endOffset) const
{
    const QString &all = box()->text();
    startOffset = std::clamp(startOffset, 0, int(all.size()));
    endOffset = std::clamp(endOffset, startOffset, int(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

int MemoBoxAccessible::characterCount() const
{
    return int(box()->text().size());
}

QRect MemoBoxAccessible::characterRect(int offset) const
{
    const QRect inBox = box()->characterRect(offset);
    return inBox.isNull() ? QRect() : QRect(box()->mapToGlobal(inBox.topLeft()), inBox.size());
}

int MemoBoxAccessible::offsetAtPoint(const QPoint &point) const
{
    return int(box()->positionAt(box()->mapFromGlobal(point)));
}

void MemoBoxAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    box()->scrollToPosition(endIndex);
    box()->scrollToPosition(startIndex);
}

QString MemoBoxAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}

std::pair<qsizetype, qsizetype> MemoBoxAccessible::pieceAt(qsizetype offset,
                                                          QAccessible::TextBoundaryType boundaryType) const
{
    const qsizetype size = box()->text().size();
    offset = std::clamp<qsizetype>(offset, 0, size);
    switch (boundaryType) {
    case QAccessible::CharBoundary:
        return {offset, box()->nextGrapheme(offset)};
    case QAccessible::WordBoundary:
        return box()->wordAt(offset);
    case QAccessible::NoBoundary:
        return {0, size};
    default:
        // Sentences, paragraphs and lines: the memo line.
        return box()->lineAt(offset);
    }
}

QString MemoBoxAccessible::piece(std::pair<qsizetype, qsizetype> range, int *startOffset, int *endOffset) const
{
    *startOffset = int(range.first);
    *endOffset = int(range.second);
    return box()->text().mid(range.first, range.second - range.first);
}

QString MemoBoxAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                        int *endOffset) const
{
    return piece(pieceAt(offset, boundaryType), startOffset, endOffset);
}

QString MemoBoxAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const
{
    const auto at = pieceAt(offset, boundaryType);
    if (at.first <= 0)
        return piece({0, 0}, startOffset, endOffset);
    const qsizetype before = boundaryType == QAccessible::CharBoundary ? box()->previousGrapheme(at.first)
                                                                       : at.first - 1;
    return piece(pieceAt(before, boundaryType), startOffset, endOffset);
}

QString MemoBoxAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                           int *endOffset) const
{
    const auto at = pieceAt(offset, boundaryType);
    const qsizetype size = box()->text().size();
    if (at.second >= size)
        return piece({size, size}, startOffset, endOffset);
    return piece(pieceAt(at.second, boundaryType), startOffset, endOffset);
}

void MemoBoxAccessible::deleteText(int startOffset, int endOffset)
{
    box()->replaceText(startOffset, endOffset, QString());
}

void MemoBoxAccessible::insertText(int offset, const QString &text)
{
    box()->replaceText(offset, offset, text);
}

void MemoBoxAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    box()->replaceText(startOffset, endOffset, text);
}

} // namespace kobunote::qt
