#include "MemoText.h"

#include <algorithm>

namespace kobunote::qt {

namespace {

void collectLineStarts(QStringView text, qsizetype offset, std::vector<qsizetype> &starts)
{
    for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), at + 1))
        starts.push_back(offset + at + 1);
}

} // namespace

MemoText::MemoText() : m_lineStarts{0} {}

void MemoText::setText(const QString &text)
{
    m_text = text;
    m_lineStarts.assign(1, 0);
    collectLineStarts(m_text, 0, m_lineStarts);
}

qsizetype MemoText::lineEnd(int line) const
{
    return line + 1 < lineCount() ? m_lineStarts[std::size_t(line) + 1] - 1 : m_text.size();
}

QStringView MemoText::lineText(int line) const
{
    const qsizetype start = lineStart(line);
    return QStringView(m_text).mid(start, lineEnd(line) - start);
}

int MemoText::lineOf(qsizetype position) const
{
    const auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position);
    return int(after - m_lineStarts.begin()) - 1;
}

void MemoText::replace(qsizetype position, qsizetype length, const QString &inserted)
{
    const int first = lineOf(position);
    // The starts after the first line that the removed text held go; those
    // of the inserted text come in; the rest move by the difference.
    auto from = m_lineStarts.begin() + first + 1;
    auto to = std::upper_bound(from, m_lineStarts.end(), position + length);
    std::vector<qsizetype> added;
    collectLineStarts(inserted, position, added);
    const qsizetype shift = inserted.size() - length;
    for (auto it = to; it != m_lineStarts.end(); ++it)
        *it += shift;
    from = m_lineStarts.erase(from, to);
    m_lineStarts.insert(from, added.begin(), added.end());
    m_text.replace(position, length, inserted);
}

} // namespace kobunote::qt
