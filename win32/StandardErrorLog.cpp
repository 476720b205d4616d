/*
 * Gathers characters in m_line and passes them on at each newline or flush. The buffer sets up no
 * put area, so all output comes through overflow or xsputn.
 */
#include "StandardErrorLog.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kobunote::win32 {

StandardErrorLog::StandardErrorLog() : std::ostream(nullptr)
{
    // The base is built before m_buffer, so it starts with no buffer; setting one here also clears
    // the badbit that caused.
    rdbuf(&m_buffer);
}

StandardErrorLog::Buffer::int_type StandardErrorLog::Buffer::overflow(int_type c)
{
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        m_line.push_back(traits_type::to_char_type(c));
        if (c == '\n')
            flushLine();
    }
    // Returning eof would signal failure, so an eof argument is turned into another value.
    return traits_type::not_eof(c);
}

std::streamsize StandardErrorLog::Buffer::xsputn(const char *text, std::streamsize count)
{
    for (std::streamsize i = 0; i < count; ++i)
        overflow(traits_type::to_int_type(text[i]));
    return count;
}

int StandardErrorLog::Buffer::sync()
{
    flushLine();
    return 0;
}

void StandardErrorLog::Buffer::flushLine()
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
    // The explicit size leaves the terminator out of length; the wstring adds its own.
    const int length = MultiByteToWideChar(CP_UTF8, 0, m_line.data(), int(m_line.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, m_line.data(), int(m_line.size()), wide.data(), length);
    OutputDebugStringW(wide.c_str());
    m_line.clear();
}

} // namespace kobunote::win32
