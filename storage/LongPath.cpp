#include "LongPath.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kobunote::platform {

namespace {

// MAX_PATH counts the closing null, and a folder is made only with room for
// a file name of 12 characters (8.3) left in it.
constexpr std::size_t kLongestShortPath = MAX_PATH - 12 - 1;

bool startsWith(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

} // namespace

std::wstring extendedLength(std::wstring_view fullPath)
{
    if (fullPath.size() <= kLongestShortPath || startsWith(fullPath, L"\\\\?\\") || startsWith(fullPath, L"\\\\.\\"))
        return std::wstring(fullPath);
    if (startsWith(fullPath, L"\\\\"))
        return L"\\\\?\\UNC\\" + std::wstring(fullPath.substr(2));
    return L"\\\\?\\" + std::wstring(fullPath);
}

std::wstring systemPath(const std::filesystem::path &path)
{
    const std::wstring &native = path.native();
    if (startsWith(native, L"\\\\?\\"))
        return native;
    // As the file functions would make it full themselves.
    std::wstring full(native.size() + MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(native.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (n == 0)
            return native;
        if (n < full.size()) {
            full.resize(n);
            return extendedLength(full);
        }
        full.resize(n);
    }
}

} // namespace kobunote::platform
