#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kobunote::win32 {

// The memo as the memo box holds it: the text itself, one LF per line break,
// and where each line starts, so that a line is found without scanning the
// text.
class MemoText {
public:
    MemoText() : m_lineStarts{0} {}

    const std::u16string &text() const { return m_text; }
    void setText(std::u16string text);
    // Removes length characters at position and puts inserted there.
    void replace(std::size_t position, std::size_t length, std::u16string_view inserted);

    std::size_t size() const { return m_text.size(); }
    int lineCount() const { return int(m_lineStarts.size()); }
    std::size_t lineStart(int line) const { return m_lineStarts[std::size_t(line)]; }
    // Where the line's text ends, before its LF.
    std::size_t lineEnd(int line) const;
    std::size_t lineLength(int line) const { return lineEnd(line) - lineStart(line); }
    // The line that holds position; a position at an LF is its line's end.
    int lineOf(std::size_t position) const;

    // Positions as the system's edit control counts them, each line break
    // two characters (CR LF), and back; a position between a CR and its LF
    // is the end of its line.
    std::size_t withCrLf(std::size_t position) const { return position + std::size_t(lineOf(position)); }
    std::size_t withoutCrLf(std::size_t position) const;
    std::size_t sizeWithCrLf() const { return m_text.size() + m_lineStarts.size() - 1; }

private:
    std::u16string m_text;
    std::vector<std::size_t> m_lineStarts;
};

} // namespace kobunote::win32
