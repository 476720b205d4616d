#include "RunningCopy.h"

#include "Form1.h"

#include <cstdint>

namespace {

// The same memo, however the path is written: file names on Windows are
// compared without case.
std::wstring keyFor(const std::filesystem::path &memoPath)
{
    std::wstring path = memoPath.lexically_normal().wstring();
    if (!path.empty())
        CharUpperBuffW(path.data(), DWORD(path.size()));
    // FNV-1a: a mutex name cannot hold backslashes and has a length limit.
    std::uint64_t hash = 14695981039346656037ull;
    for (wchar_t c : path) {
        hash ^= std::uint16_t(c);
        hash *= 1099511628211ull;
    }
    wchar_t key[40];
    swprintf(key, 40, L"kobunote-%016llx", static_cast<unsigned long long>(hash));
    return key;
}

struct Search {
    const wchar_t *key;
    HWND found;
};

BOOL CALLBACK findMarked(HWND window, LPARAM parameter)
{
    auto *search = reinterpret_cast<Search *>(parameter);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (std::wstring_view(name) == Form1::kClassName && GetPropW(window, search->key) && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

RunningCopy::RunningCopy(const std::filesystem::path &memoPath) : m_key(keyFor(memoPath))
{
    m_mutex = CreateMutexW(nullptr, TRUE, (L"Local\\" + m_key).c_str());
    // A mutex the system refuses does not keep the memo from being shown.
    m_owned = !m_mutex || GetLastError() != ERROR_ALREADY_EXISTS;
}

RunningCopy::~RunningCopy()
{
    if (m_marked)
        RemovePropW(m_marked, m_key.c_str());
    if (m_mutex) {
        if (m_owned)
            ReleaseMutex(m_mutex);
        CloseHandle(m_mutex);
    }
}

bool RunningCopy::takeOrRaise()
{
    // The other copy may still be making its window, or ending: a few
    // seconds for either, then this start gives way.
    for (int tries = 0; !m_owned && tries < 200; ++tries) {
        const DWORD waited = WaitForSingleObject(m_mutex, 0);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
            m_owned = true;
            break;
        }
        if (HWND window = holder()) {
            // This start has the user's leave to bring a window to the
            // front, and hands it on.
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            AllowSetForegroundWindow(process);
            PostMessageW(window, raiseMessage(), 0, 0);
            return false;
        }
        Sleep(50);
    }
    return m_owned;
}

void RunningCopy::mark(HWND window)
{
    if (SetPropW(window, m_key.c_str(), reinterpret_cast<HANDLE>(1)))
        m_marked = window;
}

UINT RunningCopy::raiseMessage()
{
    static const UINT message = RegisterWindowMessageW(L"KobunoteRaise");
    return message;
}

HWND RunningCopy::holder() const
{
    Search search{m_key.c_str(), nullptr};
    EnumWindows(findMarked, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
