// Windows side of the claim on a memo: a named mutex, which the system drops
// with the last handle however the process ends, and a named event that
// later starts set to bring the holder to the front.

#include "MemoClaim.h"

#include "Handle.h"

#include <string>

namespace kobunote {

namespace fs = std::filesystem;
using platform::Handle;

struct MemoClaim::Held {
    Handle mutex;
    // Set by a later start. Manual-reset: it stays set, for the window's
    // wait and then takeRequests to see, until takeRequests resets it.
    Handle wake;
    Handle answer; // set by the holder: it is coming forward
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
        held->wake.reset(::CreateEventW(nullptr, TRUE, FALSE, (name + L".front").c_str()));
        held->answer.reset(::CreateEventW(nullptr, FALSE, FALSE, (name + L".answer").c_str()));
        // How long a later start waits for the holder to answer, in slices.
        constexpr int kSlices = 60;
        constexpr DWORD kSliceMilliseconds = 50;
        for (int slice = 0;; ++slice) {
            const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
            const DWORD created = ::GetLastError();
            held->mutex.reset(mutex);
            if (!held->mutex.valid())
                return MemoClaim(Outcome::Unknown, nullptr);
            if (created != ERROR_ALREADY_EXISTS) {
                // A holder that ended unanswered leaves this start's own
                // request set: a new claim starts with none.
                if (slice > 0)
                    ::ResetEvent(held->wake.get());
                return MemoClaim(Outcome::Claimed, std::move(held));
            }
            if (!held->wake.valid() || !held->answer.valid() || slice == kSlices)
                return MemoClaim(Outcome::HeldElsewhere, nullptr);
            if (slice == 0) {
                // The holder runs in the background: it may take the
                // foreground only when this start, the user's, lets it.
                ::AllowSetForegroundWindow(ASFW_ANY);
                ::ResetEvent(held->answer.get()); // one left over from a start that gave up
                ::SetEvent(held->wake.get());
            }
            if (::WaitForSingleObject(held->answer.get(), kSliceMilliseconds) == WAIT_OBJECT_0)
                return MemoClaim(Outcome::HeldElsewhere, nullptr);
            // No answer yet: a holder that is ending lets go of its mutex,
            // which only closing this handle lets us see.
            held->mutex.reset();
        }
    } catch (...) {
        return MemoClaim(Outcome::Unknown, nullptr);
    }
}

std::intptr_t MemoClaim::wakeHandle() const
{
    return m_held && m_held->wake.valid() ? reinterpret_cast<std::intptr_t>(m_held->wake.get()) : -1;
}

bool MemoClaim::takeRequests()
{
    if (!m_held || !m_held->wake.valid() || ::WaitForSingleObject(m_held->wake.get(), 0) != WAIT_OBJECT_0)
        return false;
    // Requests that come in from here on set it again.
    ::ResetEvent(m_held->wake.get());
    if (m_held->answer.valid())
        ::SetEvent(m_held->answer.get());
    return true;
}

} // namespace kobunote
