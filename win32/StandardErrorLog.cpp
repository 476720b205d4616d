#include "StandardErrorLog.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kobunote::win32 {

void StandardErrorLog::write(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            m_line += text;
            return;
        }
        m_line += text.substr(0, end + 1);
        flushLine();
        text.remove_prefix(end + 1);
    }
}

void StandardErrorLog::flush()
{
    flushLine();
}

void StandardErrorLog::flushLine()
{
    if (m_line.empty())
        return;
    const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (standardError && standardError != INVALID_HANDLE_VALUE &&
        WriteFile(standardError, m_line.data(), DWORD(m_line.size()), &written, nullptr)) {
        m_line.clear();
        return;
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, m_line.data(), int(m_line.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, m_line.data(), int(m_line.size()), wide.data(), length);
    OutputDebugStringW(wide.c_str());
    m_line.clear();
}

} // namespace kobunote::win32
