#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kobunote::win32 {

// A memo put into the memo box (MemoBox) a slice at a time, so that the
// window's thread handles its messages between slices: the edit control
// lays out what it is given before it returns, 13 s for 10 MB under Wine,
// and longer than a minute for a long line given whole. A small memo goes
// in with one call, as SetWindowTextW puts it, and is done at once.
//
// While a load is under way the box is read-only, so that no key changes a
// text that is not yet the memo (the window keeps keys that would move the
// caret from it too: the caret waits at the end for the slices); the rows in
// sight stay where they were, as SetWindowTextW left them for the first
// slice or as the user scrolled. Once done the box holds the text exactly,
// the caret at its start, with no undo and not modified, and takes keys
// again.
class MemoBoxLoad {
public:
    // What goes in with one call: a text of at most this many characters of
    // the box's, none of its lines longer than kAtOnceLineCharacters (the
    // control's time grows with the square of a line's length).
    static constexpr std::size_t kAtOnceCharacters = 128 * 1024;
    static constexpr std::size_t kAtOnceLineCharacters = 4 * 1024;
    // How long one step() puts slices in before it returns to the messages.
    static constexpr double kStepMilliseconds = 40;
    // How long one slice should take, at least; its size follows what the
    // last took.
    static constexpr double kSliceMilliseconds = 40;

    MemoBoxLoad() = default;
    MemoBoxLoad(const MemoBoxLoad &) = delete;
    MemoBoxLoad &operator=(const MemoBoxLoad &) = delete;

    // Puts text, in the box's form (CR LF), into the box: the whole of a
    // small text, else its first slice; anything under way before is
    // dropped.
    void start(HWND box, std::wstring text);
    // Puts in more slices, for about kStepMilliseconds; true once the whole
    // text is in.
    bool step();
    bool underWay() const { return m_box != nullptr; }
    // Leaves the box as it is now, read-only when a load was under way.
    void stop();

    // Whether the text goes in with one call.
    static bool atOnce(std::wstring_view text);
    // Where a slice of text that starts at from and is at most most
    // characters long (at least 2) ends: never between a CR and its LF nor
    // between the halves of a surrogate pair. text.size() when the rest fits.
    static std::size_t sliceEnd(std::wstring_view text, std::size_t from, std::size_t most);

private:
    // One slice onto the box's end, as no edit of the user's.
    void append(std::wstring_view slice);
    // The rows in sight as they were, firstRow the first.
    void keepRows(LRESULT firstRow);
    void showScrollBar();
    // The next slice's size, after one of so many characters took so long;
    // a probe measures what any call costs.
    void resize(std::size_t characters, double milliseconds, bool probe);
    void finish();

    HWND m_box = nullptr;
    std::wstring m_text;
    std::size_t m_done = 0;
    std::size_t m_slice = 0;
    int m_slices = 0;
    // What a call costs the control whatever its size, in milliseconds.
    double m_fixed = 0;
};

} // namespace kobunote::win32
