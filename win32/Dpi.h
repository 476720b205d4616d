#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "FormDesign.h"

namespace kobunote::win32 {

// A window's dots per inch, and twips turned into its pixels. The functions
// for per-monitor DPI came with Windows 10; on older systems the system's
// DPI serves for every window.
class Dpi {
public:
    explicit Dpi(UINT dotsPerInch) : m_dotsPerInch(dotsPerInch) {}
    static Dpi of(HWND window);

    UINT dotsPerInch() const { return m_dotsPerInch; }
    // See design::pixels.
    int pixels(int twips) const { return kobunote::design::pixels(twips, int(m_dotsPerInch)); }
    RECT rect(const kobunote::design::Rect &twips) const;
    // A length in pixels at 96 dpi, at this DPI.
    int scaled(int designPixels) const { return pixels(designPixels * kobunote::design::kTwipsPerPixel); }

    // A system metric (SM_CXICON…) at this DPI.
    int metric(int index) const;

    // The outer window rectangle whose client area is client.
    RECT windowRectForClient(RECT client, DWORD style, DWORD exStyle) const;
    // The system's fonts for message boxes and for window titles, at this DPI.
    LOGFONTW messageFont() const { return metrics().lfMessageFont; }
    LOGFONTW captionFont() const { return metrics().lfCaptionFont; }

private:
    NONCLIENTMETRICSW metrics() const;

    UINT m_dotsPerInch;
};

} // namespace kobunote::win32
