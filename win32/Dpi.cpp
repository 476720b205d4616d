/*
 * Finds a window's DPI and the metrics, frames and fonts that go with it. Each query tries
 * user32's per-DPI function first and falls back on the older system-wide call. Lookups are kept
 * in function statics, so each name is resolved once per process, and a missing function stays a
 * null pointer that callers must test.
 */
#include "Dpi.h"

namespace kobunote::win32 {

namespace {

template <typename Function>
Function user32(const char *name)
{
    // Looked up rather than imported, so that the program still starts on a
    // Windows that lacks them.
    static const HMODULE module = GetModuleHandleW(L"user32.dll");
    return module ? reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name))) : nullptr;
}

// Never returns 0, which matters because metric and metrics divide by it.
UINT systemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? UINT(dpi) : UINT(kobunote::design::kDesignDpi);
}

} // namespace

Dpi Dpi::of(HWND window)
{
    using GetDpiForWindowFunction = UINT(WINAPI *)(HWND);
    static const auto getDpiForWindow = user32<GetDpiForWindowFunction>("GetDpiForWindow");
    // A null window or a 0 from the call both end at the system's DPI.
    const UINT dpi = getDpiForWindow && window ? getDpiForWindow(window) : 0;
    return Dpi(dpi ? dpi : systemDpi());
}

RECT Dpi::rect(const kobunote::design::Rect &twips) const
{
    // Converted as position and size, then turned into edges: left 10 and width 30 give right 40.
    const kobunote::design::Rect r = kobunote::design::pixels(twips, int(m_dotsPerInch));
    return RECT{r.left, r.top, r.left + r.width, r.top + r.height};
}

int Dpi::metric(int index) const
{
    using MetricsFunction = int(WINAPI *)(int, UINT);
    static const auto metricsForDpi = user32<MetricsFunction>("GetSystemMetricsForDpi");
    if (metricsForDpi)
        return metricsForDpi(index, m_dotsPerInch);
    // At the system's DPI: scaled to this one.
    return MulDiv(GetSystemMetrics(index), int(m_dotsPerInch), int(systemDpi()));
}

RECT Dpi::windowRectForClient(RECT client, DWORD style, DWORD exStyle) const
{
    using AdjustFunction = BOOL(WINAPI *)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = user32<AdjustFunction>("AdjustWindowRectExForDpi");
    // client is this method's own copy, adjusted in place. FALSE means the window has no menu bar.
    if (!adjustForDpi || !adjustForDpi(&client, style, FALSE, exStyle, m_dotsPerInch))
        AdjustWindowRectEx(&client, style, FALSE, exStyle);
    return client;
}

NONCLIENTMETRICSW Dpi::metrics() const
{
    using ParametersFunction = BOOL(WINAPI *)(UINT, UINT, PVOID, UINT, UINT);
    static const auto parametersForDpi = user32<ParametersFunction>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    // The system reads cbSize to know the structure's layout, so it is set before either call.
    metrics.cbSize = sizeof metrics;
    if (parametersForDpi &&
        parametersForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, m_dotsPerInch))
        return metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        // At the system's DPI: scaled to this one.
        const int system = int(systemDpi());
        // A negative height keeps its sign: -12 at 96 dpi becomes -18 at 144. Only the two fonts
        // handed out by messageFont and captionFont are scaled.
        metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, int(m_dotsPerInch), system);
        metrics.lfCaptionFont.lfHeight = MulDiv(metrics.lfCaptionFont.lfHeight, int(m_dotsPerInch), system);
        return metrics;
    }
    // Both calls failed: the face name stays empty, leaving the choice of font to the system.
    metrics.lfMessageFont.lfHeight = -scaled(12);
    metrics.lfMessageFont.lfCharSet = DEFAULT_CHARSET;
    metrics.lfCaptionFont = metrics.lfMessageFont;
    return metrics;
}

} // namespace kobunote::win32
