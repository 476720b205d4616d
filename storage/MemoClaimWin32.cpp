// Windows side of the claim on a memo: a named mutex, which the system drops
// with the last handle however the process ends, and a named event that
// later starts set to bring the holder to the front.

#include "MemoClaim.h"

#include "Platform.h"

#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kobunote {

namespace fs = std::filesystem;

struct MemoClaim::Held {
    HANDLE mutex = nullptr;
    HANDLE wake = nullptr;   // set by a later start
    HANDLE answer = nullptr; // set by the holder: it is coming forward
    ~Held()
    {
        for (HANDLE handle : {answer, wake, mutex})
            if (handle)
                ::CloseHandle(handle);
    }
};

MemoClaim::MemoClaim(Outcome outcome, std::unique_ptr<Held> held) : m_outcome(outcome), m_held(std::move(held))
{
}
MemoClaim::MemoClaim(MemoClaim &&) noexcept = default;
MemoClaim &MemoClaim::operator=(MemoClaim &&) noexcept = default;
MemoClaim::~MemoClaim() = default;

MemoClaim MemoClaim::take(const fs::path &memo)
{
    try {
        // Local\: one claim per session, as each user's desktop is its own.
        const std::string key = keyOf(memo);
        const std::wstring name = L"Local\\kobunote." + std::wstring(key.begin(), key.end());
        auto held = std::make_unique<Held>();
        held->wake = ::CreateEventW(nullptr, FALSE, FALSE, (name + L".front").c_str());
        held->answer = ::CreateEventW(nullptr, FALSE, FALSE, (name + L".answer").c_str());
        // How long a later start waits for the holder to answer, in slices.
        constexpr int kSlices = 60;
        constexpr DWORD kSliceMilliseconds = 50;
        for (int slice = 0;; ++slice) {
            held->mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
            if (!held->mutex)
                return MemoClaim(Outcome::Unknown, nullptr);
            if (::GetLastError() != ERROR_ALREADY_EXISTS)
                return MemoClaim(Outcome::Claimed, std::move(held));
            if (!held->wake || !held->answer || slice == kSlices)
                return MemoClaim(Outcome::HeldElsewhere, nullptr);
            if (slice == 0) {
                // The holder runs in the background: it may take the
                // foreground only when this start, the user's, lets it.
                ::AllowSetForegroundWindow(ASFW_ANY);
                ::ResetEvent(held->answer); // one left over from a start that gave up
                ::SetEvent(held->wake);
            }
            if (::WaitForSingleObject(held->answer, kSliceMilliseconds) == WAIT_OBJECT_0)
                return MemoClaim(Outcome::HeldElsewhere, nullptr);
            // No answer yet: a holder that is ending lets go of its mutex,
            // which only closing this handle lets us see.
            ::CloseHandle(held->mutex);
            held->mutex = nullptr;
        }
    } catch (...) {
        return MemoClaim(Outcome::Unknown, nullptr);
    }
}

std::intptr_t MemoClaim::wakeHandle() const
{
    return m_held && m_held->wake ? reinterpret_cast<std::intptr_t>(m_held->wake) : -1;
}

bool MemoClaim::takeRequests()
{
    if (!m_held || !m_held->wake || ::WaitForSingleObject(m_held->wake, 0) != WAIT_OBJECT_0)
        return false;
    if (m_held->answer)
        ::SetEvent(m_held->answer);
    return true;
}

} // namespace kobunote
