#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace kobunote {

// A failure as the user is told it: what did not happen, where, at which
// step and why.
struct ErrorReport {
    std::u16string headline;
    // In the system's own form; empty when it is not known.
    std::u16string path;
    std::u16string step;
    std::u16string reason;

    // From the exception a memo file operation threw.
    static ErrorReport from(std::u16string_view headline, const std::exception &error);

    // Headline, a blank line, then details().
    std::u16string text() const;
    // The path, the step and the reason, those that are known, each as a
    // line of its own after the line before it: a line feed, linePrefix, the
    // line.
    std::u16string details(std::u16string_view linePrefix = {}) const;
};

// A path as text with the system's separators. Bytes in a folder name that
// are not valid text show as U+FFFD rather than fail, and control characters
// show as their pictures (see visibleText).
std::u16string displayPath(const std::filesystem::path &path);

// Text with every control character shown as its picture (a line feed as
// ␊, an escape as ␛), and the characters that break lines as ␤: text from
// outside can then neither break a line it is shown on nor pass for one.
std::u16string visibleText(std::u16string_view text);

} // namespace kobunote
