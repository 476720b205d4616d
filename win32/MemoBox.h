#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace kobunote::win32 {

// txt1, the memo box: the system's plain edit control, wrapping at the
// box's width, taking as much text as it can hold, and reporting each change
// of its text as EN_CHANGE. bench/LongLineWin32Benchmark.cpp measures it
// against the rich edit control.
class MemoBox {
public:
    // A child of parent with this id, empty; null when the system refuses.
    static HWND create(HWND parent, int id);
    // The box's text as the control holds it, and as a memo holds it: each
    // line break one LF. Read in two steps, the copy at once and the rest
    // wherever it suits.
    static std::wstring contents(HWND box);
    static std::u16string memoOf(std::wstring_view contents);
    static std::u16string text(HWND box) { return memoOf(contents(box)); }
    // The memo as the box holds it: each line break CR LF.
    static std::wstring contentsOf(std::u16string_view memo);
    // The memo into the box, every character as it is, in one call.
    static void setText(HWND box, std::u16string_view memo);
};

} // namespace kobunote::win32
