#include "MemoText.h"

#include <algorithm>

namespace kobunote::win32 {

namespace {

void collectLineStarts(std::u16string_view text, std::size_t offset, std::vector<std::size_t> &starts)
{
    for (std::size_t at = text.find(u'\n'); at != std::u16string_view::npos; at = text.find(u'\n', at + 1))
        starts.push_back(offset + at + 1);
}

} // namespace

void MemoText::setText(std::u16string text)
{
    m_text = std::move(text);
    m_lineStarts.assign(1, 0);
    collectLineStarts(m_text, 0, m_lineStarts);
}

std::size_t MemoText::lineEnd(int line) const
{
    return line + 1 < lineCount() ? m_lineStarts[std::size_t(line) + 1] - 1 : m_text.size();
}

int MemoText::lineOf(std::size_t position) const
{
    const auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position);
    return int(after - m_lineStarts.begin()) - 1;
}

std::size_t MemoText::withoutCrLf(std::size_t position) const
{
    // The line whose start, counted with CR LF, is the last at or before it.
    std::size_t low = 0, high = m_lineStarts.size();
    while (high - low > 1) {
        const std::size_t middle = (low + high) / 2;
        if (m_lineStarts[middle] + middle <= position)
            low = middle;
        else
            high = middle;
    }
    const int line = int(low);
    return std::min(position - low, lineEnd(line));
}

void MemoText::replace(std::size_t position, std::size_t length, std::u16string_view inserted)
{
    const int first = lineOf(position);
    // The starts after the first line that the removed text held go; those
    // of the inserted text come in; the rest move by the difference.
    auto from = m_lineStarts.begin() + first + 1;
    auto to = std::upper_bound(from, m_lineStarts.end(), position + length);
    std::vector<std::size_t> added;
    collectLineStarts(inserted, position, added);
    for (auto it = to; it != m_lineStarts.end(); ++it)
        *it = *it + inserted.size() - length;
    from = m_lineStarts.erase(from, to);
    m_lineStarts.insert(from, added.begin(), added.end());
    m_text.replace(position, length, inserted);
}

} // namespace kobunote::win32
