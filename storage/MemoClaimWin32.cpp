// Windows side of the claim on a memo: a named mutex, which the system drops
// with the last handle however the process ends, and a named event that
// later starts set to bring the holder to the front. The names carry the
// user's SID and the objects an access list of the user's alone; one that
// another user made first is not taken for the user's own.

#include "MemoClaim.h"

#include "Handle.h"
#include "UserSecurity.h"

#include <string>

#include <aclapi.h>

namespace kobunote {

namespace fs = std::filesystem;
using platform::Handle;

struct MemoClaim::Held {
    Handle mutex;
    // Set by a later start. Manual-reset: it stays set, for the window's
    // wait and then takeRequests to see, until takeRequests resets it.
    Handle wake;
    Handle answer; // set by the holder: it is coming forward
    Handle holder; // the holder's process id, for the foreground right
};

namespace {

// An object that was there already counts only when the user owns it.
bool ownedByUser(HANDLE object)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    const bool own = platform::isUsers(owner);
    ::LocalFree(descriptor);
    return own;
}

// Makes the object, or opens the user's own of that name; null otherwise.
HANDLE own(HANDLE object)
{
    if (object && ::GetLastError() == ERROR_ALREADY_EXISTS && !ownedByUser(object)) {
        ::CloseHandle(object);
        return nullptr;
    }
    return object;
}

} // namespace

MemoClaim::MemoClaim(Outcome outcome, std::unique_ptr<Held> held) : m_outcome(outcome), m_held(std::move(held))
{
}
MemoClaim::MemoClaim(MemoClaim &&) noexcept = default;
MemoClaim &MemoClaim::operator=(MemoClaim &&) noexcept = default;
MemoClaim::~MemoClaim() = default;

MemoClaim MemoClaim::take(const fs::path &memo)
{
    try {
        const platform::User &user = platform::currentUser();
        if (user.sid.empty() || user.text.empty())
            return MemoClaim(Outcome::Unknown, nullptr);
        // Only the user may open or signal the claim's objects.
        platform::UserOnlySecurity security(L"GA", false);
        if (!security.get())
            return MemoClaim(Outcome::Unknown, nullptr);
        // Local\: one claim per session, as each user's desktop is its own;
        // the SID keeps another user's names apart from ours.
        const std::string key = keyOf(memo);
        const std::wstring name = L"Local\\kobunote." + user.text + L"." + std::wstring(key.begin(), key.end());
        auto held = std::make_unique<Held>();
        held->wake.reset(own(::CreateEventW(security.get(), TRUE, FALSE, (name + L".front").c_str())));
        held->answer.reset(own(::CreateEventW(security.get(), FALSE, FALSE, (name + L".answer").c_str())));
        // How long a later start waits for the holder to answer, in slices.
        constexpr int kSlices = 60;
        constexpr DWORD kSliceMilliseconds = 50;
        for (int slice = 0;; ++slice) {
            const HANDLE mutex = ::CreateMutexW(security.get(), FALSE, name.c_str());
            const DWORD created = ::GetLastError();
            held->mutex.reset(mutex);
            if (!held->mutex.valid())
                return MemoClaim(Outcome::Unknown, nullptr);
            if (created != ERROR_ALREADY_EXISTS) {
                // A holder that ended unanswered leaves this start's own
                // request set: a new claim starts with none.
                if (slice > 0)
                    ::ResetEvent(held->wake.get());
                // Where a later start finds whom to let take the foreground.
                held->holder.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, security.get(), PAGE_READWRITE, 0,
                                                        sizeof(DWORD), (name + L".holder").c_str()));
                if (held->holder.valid()) {
                    if (void *view = ::MapViewOfFile(held->holder.get(), FILE_MAP_WRITE, 0, 0, sizeof(DWORD))) {
                        *static_cast<DWORD *>(view) = ::GetCurrentProcessId();
                        ::UnmapViewOfFile(view);
                    }
                }
                return MemoClaim(Outcome::Claimed, std::move(held));
            }
            // Another user's mutex by our name: no claim can be trusted.
            if (!ownedByUser(held->mutex.get()))
                return MemoClaim(Outcome::Unknown, nullptr);
            if (!held->wake.valid() || !held->answer.valid() || slice == kSlices)
                return MemoClaim(Outcome::HeldElsewhere, nullptr);
            if (slice == 0) {
                // The holder runs in the background: it may take the
                // foreground only when this start, the user's, lets it;
                // only it, no other process.
                Handle holder(::OpenFileMappingW(FILE_MAP_READ, FALSE, (name + L".holder").c_str()));
                if (holder.valid() && ownedByUser(holder.get())) {
                    if (const void *view = ::MapViewOfFile(holder.get(), FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
                        ::AllowSetForegroundWindow(*static_cast<const DWORD *>(view));
                        ::UnmapViewOfFile(view);
                    }
                }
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
