#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <string>

// One window per memo. The start that shows a memo holds a named mutex for
// that memo file and marks its window; a later start for the same memo brings
// that window to the front and ends, and two copies in two folders, which
// keep two memos, run side by side.
class RunningCopy {
public:
    explicit RunningCopy(const std::filesystem::path &memoPath);
    ~RunningCopy();
    RunningCopy(const RunningCopy &) = delete;
    RunningCopy &operator=(const RunningCopy &) = delete;

    // True when this start is to show the memo: no other copy has it, or the
    // one that had it has ended meanwhile. Otherwise brings that copy's
    // window (or the message box it shows) to the front and returns false.
    bool takeOrRaise();
    // Marks the window that shows the memo, so that a later start finds it.
    void mark(HWND window);

    // Sent to the window that shows the memo by a later start: the window
    // is to come to the front. Only a process may bring its own window to
    // the front once the user has started another.
    static UINT raiseMessage();

private:
    // The shown window of the copy that holds the memo, if any.
    HWND holder() const;

    std::wstring m_key;
    HANDLE m_mutex = nullptr;
    bool m_owned = false;
    HWND m_marked = nullptr;
};
