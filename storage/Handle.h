#pragma once

// Windows only.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kobunote::platform {

// Closes the handle it holds, whatever way the scope is left. Null and
// INVALID_HANDLE_VALUE both mean none: Windows' calls differ in which of the
// two they give for a failure.
class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : m_handle(handle) {}
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { close(); }

    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }
    void reset(HANDLE handle = nullptr)
    {
        close();
        m_handle = handle;
    }
    // False when the system could not close it: for a file just written,
    // its last writes may not have reached it.
    bool close()
    {
        if (!valid())
            return true;
        const bool closed = ::CloseHandle(m_handle) != 0;
        m_handle = nullptr;
        return closed;
    }

private:
    HANDLE m_handle;
};

} // namespace kobunote::platform
