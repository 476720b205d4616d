#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "EditHistory.h"
#include "MemoLayout.h"
#include "MemoText.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kobunote::win32 {

// txt1, the memo box: a plain text box of our own that stays usable with
// lines megabytes long, where the system's edit control takes time with the
// square of a line's length. It holds the memo as its text and where its
// lines start, and lays out only what is shown or asked for (MemoLayout);
// the rest is laid out on idle, in short slices. To the window, the tests
// and screen readers it answers as the edit control does: its text in CR LF
// form, EM_* messages with CR LF positions, EN_CHANGE to its parent, and
// the system's accessible edit proxy over those.
class MemoBox {
public:
    // The edit control's own class name, registered as the program's own:
    // the system's accessibility reads a window by its class name, and
    // reads this one as the edit control it stands in for (Wine's oleacc
    // has no edit proxy to give for a class of another name).
    static constexpr const wchar_t *kClassName = L"Edit";
    // Space left and right of the text until EM_SETMARGINS says otherwise.
    static constexpr int kDefaultMarginPixels = 1;
    // A slice of the layout done on idle.
    static constexpr double kIdleSliceMs = 8;
    static constexpr UINT kIdleIntervalMs = 1;
    // Rows scrolled while a drag is held above or below the box.
    static constexpr UINT kAutoScrollIntervalMs = 50;
    // How far a word is looked for from where it is asked, in a long line.
    static constexpr std::size_t kWordReach = 256;

    // The class, once per process; false when the system refuses.
    static bool registerClass(HINSTANCE instance);
    // A child of parent with this id, empty; null when the system refuses.
    static HWND create(HWND parent, int id);
    // The memo the box holds, one LF per line break.
    static std::u16string text(HWND box);
    // The memo into the box, every character as it is: nothing to undo,
    // nothing modified, the cursor at the start.
    static void setText(HWND box, std::u16string_view memo);

private:
    using History = EditHistory<std::u16string>;
    using EditKind = History::Kind;

    explicit MemoBox(HWND box);
    ~MemoBox();
    MemoBox(const MemoBox &) = delete;
    MemoBox &operator=(const MemoBox &) = delete;
    static MemoBox *of(HWND box);
    static LRESULT CALLBACK procedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void setMemo(std::u16string memo);
    void setFont(HFONT font);
    // The edit, undo and redo steps, and what follows each change.
    void edit(std::size_t from, std::size_t to, std::u16string_view text, EditKind kind);
    void change(std::size_t position, std::size_t removed, std::u16string_view inserted, std::size_t cursor,
                std::size_t anchor);
    void undo();
    void redo();
    bool editable() const { return !m_readOnly && IsWindowEnabled(m_box); }
    void typed(std::u16string_view text);
    void deleteSelection();
    void copy();
    void cut();
    void paste();
    void selectAll();
    void contextMenu(POINT screen);
    void keyDown(WPARAM key);
    void character(wchar_t c);

    std::size_t selectionStart() const { return std::min(m_position, m_anchor); }
    std::size_t selectionEnd() const { return std::max(m_position, m_anchor); }
    void moveCursor(std::size_t position, bool keepAnchor, bool atLineEnd = false);
    void moveVertically(int rows, bool keepAnchor, bool page);
    std::size_t previousCodePoint(std::size_t position) const;
    std::size_t nextCodePoint(std::size_t position) const;
    std::size_t nextWord(std::size_t position) const;
    std::size_t previousWord(std::size_t position) const;
    std::pair<std::size_t, std::size_t> wordAt(std::size_t position) const;

    // Geometry: the text's rectangle in the client area, the rows it shows.
    RECT textRect() const;
    int fullRows() const;
    MemoLayout::Place cursorPlace() { return m_layout.placeOf(m_position, m_atLineEnd); }
    // The x of position in its screen line, from the text's left edge.
    int xOf(MemoLayout::Place place, std::size_t position);
    // The position nearest x in a screen line, and whether at its end.
    std::pair<std::size_t, bool> positionInRow(MemoLayout::Place place, int x);
    std::pair<std::size_t, bool> hitTest(POINT point);
    // Where a position is drawn in the client area, rows out of view too.
    POINT pointOf(std::size_t position, bool atLineEnd);

    void scrollTo(MemoLayout::Place top);
    void scrollBy(int rows);
    void ensureCursorVisible();
    void updateScrollBar();
    void updateCaret();
    void placeComposition();
    void startIdle();
    void paint(HDC dc, const RECT &update);
    void notifyParent(WORD code);

    HWND m_box;
    HFONT m_font = nullptr;
    HDC m_measureDc = nullptr;
    int m_lineHeight = 16;
    int m_leftMargin = kDefaultMarginPixels;
    int m_rightMargin = kDefaultMarginPixels;
    MemoText m_text;
    MemoLayout m_layout;
    std::size_t m_position = 0;
    std::size_t m_anchor = 0;
    // At a screen line's end rather than the next one's start.
    bool m_atLineEnd = false;
    // The x the cursor keeps while going up and down, or < 0.
    int m_wantedX = -1;
    MemoLayout::Place m_top;
    bool m_readOnly = false;
    bool m_focused = false;
    bool m_dragging = false;
    bool m_idle = false;
    POINT m_dragPoint{};
    // The first half of a surrogate pair typed, until its second comes.
    wchar_t m_highSurrogate = 0;

    History m_history;
};

} // namespace kobunote::win32
