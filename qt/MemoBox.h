#pragma once

#include "EditHistory.h"
#include "MemoLayout.h"
#include "MemoText.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

class QDropEvent;
class QMimeData;

namespace kobunote::qt {

// The memo box: a plain text box of our own that stays usable with lines
// megabytes long. It holds the memo as its text and where its lines start,
// and lays out only what is shown or asked for (MemoLayout); the text is
// never changed for the layout.
class MemoBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    // A cursor further than this into a line not yet laid out is followed
    // by the view once idle has laid the line out that far, so that no
    // keystroke waits for a megabyte's layout.
    static constexpr qsizetype kFollowAtOnceCharacters = 100'000;
    // Space between the box's edges and its text, as a plain text box has.
    static constexpr int kMarginPixels = 4;
    // Characters before and after the cursor an input method is shown.
    static constexpr int kSurroundingCharacters = 256;

    explicit MemoBox(QWidget *parent = nullptr);
    ~MemoBox() override;

    // Gives the box its Japanese font and lays the memo out in it; done at
    // the latest when its window is first exposed. Called right after the
    // window is shown, it overlaps the window manager's mapping.
    void takeFont();

    // The memo, one LF per line break.
    const QString &text() const { return m_text.text(); }
    // Puts in a memo: nothing to undo, nothing modified, the cursor at the
    // start.
    void setMemo(const QString &memo);
    int lineCount() const { return m_text.lineCount(); }
    bool isModified() const { return m_history.isModified(); }

    // What an input method shows at the cursor and has not yet handed over:
    // never part of the text until it is.
    const QString &preeditText() const { return m_preedit; }
    qsizetype preeditPosition() const { return m_position; }

    qsizetype cursorPosition() const { return m_position; }
    qsizetype anchorPosition() const { return m_anchor; }
    // Moves the cursor; with keepAnchor the selection stretches to it.
    void setCursorPosition(qsizetype position, bool keepAnchor = false);
    void setSelection(qsizetype anchor, qsizetype position);
    bool hasSelection() const { return m_position != m_anchor; }
    QString selectedText() const;
    // Where the cursor is drawn, in the box's coordinates.
    QRect cursorRect();
    // Where a character is drawn, in the box's coordinates; empty when out
    // of view.
    QRect characterRect(qsizetype position);
    // The position nearest a point of the box.
    qsizetype positionAt(QPoint point);

    // Replaces the text from..to with text, as one step to undo.
    void replaceText(qsizetype from, qsizetype to, const QString &text);
    bool isUndoAvailable() const { return m_history.canUndo(); }
    bool isRedoAvailable() const { return m_history.canRedo(); }

    // Where the grapheme after or before position ends, and the word at
    // it; looked for only near position, however long its line.
    qsizetype nextGrapheme(qsizetype position) const;
    qsizetype previousGrapheme(qsizetype position) const;
    std::pair<qsizetype, qsizetype> wordAt(qsizetype position) const;
    // Where the memo line that holds position starts and ends, its LF
    // included.
    std::pair<qsizetype, qsizetype> lineAt(qsizetype position) const;

    // The layout, for what needs to know where lines break.
    MemoLayout &textLayout() { return m_layout; }
    // The first screen line in view.
    MemoLayout::Place topLine() const { return m_top; }

public slots:
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void deleteSelection();
    void selectAll();
    void ensureCursorVisible();
    // Scrolls the position into view, the cursor staying where it is.
    void scrollToPosition(qsizetype position);

signals:
    // Every change of the text: keys, paste, undo, input method, setMemo.
    void textChanged();
    // Whether the text differs from what setMemo put in.
    void modificationChanged(bool modified);
    void cursorPositionChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    // What a paste takes: plain text only, asked for once.
    virtual void insertFromMimeData(const QMimeData *source);

private:
    // Where a screen line is in the view: its row from the top, whether
    // that row is shown, and whether the line lies below the view.
    struct ViewRow {
        int row = 0;
        bool inView = false;
        bool below = false;
    };
    ViewRow viewRowOf(MemoLayout::Place place);
    // Text dropped on the box is taken as carefully as a paste.
    bool takesDrop(QDropEvent *event) const;
    using History = kobunote::EditHistory<QString>;
    using EditKind = History::Kind;

    void layOutInFont();
    void edit(qsizetype from, qsizetype to, const QString &text, EditKind kind);
    void apply(qsizetype position, qsizetype length, const QString &inserted);
    // An edit, its undoing or its redoing made: the text changed, the cursor
    // put, and everyone told.
    void change(qsizetype position, const QString &removed, const QString &inserted, qsizetype cursor,
                qsizetype anchor, bool wasModified);
    void setModifiedState(bool wasModified);
    bool handlesKey(QKeyEvent *event) const;
    void moveCursor(qsizetype position, bool keepAnchor, bool atLineEnd = false);
    void moveVertically(int rows, bool keepAnchor, bool page);
    qsizetype previousCodePoint(qsizetype position) const;
    qsizetype nextWord(qsizetype position) const;
    qsizetype previousWord(qsizetype position) const;
    MemoLayout::Place cursorPlace();
    // Whether the cursor's screen line is known without laying out more.
    bool isCursorLaidOut() const { return m_layout.isLaidOutTo(m_position, 0); }
    void ensureVisible(MemoLayout::Place place);
    // The layout a screen line is drawn with; the cursor's line takes in the
    // input method's pre-edit and may then need more than one row.
    QTextLayout *rowLayout(MemoLayout::Place place);
    void dropRowLayouts();
    int fullRows() const;
    // Where the point falls: the position, and whether at the end of its
    // screen line.
    std::pair<qsizetype, bool> hitTest(QPointF point);
    void updateScrollBar();
    void layOutOnIdle();
    void restartBlinking();
    void autoScroll();
    void offerSelection();
    void notifyAccessibility(qsizetype position, const QString &removed, const QString &inserted);

    MemoText m_text;
    MemoLayout m_layout;
    qsizetype m_position = 0;
    qsizetype m_anchor = 0;
    // At a screen line's end rather than the next one's start.
    bool m_atLineEnd = false;
    // The x the cursor keeps while going up and down, or < 0.
    qreal m_wantedX = -1;
    MemoLayout::Place m_top;
    bool m_settingScrollBar = false;
    // The view is to go to the cursor once its line is laid out that far.
    bool m_following = false;

    History m_history;

    QString m_preedit;
    int m_preeditCursor = 0;
    bool m_preeditCursorShown = true;
    QList<QTextLayout::FormatRange> m_preeditFormats;

    std::map<qsizetype, std::unique_ptr<QTextLayout>> m_rowLayouts;
    QTimer m_blink;
    bool m_cursorShown = true;
    QTimer m_idle;
    QTimer m_autoScroll;
    QPoint m_dragPoint;
    bool m_dragging = false;

    // The box has taken its Japanese font (takeFont).
    bool m_japaneseFont = false;
    QPointer<QObject> m_exposing;
};

} // namespace kobunote::qt
