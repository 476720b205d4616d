#pragma once

#include <QString>

#include <vector>

namespace kobunote::qt {

// The memo as the box holds it: the text itself, one LF per line break, and
// where each line starts, so that a line is found without scanning the text.
class MemoText {
public:
    MemoText();

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    // Removes length characters at position and puts inserted there.
    void replace(qsizetype position, qsizetype length, const QString &inserted);

    qsizetype size() const { return m_text.size(); }
    int lineCount() const { return int(m_lineStarts.size()); }
    qsizetype lineStart(int line) const { return m_lineStarts[std::size_t(line)]; }
    // Where the line's text ends, before its LF.
    qsizetype lineEnd(int line) const;
    qsizetype lineLength(int line) const { return lineEnd(line) - lineStart(line); }
    QStringView lineText(int line) const;
    // The line that holds position; a position at an LF is its line's end.
    int lineOf(qsizetype position) const;

private:
    QString m_text;
    std::vector<qsizetype> m_lineStarts;
};

} // namespace kobunote::qt
