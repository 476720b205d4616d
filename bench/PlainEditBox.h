#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace kobunote::bench {

// The system's plain edit control as the program's memo box used to be it,
// for comparison: wrapping at the box's width, no limit to its text, the
// memo put in with one SetWindowTextW in CR LF form.
class PlainEditBox {
public:
    static HWND create(HWND parent, int id);
    static std::u16string text(HWND box);
    static void setText(HWND box, std::u16string_view memo);
};

} // namespace kobunote::bench
