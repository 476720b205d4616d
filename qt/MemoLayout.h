#pragma once

#include <QFont>
#include <QTextOption>

#include <QtGlobal>
#include <map>
#include <optional>
#include <vector>

namespace kobunote::qt {

class MemoText;

// Where the lines of a memo break on the screen. A line is laid out only as
// far as someone asks, in pieces, so that a line megabytes long costs what
// is shown of it; a change lays out again from the line on the screen it
// touched. How many screen lines each memo line takes is known exactly for
// the lines laid out and estimated for the rest, until work on idle has laid
// them all out.
class MemoLayout {
public:
    // Lines longer than this keep their breaks once found; shorter ones are
    // laid out again whenever needed, which costs less than the memory.
    static constexpr int kLongLineCharacters = 4000;
    // A long line is laid out this many characters at a time.
    static constexpr int kPieceCharacters = 2000;
    // Breaks this close to the end of a piece may depend on what comes after
    // it, and are found again from the next piece.
    static constexpr int kPieceContextCharacters = 64;

    // A line on the screen: the visual-th of the memo line line.
    struct Place {
        int line = 0;
        int visual = 0;
        friend bool operator==(const Place &, const Place &) = default;
        friend auto operator<=>(const Place &, const Place &) = default;
    };

    explicit MemoLayout(const MemoText &text);

    // Until it is given a font, lines are counted one screen line each and
    // no font is asked anything: the box takes its font only as it goes on
    // the screen. What is laid out meanwhile is in the application's font.
    void setFont(const QFont &font);
    bool hasFont() const { return m_hasFont; }
    const QFont &font() const { return m_font; }
    // The font a line is laid out and drawn in: long lines skip shaping
    // where their scripts need none (kana, kanji, Latin), which costs Qt
    // more than the rest of their layout; what is lost (kerning, ligatures)
    // no ordinary memo loses.
    const QFont &fontFor(int line) const;
    // The width the text is wrapped to.
    void setWidth(qreal width);
    qreal width() const { return m_width; }
    const QTextOption &option() const { return m_option; }
    // The height of every line on the screen.
    qreal lineHeight() const;

    // The memo was replaced as a whole.
    void reset();
    // The memo's text was changed: at position, removed characters taken
    // out and inserted put in; the lines first to oldLast are now first to
    // newLast.
    void replaced(qsizetype position, qsizetype removed, qsizetype inserted, int first, int oldLast, int newLast);

    // Where the screen line starts and ends, as positions in the memo.
    qsizetype startOf(Place place);
    qsizetype endOf(Place place);
    // The screen line that holds position. At the end of a screen line that
    // the next one continues, it is the earlier one when atLineEnd.
    Place placeOf(qsizetype position, bool atLineEnd = false);
    std::optional<Place> next(Place place);
    std::optional<Place> previous(Place place);
    // Screen lines counted from the memo's start, with the estimates.
    qint64 indexOf(Place place) const;
    Place placeAt(qint64 index);
    qint64 total() const { return m_total; }
    // Whether every line has been laid out, so that total() is exact.
    bool isExact() const;
    // Whether the screen line that holds position is known, or would be
    // after laying out no more than reach characters and a piece.
    bool isLaidOutTo(qsizetype position, qsizetype reach) const;
    // Lays out the line that holds position towards it, for at most
    // budgetNs.
    void workToward(qsizetype position, qint64 budgetNs);
    // Lays out what is still estimated, for at most budgetNs; false when
    // nothing is left.
    bool work(qint64 budgetNs);
    // Frees the breaks of short lines; called where none is in use.
    void trim();

private:
    struct Breaks {
        // Where each screen line starts, from the memo line's start; the
        // last one's end is known only once complete.
        std::vector<int> starts{0};
        bool complete = false;
        // Laid out in the long lines' font (fontFor).
        bool inLongLineFont = false;
        // After a change: the breaks that followed it, moved by its length,
        // taken over as soon as a new break meets one past editEnd.
        std::vector<int> oldTail;
        bool oldComplete = false;
        int editEnd = 0;
    };

    Breaks &breaksOf(int line);
    // Lays out further until the screen line that holds position (from the
    // line's start), and the visual-th, are known.
    void extendTo(int line, Breaks &breaks, qsizetype position, int visual);
    void layOutPiece(int line, Breaks &breaks);
    void setCount(int line, int count, bool exact);
    int estimate(int line, const Breaks *breaks) const;
    qreal charsPerLine() const;
    void recount(int fromLine);
    void invalidate();

    const MemoText &m_text;
    QFont m_font;
    bool m_hasFont = false;
    QFont m_longLineFont;
    QTextOption m_option;
    qreal m_width = 0;
    // Both 0 until measured.
    mutable qreal m_lineHeight = 0;
    mutable qreal m_charsPerLine = 0;
    std::map<int, Breaks> m_breaks;
    // Screen lines of each memo line: exact when positive, an estimate of
    // -count when negative.
    std::vector<int> m_counts;
    static constexpr int kBlockLines = 256;
    std::vector<qint64> m_blockSums;
    qint64 m_total = 0;
    int m_estimated = 0;
    // Lines before it have no estimate left.
    int m_scanFrom = 0;
};

} // namespace kobunote::qt
