#include "MemoLayout.h"

#include "MemoText.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kobunote::qt {

MemoLayout::MemoLayout(const MemoText &text) : m_text(text)
{
    m_option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_longLineFont.setStyleStrategy(QFont::PreferNoShaping);
    reset();
}

void MemoLayout::setFont(const QFont &font)
{
    m_font = font;
    m_hasFont = true;
    m_longLineFont = font;
    m_longLineFont.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    // As a line of the font's own characters is high, its leading included;
    // every line on the screen is as high, so that a line's place is its
    // number times this.
    // Measured when first asked: a font set and replaced before anything is
    // drawn (the box's own, then its Japanese one) costs no font lookup.
    m_lineHeight = 0;
    invalidate();
}

qreal MemoLayout::lineHeight() const
{
    if (m_lineHeight == 0) {
        QTextLayout sample(QStringLiteral("Mあ"), m_font);
        sample.beginLayout();
        QTextLine line = sample.createLine();
        line.setLeadingIncluded(true);
        sample.endLayout();
        m_lineHeight = std::max<qreal>(1, line.height());
    }
    return m_lineHeight;
}

const QFont &MemoLayout::fontFor(int line) const
{
    return m_text.lineLength(line) > kLongLineCharacters ? m_longLineFont : m_font;
}

void MemoLayout::setWidth(qreal width)
{
    if (width == m_width)
        return;
    m_width = width;
    invalidate();
}

void MemoLayout::invalidate()
{
    m_charsPerLine = 0;
    reset();
}

qreal MemoLayout::charsPerLine() const
{
    // Asked for only when a line not yet laid out is estimated.
    if (m_charsPerLine == 0) {
        const qreal average = QFontMetricsF(m_font).averageCharWidth();
        m_charsPerLine = std::max<qreal>(1, m_width / std::max<qreal>(1, average));
    }
    return m_charsPerLine;
}

void MemoLayout::reset()
{
    m_breaks.clear();
    m_counts.assign(std::size_t(m_text.lineCount()), 0);
    m_blockSums.clear();
    m_estimated = 0;
    for (int line = 0; line < m_text.lineCount(); ++line) {
        m_counts[std::size_t(line)] = -estimate(line, nullptr);
        ++m_estimated;
    }
    m_scanFrom = 0;
    recount(0);
}

void MemoLayout::recount(int fromLine)
{
    const std::size_t firstBlock = std::size_t(fromLine / kBlockLines);
    m_blockSums.resize((m_counts.size() + kBlockLines - 1) / kBlockLines);
    for (std::size_t block = firstBlock; block < m_blockSums.size(); ++block) {
        qint64 sum = 0;
        const std::size_t end = std::min(m_counts.size(), (block + 1) * kBlockLines);
        for (std::size_t line = block * kBlockLines; line < end; ++line)
            sum += std::abs(m_counts[line]);
        m_blockSums[block] = sum;
    }
    m_total = 0;
    for (qint64 sum : m_blockSums)
        m_total += sum;
}

int MemoLayout::estimate(int line, const Breaks *breaks) const
{
    const qsizetype length = m_text.lineLength(line);
    if (length == 0 || !m_hasFont)
        return 1;
    if (!breaks || breaks->starts.size() < 2)
        return std::max(1, int(std::ceil(qreal(length) / charsPerLine())));
    const int found = int(breaks->starts.size()) - 1;
    const qreal perLine = qreal(breaks->starts.back()) / found;
    return found + std::max(1, int(std::ceil(qreal(length - breaks->starts.back()) / std::max<qreal>(1, perLine))));
}

void MemoLayout::setCount(int line, int count, bool exact)
{
    int &stored = m_counts[std::size_t(line)];
    const int value = exact ? count : -count;
    if (stored == value)
        return;
    if (stored < 0 && exact)
        --m_estimated;
    else if (stored > 0 && !exact) {
        ++m_estimated;
        m_scanFrom = std::min(m_scanFrom, line);
    }
    const qint64 change = qint64(count) - std::abs(stored);
    stored = value;
    m_blockSums[std::size_t(line / kBlockLines)] += change;
    m_total += change;
}

MemoLayout::Breaks &MemoLayout::breaksOf(int line)
{
    return m_breaks[line];
}

void MemoLayout::layOutPiece(int line, Breaks &breaks)
{
    const QStringView text = m_text.lineText(line);
    const int length = int(text.size());
    const int from = breaks.starts.back();
    if (breaks.starts.size() == 1)
        breaks.inLongLineFont = length > kLongLineCharacters;
    if (length == 0) {
        // One empty screen line, known without a font.
        breaks.complete = true;
        breaks.oldTail.clear();
        setCount(line, 1, true);
        return;
    }
    for (int piece = kPieceCharacters;; piece *= 2) {
        int end = from + piece;
        // The rest goes in one piece rather than leaving a small one.
        const bool toEnd = end >= length - kPieceCharacters / 2;
        if (toEnd)
            end = length;
        const QString pieceText = text.mid(from, end - from).toString();
        QTextLayout layout(pieceText, fontFor(line));
        // In a run with no place to break, Qt looks for one to the run's end
        // for every line it fills, then breaks anywhere: where the piece
        // holds none, breaking anywhere from the start gives the same lines
        // at a fraction of the cost.
        QTextBoundaryFinder places(QTextBoundaryFinder::Line, pieceText);
        const qsizetype firstPlace = places.toNextBoundary();
        if (firstPlace < 0 || firstPlace >= pieceText.size()) {
            QTextOption anywhere = m_option;
            anywhere.setWrapMode(QTextOption::WrapAnywhere);
            layout.setTextOption(anywhere);
        } else {
            layout.setTextOption(m_option);
        }
        std::vector<int> found;
        layout.beginLayout();
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            row.setLineWidth(m_width);
            if (row.textStart() > 0)
                found.push_back(from + row.textStart());
        }
        layout.endLayout();
        if (!toEnd) {
            // What the cut may have moved is found again from the next piece.
            while (!found.empty() && found.back() > end - kPieceContextCharacters)
                found.pop_back();
            if (found.empty())
                continue;
        }
        for (int start : found) {
            breaks.starts.push_back(start);
            // A piece that runs to the line's end has every break in it.
            if (toEnd || breaks.oldTail.empty() || start <= breaks.editEnd)
                continue;
            // The first break of the old layout that a new one meets: from
            // here on both are the same.
            auto old = std::lower_bound(breaks.oldTail.begin(), breaks.oldTail.end(), start);
            if (old != breaks.oldTail.end() && *old == start) {
                breaks.starts.insert(breaks.starts.end(), old + 1, breaks.oldTail.end());
                breaks.complete = breaks.oldComplete;
                breaks.oldTail.clear();
                break;
            }
        }
        if (toEnd) {
            breaks.complete = true;
            breaks.oldTail.clear();
        } else if (!breaks.oldTail.empty() && breaks.oldTail.back() <= breaks.starts.back()) {
            breaks.oldTail.clear();
        }
        break;
    }
    if (breaks.complete)
        setCount(line, int(breaks.starts.size()), true);
    else
        setCount(line, estimate(line, &breaks), false);
}

void MemoLayout::extendTo(int line, Breaks &breaks, qsizetype position, int visual)
{
    while (!breaks.complete &&
           (breaks.starts.back() <= position || int(breaks.starts.size()) <= visual + 1))
        layOutPiece(line, breaks);
}

qsizetype MemoLayout::startOf(Place place)
{
    Breaks &breaks = breaksOf(place.line);
    extendTo(place.line, breaks, -1, place.visual);
    const int visual = std::min(place.visual, int(breaks.starts.size()) - 1);
    return m_text.lineStart(place.line) + breaks.starts[std::size_t(visual)];
}

qsizetype MemoLayout::endOf(Place place)
{
    Breaks &breaks = breaksOf(place.line);
    extendTo(place.line, breaks, -1, place.visual);
    const std::size_t next = std::size_t(place.visual) + 1;
    if (next < breaks.starts.size())
        return m_text.lineStart(place.line) + breaks.starts[next];
    return m_text.lineEnd(place.line);
}

MemoLayout::Place MemoLayout::placeOf(qsizetype position, bool atLineEnd)
{
    const int line = m_text.lineOf(position);
    const qsizetype within = position - m_text.lineStart(line);
    Breaks &breaks = breaksOf(line);
    extendTo(line, breaks, within, 0);
    const auto after = std::upper_bound(breaks.starts.begin(), breaks.starts.end(), within);
    int visual = int(after - breaks.starts.begin()) - 1;
    if (atLineEnd && visual > 0 && breaks.starts[std::size_t(visual)] == within)
        --visual;
    return {line, visual};
}

std::optional<MemoLayout::Place> MemoLayout::next(Place place)
{
    Breaks &breaks = breaksOf(place.line);
    extendTo(place.line, breaks, -1, place.visual + 1);
    if (place.visual + 1 < int(breaks.starts.size()))
        return Place{place.line, place.visual + 1};
    if (place.line + 1 < m_text.lineCount())
        return Place{place.line + 1, 0};
    return std::nullopt;
}

std::optional<MemoLayout::Place> MemoLayout::previous(Place place)
{
    if (place.visual > 0)
        return Place{place.line, place.visual - 1};
    if (place.line == 0)
        return std::nullopt;
    Breaks &breaks = breaksOf(place.line - 1);
    extendTo(place.line - 1, breaks, m_text.lineLength(place.line - 1), 0);
    return Place{place.line - 1, int(breaks.starts.size()) - 1};
}

qint64 MemoLayout::indexOf(Place place) const
{
    const int block = place.line / kBlockLines;
    qint64 index = 0;
    for (int b = 0; b < block; ++b)
        index += m_blockSums[std::size_t(b)];
    for (int line = block * kBlockLines; line < place.line; ++line)
        index += std::abs(m_counts[std::size_t(line)]);
    return index + place.visual;
}

MemoLayout::Place MemoLayout::placeAt(qint64 index)
{
    index = std::clamp<qint64>(index, 0, std::max<qint64>(0, m_total - 1));
    std::size_t block = 0;
    while (block + 1 < m_blockSums.size() && index >= m_blockSums[block]) {
        index -= m_blockSums[block];
        ++block;
    }
    int line = int(block * kBlockLines);
    const int last = m_text.lineCount() - 1;
    while (line < last && index >= std::abs(m_counts[std::size_t(line)])) {
        index -= std::abs(m_counts[std::size_t(line)]);
        ++line;
    }
    Breaks &breaks = breaksOf(line);
    extendTo(line, breaks, -1, int(index));
    return {line, std::min(int(index), int(breaks.starts.size()) - 1)};
}

bool MemoLayout::isLaidOutTo(qsizetype position, qsizetype reach) const
{
    const int line = m_text.lineOf(position);
    const qsizetype within = position - m_text.lineStart(line);
    // A piece more is always cheap, and so is a short line whole.
    const auto cached = m_breaks.find(line);
    if (cached == m_breaks.end())
        return m_text.lineLength(line) <= kLongLineCharacters || within < reach + kPieceCharacters;
    const Breaks &breaks = cached->second;
    return breaks.complete || breaks.starts.back() + reach + kPieceCharacters > within;
}

void MemoLayout::workToward(qsizetype position, qint64 budgetNs)
{
    QElapsedTimer timer;
    timer.start();
    const int line = m_text.lineOf(position);
    const qsizetype within = position - m_text.lineStart(line);
    Breaks &breaks = breaksOf(line);
    while (!breaks.complete && breaks.starts.back() <= within && timer.nsecsElapsed() < budgetNs)
        layOutPiece(line, breaks);
}

bool MemoLayout::isExact() const
{
    return m_estimated == 0;
}

bool MemoLayout::work(qint64 budgetNs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_estimated > 0 && timer.nsecsElapsed() < budgetNs) {
        while (m_scanFrom < int(m_counts.size()) && m_counts[std::size_t(m_scanFrom)] > 0)
            ++m_scanFrom;
        if (m_scanFrom >= int(m_counts.size()))
            break;
        const int line = m_scanFrom;
        auto cached = m_breaks.find(line);
        if (cached != m_breaks.end()) {
            layOutPiece(line, cached->second);
            continue;
        }
        if (m_text.lineLength(line) > kLongLineCharacters) {
            layOutPiece(line, breaksOf(line));
            continue;
        }
        Breaks counted;
        while (!counted.complete)
            layOutPiece(line, counted);
    }
    return m_estimated > 0;
}

void MemoLayout::trim()
{
    if (m_breaks.size() < 1024)
        return;
    for (auto it = m_breaks.begin(); it != m_breaks.end();) {
        if (m_text.lineLength(it->first) <= kLongLineCharacters)
            it = m_breaks.erase(it);
        else
            ++it;
    }
}

void MemoLayout::replaced(qsizetype position, qsizetype removed, qsizetype inserted, int first, int oldLast,
                          int newLast)
{
    const int within = int(position - m_text.lineStart(first));
    // The screen lines of the first line before the change stay; it is laid
    // out again from two lines before the one the change begins in, since a
    // change may let a word back onto the line above, and where that line
    // may break depends on the characters after it.
    std::optional<Breaks> kept;
    const bool longNow = m_text.lineLength(first) > kLongLineCharacters;
    if (auto cached = m_breaks.find(first); cached != m_breaks.end() && cached->second.inLongLineFont == longNow) {
        Breaks &old = cached->second;
        const auto after = std::upper_bound(old.starts.begin(), old.starts.end(), within);
        const int changed = int(after - old.starts.begin()) - 1;
        const int from = std::max(0, changed - 2);
        Breaks next;
        next.starts.assign(old.starts.begin(), old.starts.begin() + from + 1);
        next.inLongLineFont = old.inLongLineFont;
        if (first == oldLast && first == newLast && old.oldTail.empty()) {
            const qsizetype shift = inserted - removed;
            for (auto it = std::upper_bound(old.starts.begin(), old.starts.end(), within + removed);
                 it != old.starts.end(); ++it)
                next.oldTail.push_back(int(*it + shift));
            next.oldComplete = old.complete;
            next.editEnd = int(within + inserted);
        }
        kept = std::move(next);
    }
    if (oldLast == first && newLast == first) {
        m_breaks.erase(first);
        if (kept)
            m_breaks[first] = std::move(*kept);
        auto cached = m_breaks.find(first);
        setCount(first, estimate(first, cached == m_breaks.end() ? nullptr : &cached->second), false);
        return;
    }
    // Lines came or went: the breaks of those after move with them.
    std::map<int, Breaks> moved;
    for (auto &[line, breaks] : m_breaks) {
        if (line < first)
            moved.emplace(line, std::move(breaks));
        else if (line > oldLast)
            moved.emplace(line + newLast - oldLast, std::move(breaks));
    }
    m_breaks = std::move(moved);
    if (kept)
        m_breaks[first] = std::move(*kept);
    for (int line = first; line <= oldLast; ++line)
        if (m_counts[std::size_t(line)] < 0)
            --m_estimated;
    m_counts.erase(m_counts.begin() + first, m_counts.begin() + oldLast + 1);
    m_counts.insert(m_counts.begin() + first, std::size_t(newLast - first + 1), 0);
    for (int line = first; line <= newLast; ++line) {
        auto cached = m_breaks.find(line);
        m_counts[std::size_t(line)] = -estimate(line, cached == m_breaks.end() ? nullptr : &cached->second);
        ++m_estimated;
    }
    m_scanFrom = std::min(m_scanFrom, first);
    recount(first);
}

} // namespace kobunote::qt
