#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kobunote::win32 {

class MemoText;

// Where the lines of a memo break on the screen, wrapped at a width in
// pixels: after spaces, between kana and kanji, or anywhere in a run that
// has no such place; never inside a surrogate pair. A line is laid out only
// as far as someone asks, in pieces, so that a line megabytes long costs
// what is shown of it; the breaks found from a screen line's start do not
// depend on where a piece ended. How many screen lines each memo line takes
// is exact for the lines laid out and estimated for the rest, until work()
// on idle has laid them all out.
class MemoLayout {
public:
    // The width in pixels of one code point, given as its one or two UTF-16
    // units.
    using Measure = std::function<int(std::u16string_view)>;

    // Lines longer than this keep their breaks once found; shorter ones are
    // laid out again whenever needed, which costs less than the memory.
    static constexpr std::size_t kLongLineCharacters = 4000;
    // A long line is laid out about this many characters at a time.
    static constexpr std::size_t kPieceCharacters = 4000;
    // No screen line holds more, whatever the characters' widths (a run of
    // zero-width marks would otherwise make one row of the whole line).
    static constexpr int kMaxRowCharacters = 1000;

    // A line on the screen: the visual-th of the memo line line.
    struct Place {
        int line = 0;
        int visual = 0;
        friend bool operator==(const Place &, const Place &) = default;
        friend auto operator<=>(const Place &, const Place &) = default;
    };

    explicit MemoLayout(const MemoText &text);

    // What measures the characters; the widths are kept once measured.
    void setMeasure(Measure measure);
    // The width the text is wrapped to, in pixels.
    void setWidth(int width);
    int width() const { return m_width; }
    // The width of the code point that starts at position.
    int advance(std::size_t position);
    // The length, 1 or 2, of the code point that starts at position.
    std::size_t codePointLength(std::size_t position) const;

    // The memo was replaced as a whole.
    void reset();
    // The memo's text was changed at position; the lines first to oldLast
    // are now first to newLast.
    void replaced(std::size_t position, int first, int oldLast, int newLast);

    // Where the screen line starts and ends, as positions in the memo.
    std::size_t startOf(Place place);
    std::size_t endOf(Place place);
    // The screen line that holds position. At the end of a screen line that
    // the next one continues, it is the earlier one when atLineEnd.
    Place placeOf(std::size_t position, bool atLineEnd = false);
    std::optional<Place> next(Place place);
    std::optional<Place> previous(Place place);
    // Screen lines counted from the memo's start, with the estimates.
    std::int64_t indexOf(Place place) const;
    Place placeAt(std::int64_t index);
    std::int64_t total() const { return prefix(int(m_counts.size())); }
    // Whether every line has been laid out, so that total() is exact.
    bool isExact() const { return m_estimated == 0; }
    // Lays out what is still estimated, for at most budgetMs; false when
    // nothing is left.
    bool work(double budgetMs);

    // Where the screen lines of a memo line start, from the line's start,
    // laid out whole: for checking the pieces against.
    std::vector<int> breaksLaidOutWhole(int line);

private:
    struct Breaks {
        // Where each screen line starts, from the memo line's start; the
        // last one's end is known only once complete.
        std::vector<int> starts{0};
        bool complete = false;
    };

    // The start of the screen line after the one that starts at from, in
    // the memo line [lineStart, lineEnd); lineEnd when it is the last.
    std::size_t rowEnd(std::size_t from, std::size_t lineEnd);
    // The breaks of the line, as far as laid out (short lines: all of them).
    Breaks &breaksOf(int line);
    // Lays out further until the screen line that holds offset (from the
    // line's start) and the visual-th are known, or the line is complete.
    void extendTo(int line, Breaks &breaks, std::size_t offset, int visual);
    void layOutPiece(int line, Breaks &breaks);
    void setCount(int line, int count, bool exact);
    int estimate(std::size_t length) const;
    std::int64_t prefix(int lines) const;
    void rebuildSums();
    void add(int line, std::int64_t delta);

    const MemoText &m_text;
    Measure m_measure;
    int m_width = 1;
    // Measured widths of the BMP's characters, or -1; the rest by code point.
    std::vector<int> m_widths;
    std::unordered_map<char32_t, int> m_wideWidths;
    int m_estimateWidth = 1;
    std::map<int, Breaks> m_longBreaks;
    // The breaks of the last short line asked for.
    int m_shortLine = -1;
    Breaks m_short;
    // Screen lines of each memo line: exact when positive, an estimate of
    // -count when negative; their sums in a Fenwick tree.
    std::vector<int> m_counts;
    std::vector<std::int64_t> m_sums;
    int m_estimated = 0;
    // Lines before it have no estimate left.
    int m_scanFrom = 0;
};

} // namespace kobunote::win32
