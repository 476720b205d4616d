#include "MemoLayout.h"

#include "MemoText.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>

namespace kobunote::win32 {

namespace {

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Kana, kanji, their punctuation and full-width forms, and whatever lies
// beyond the BMP (mostly more kanji, and emoji): a line may break between
// any two of them.
bool breaksAround(char16_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0xD800 && c <= 0xDFFF);
}

// Small kana, the long vowel mark, closing brackets and punctuation: never
// at the start of a screen line when the line can break elsewhere.
bool staysWithBefore(char16_t c)
{
    static constexpr std::u16string_view kCharacters =
        u"、。，．・：；？！ー‐〜）」』】〕〉》］｝ゝゞヽヾ々"
        u"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ"
        u"!),.:;?]}";
    return kCharacters.find(c) != std::u16string_view::npos;
}

// Opening brackets: never at the end of a screen line.
bool staysWithAfter(char16_t c)
{
    static constexpr std::u16string_view kCharacters = u"（「『【〔〈《［｛";
    return kCharacters.find(c) != std::u16string_view::npos;
}

} // namespace

MemoLayout::MemoLayout(const MemoText &text) : m_text(text), m_widths(0x10000, -1)
{
    m_measure = [](std::u16string_view) { return 1; };
    reset();
}

void MemoLayout::setMeasure(Measure measure)
{
    m_measure = std::move(measure);
    std::fill(m_widths.begin(), m_widths.end(), -1);
    m_wideWidths.clear();
    // A kanji's width: what an estimate takes for every character.
    m_estimateWidth = std::max(1, m_measure(u"\u3042"));
    reset();
}

void MemoLayout::setWidth(int width)
{
    width = std::max(1, width);
    if (width == m_width)
        return;
    m_width = width;
    reset();
}

std::size_t MemoLayout::codePointLength(std::size_t position) const
{
    const std::u16string &text = m_text.text();
    return isHighSurrogate(text[position]) && position + 1 < text.size() && isLowSurrogate(text[position + 1]) ? 2
                                                                                                            : 1;
}

int MemoLayout::advance(std::size_t position)
{
    const std::u16string &text = m_text.text();
    const char16_t c = text[position];
    if (codePointLength(position) == 2) {
        const char32_t codePoint = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[position + 1]) - 0xDC00);
        auto [at, added] = m_wideWidths.try_emplace(codePoint, 0);
        if (added)
            at->second = std::max(0, m_measure(std::u16string_view(text).substr(position, 2)));
        return at->second;
    }
    int &width = m_widths[c];
    if (width < 0)
        width = std::max(0, m_measure(std::u16string_view(&c, 1)));
    return width;
}

std::size_t MemoLayout::rowEnd(std::size_t from, std::size_t lineEnd)
{
    const std::u16string &text = m_text.text();
    int x = 0;
    int characters = 0;
    // Where the next row would start if this one broke at the last place
    // it may.
    std::size_t breakAt = from;
    for (std::size_t at = from; at < lineEnd;) {
        const char16_t c = text[at];
        if (at > from) {
            const char16_t before = text[at - 1];
            if (c != u' ' && (before == u' ' || ((breaksAround(before) || breaksAround(c)) && !staysWithBefore(c) &&
                                                 !staysWithAfter(before))))
                breakAt = at;
            if (characters >= kMaxRowCharacters)
                return breakAt > from ? breakAt : at;
        }
        const std::size_t length = std::min(codePointLength(at), lineEnd - at);
        const int width = advance(at);
        if (at > from && x + width > m_width) {
            // A space that does not fit hangs past the edge.
            if (c == u' ')
                return at + 1;
            return breakAt > from ? breakAt : at;
        }
        x += width;
        at += length;
        ++characters;
    }
    return lineEnd;
}

std::vector<int> MemoLayout::breaksLaidOutWhole(int line)
{
    const std::size_t start = m_text.lineStart(line);
    const std::size_t end = m_text.lineEnd(line);
    std::vector<int> starts{0};
    for (std::size_t at = rowEnd(start, end); at < end; at = rowEnd(at, end))
        starts.push_back(int(at - start));
    return starts;
}

int MemoLayout::estimate(std::size_t length) const
{
    const std::int64_t pixels = std::int64_t(length) * m_estimateWidth;
    return int(std::max<std::int64_t>(1, (pixels + m_width - 1) / m_width));
}

MemoLayout::Breaks &MemoLayout::breaksOf(int line)
{
    if (m_text.lineLength(line) > kLongLineCharacters)
        return m_longBreaks[line];
    if (m_shortLine != line) {
        m_short.starts = breaksLaidOutWhole(line);
        m_short.complete = true;
        m_shortLine = line;
        setCount(line, int(m_short.starts.size()), true);
    }
    return m_short;
}

void MemoLayout::layOutPiece(int line, Breaks &breaks)
{
    const std::size_t start = m_text.lineStart(line);
    const std::size_t end = m_text.lineEnd(line);
    std::size_t from = start + std::size_t(breaks.starts.back());
    const std::size_t until = from + kPieceCharacters;
    while (!breaks.complete && from < until) {
        const std::size_t next = rowEnd(from, end);
        if (next >= end)
            breaks.complete = true;
        else
            breaks.starts.push_back(int(next - start));
        from = next;
    }
    const int known = int(breaks.starts.size());
    if (breaks.complete)
        setCount(line, known, true);
    else
        setCount(line, known - 1 + estimate(end - start - std::size_t(breaks.starts.back())), false);
}

void MemoLayout::extendTo(int line, Breaks &breaks, std::size_t offset, int visual)
{
    while (!breaks.complete &&
           (std::size_t(breaks.starts.back()) <= offset || int(breaks.starts.size()) <= visual))
        layOutPiece(line, breaks);
}

void MemoLayout::reset()
{
    m_longBreaks.clear();
    m_shortLine = -1;
    m_counts.resize(std::size_t(m_text.lineCount()));
    for (int line = 0; line < m_text.lineCount(); ++line)
        m_counts[std::size_t(line)] = -estimate(m_text.lineLength(line));
    m_estimated = m_text.lineCount();
    m_scanFrom = 0;
    rebuildSums();
}

void MemoLayout::replaced(std::size_t position, int first, int oldLast, int newLast)
{
    m_shortLine = -1;
    const int shift = newLast - oldLast;
    std::map<int, Breaks> kept;
    for (auto &[line, breaks] : m_longBreaks) {
        if (line < first) {
            kept.emplace(line, std::move(breaks));
        } else if (line == first) {
            if (m_text.lineLength(first) <= kLongLineCharacters)
                continue;
            // The row before the one the change is in may take in what now
            // follows it; the rows before that end before the change.
            const int offset = int(position - m_text.lineStart(first));
            const auto after = std::upper_bound(breaks.starts.begin(), breaks.starts.end(), offset);
            const std::size_t keep = std::max<std::ptrdiff_t>(1, after - breaks.starts.begin() - 1);
            breaks.starts.resize(keep);
            breaks.complete = false;
            kept.emplace(line, std::move(breaks));
        } else if (line > oldLast) {
            kept.emplace(line + shift, std::move(breaks));
        }
    }
    m_longBreaks = std::move(kept);

    for (int line = first; line <= oldLast; ++line)
        if (m_counts[std::size_t(line)] < 0)
            --m_estimated;
    std::vector<int> counts;
    for (int line = first; line <= newLast; ++line)
        counts.push_back(-estimate(m_text.lineLength(line)));
    m_estimated += int(counts.size());
    if (auto it = m_longBreaks.find(first); it != m_longBreaks.end()) {
        const std::size_t rest = m_text.lineLength(first) - std::size_t(it->second.starts.back());
        counts[0] = -(int(it->second.starts.size()) - 1 + estimate(rest));
    }
    const auto from = m_counts.begin() + first;
    m_counts.erase(from, m_counts.begin() + oldLast + 1);
    m_counts.insert(m_counts.begin() + first, counts.begin(), counts.end());
    m_scanFrom = std::min(m_scanFrom, first);
    rebuildSums();
}

void MemoLayout::setCount(int line, int count, bool exact)
{
    int &stored = m_counts[std::size_t(line)];
    const bool wasExact = stored > 0;
    if (wasExact && !exact)
        ++m_estimated;
    else if (!wasExact && exact)
        --m_estimated;
    const int delta = count - std::abs(stored);
    stored = exact ? count : -count;
    if (delta != 0)
        add(line, delta);
}

void MemoLayout::rebuildSums()
{
    const std::size_t n = m_counts.size();
    m_sums.assign(n + 1, 0);
    for (std::size_t i = 1; i <= n; ++i)
        m_sums[i] += std::abs(m_counts[i - 1]);
    for (std::size_t i = 1; i <= n; ++i) {
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            m_sums[parent] += m_sums[i];
    }
}

void MemoLayout::add(int line, std::int64_t delta)
{
    for (std::size_t i = std::size_t(line) + 1; i < m_sums.size(); i += i & (~i + 1))
        m_sums[i] += delta;
}

std::int64_t MemoLayout::prefix(int lines) const
{
    std::int64_t sum = 0;
    for (std::size_t i = std::size_t(lines); i > 0; i -= i & (~i + 1))
        sum += m_sums[i];
    return sum;
}

std::size_t MemoLayout::startOf(Place place)
{
    Breaks &breaks = breaksOf(place.line);
    extendTo(place.line, breaks, 0, place.visual);
    const int visual = std::min(place.visual, int(breaks.starts.size()) - 1);
    return m_text.lineStart(place.line) + std::size_t(breaks.starts[std::size_t(visual)]);
}

std::size_t MemoLayout::endOf(Place place)
{
    Breaks &breaks = breaksOf(place.line);
    extendTo(place.line, breaks, 0, place.visual + 1);
    if (place.visual + 1 < int(breaks.starts.size()))
        return m_text.lineStart(place.line) + std::size_t(breaks.starts[std::size_t(place.visual) + 1]);
    return m_text.lineEnd(place.line);
}

MemoLayout::Place MemoLayout::placeOf(std::size_t position, bool atLineEnd)
{
    position = std::min(position, m_text.size());
    const int line = m_text.lineOf(position);
    const int offset = int(position - m_text.lineStart(line));
    Breaks &breaks = breaksOf(line);
    extendTo(line, breaks, std::size_t(offset), 0);
    int visual = int(std::upper_bound(breaks.starts.begin(), breaks.starts.end(), offset) - breaks.starts.begin()) - 1;
    if (atLineEnd && visual > 0 && breaks.starts[std::size_t(visual)] == offset)
        --visual;
    return {line, visual};
}

std::optional<MemoLayout::Place> MemoLayout::next(Place place)
{
    Breaks &breaks = breaksOf(place.line);
    extendTo(place.line, breaks, 0, place.visual + 1);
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
    extendTo(place.line - 1, breaks, SIZE_MAX, INT_MAX);
    return Place{place.line - 1, int(breaks.starts.size()) - 1};
}

std::int64_t MemoLayout::indexOf(Place place) const
{
    return prefix(place.line) + place.visual;
}

MemoLayout::Place MemoLayout::placeAt(std::int64_t index)
{
    index = std::clamp<std::int64_t>(index, 0, std::max<std::int64_t>(0, total() - 1));
    // The last line whose screen lines start at or before index.
    std::size_t line = 0;
    std::int64_t rest = index;
    std::size_t step = 1;
    while (step * 2 < m_sums.size())
        step *= 2;
    for (; step > 0; step /= 2)
        if (line + step < m_sums.size() && m_sums[line + step] <= rest) {
            line += step;
            rest -= m_sums[line];
        }
    line = std::min(line, m_counts.size() - 1);
    Breaks &breaks = breaksOf(int(line));
    extendTo(int(line), breaks, 0, int(std::min<std::int64_t>(rest, INT_MAX - 1)));
    return {int(line), int(std::min<std::int64_t>(rest, std::int64_t(breaks.starts.size()) - 1))};
}

bool MemoLayout::work(double budgetMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double, std::milli>(budgetMs);
    while (m_estimated > 0 && m_scanFrom < m_text.lineCount()) {
        if (m_counts[std::size_t(m_scanFrom)] > 0) {
            ++m_scanFrom;
            continue;
        }
        Breaks &breaks = breaksOf(m_scanFrom);
        while (!breaks.complete && Clock::now() < deadline)
            layOutPiece(m_scanFrom, breaks);
        if (Clock::now() >= deadline)
            break;
    }
    return m_estimated > 0;
}

} // namespace kobunote::win32
