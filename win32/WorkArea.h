#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The window's rectangle moved, as little as it takes, onto the work area
// (the screen without the taskbar) of the monitor it is most on; a window
// larger than the work area keeps its top-left corner in view.
inline RECT keptOnWorkArea(RECT window)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST), &monitor))
        return window;
    const RECT &work = monitor.rcWork;
    int dx = 0;
    int dy = 0;
    if (window.right > work.right)
        dx = work.right - window.right;
    if (window.left + dx < work.left)
        dx = work.left - window.left;
    if (window.bottom > work.bottom)
        dy = work.bottom - window.bottom;
    if (window.top + dy < work.top)
        dy = work.top - window.top;
    OffsetRect(&window, dx, dy);
    return window;
}
