#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kobunote::win32 {

// Gives a control that takes its name from a label (an edit box, a rich
// edit) the name screen readers read for it: a label that is never shown,
// made just before the control in the window order. That is where Windows'
// accessibility looks for a control's label, in oleacc's proxies and in UI
// Automation's, which Narrator reads, and a hidden label counts there too.
// To be called once the control has its place in the window order; returns
// the label, or null when the system refuses.
HWND nameForScreenReaders(HWND control, const wchar_t *name, int labelId);

} // namespace kobunote::win32
