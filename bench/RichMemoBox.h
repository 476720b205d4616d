// The memo box as the system's rich edit control (Msftedit.dll) would be
// it, in plain text mode: what the long-line benchmark measures the plain
// edit control (win32/MemoBox.h) against.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace kobunote::bench {

class RichMemoBox {
public:
    // A child of parent with this id, empty, taking as much text as the
    // plain edit control; null when the system refuses or has no
    // Msftedit.dll.
    static HWND create(HWND parent, int id);
    // The box's text as a memo holds it: each line break one LF.
    static std::u16string text(HWND box);
    // The memo into the box, every character as it is (a memo that starts
    // as a rich text file is text too); no undo history.
    static void setText(HWND box, std::u16string_view memo);
};

} // namespace kobunote::bench
