#pragma once

#include <QAccessibleWidget>

namespace kobunote::qt {

class MemoBox;

// What a screen reader sees of the memo box: editable text it can read by
// character, word and line, whose cursor and selection it can follow and
// move, and which it can edit.
class MemoBoxAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
public:
    explicit MemoBoxAccessible(MemoBox *box);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;
    // Found near the offset, not in a copy of the whole memo, which a screen
    // reader asks for at every move of the cursor.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    MemoBox *box() const;
    // The piece of text of the boundary type that holds offset.
    std::pair<qsizetype, qsizetype> pieceAt(qsizetype offset, QAccessible::TextBoundaryType boundaryType) const;
    QString piece(std::pair<qsizetype, qsizetype> range, int *startOffset, int *endOffset) const;
};

// Makes screen readers ask MemoBoxAccessible for every memo box; once is
// enough however often it is called.
void installMemoBoxAccessibility();

} // namespace kobunote::qt
