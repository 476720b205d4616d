#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace kobunote::win32 {

// txt1, the memo box: the system's plain edit control, or its rich edit
// control (Msftedit.dll) in plain text mode, to measure against it (see
// bench/LongLineWin32Benchmark.cpp). Either wraps at the box's width, keeps
// every character of the memo as it is and reports each change of its text
// as EN_CHANGE.
class MemoBox {
public:
    enum class Kind { Edit, RichEdit };

    // A child of parent with this id, empty, taking as much text as the
    // control can hold; the plain edit control when Msftedit.dll cannot be
    // loaded; null when the system refuses.
    static HWND create(HWND parent, int id, Kind kind);
    // The box's text as the control holds it, and as a memo holds it: each
    // line break one LF. Read in two steps, the copy at once and the rest
    // wherever it suits.
    static std::wstring contents(HWND box);
    static std::u16string memoOf(std::wstring_view contents);
    static std::u16string text(HWND box) { return memoOf(contents(box)); }
    // The memo into the box, every character as it is (a memo that starts
    // as a rich text file is text too); the undo history starts afresh.
    static void setText(HWND box, std::u16string_view memo);
private:
    static bool isRichEdit(HWND box);
};

} // namespace kobunote::win32
