// Windows side of the claim on a memo: a named mutex, which the system drops
// with the last handle however the process ends, and a named event that
// later starts set to bring the holder to the front.

#include "MemoClaim.h"

#include "Platform.h"

#include <cstdio>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kobunote {

namespace fs = std::filesystem;

struct MemoClaim::Held {
    HANDLE mutex = nullptr;
    HANDLE wake = nullptr;
    ~Held()
    {
        if (wake)
            ::CloseHandle(wake);
        if (mutex)
            ::CloseHandle(mutex);
    }
};

namespace {

std::wstring keyOf(const fs::path &memo)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const fs::path comparable = platform::comparablePath(memo);
    for (const wchar_t c : comparable.native()) {
        for (const unsigned char byte : {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>(c >> 8)}) {
            hash ^= byte;
            hash *= 0x100000001b3ull;
        }
    }
    wchar_t text[17];
    std::swprintf(text, 17, L"%016llx", static_cast<unsigned long long>(hash));
    return text;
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
        // Local\: one claim per session, as each user's desktop is its own.
        const std::wstring key = keyOf(memo);
        auto held = std::make_unique<Held>();
        held->mutex = ::CreateMutexW(nullptr, FALSE, (L"Local\\kobunote." + key).c_str());
        if (!held->mutex)
            return MemoClaim(Outcome::Unknown, nullptr);
        const bool elsewhere = ::GetLastError() == ERROR_ALREADY_EXISTS;
        held->wake = ::CreateEventW(nullptr, FALSE, FALSE, (L"Local\\kobunote." + key + L".front").c_str());
        if (elsewhere) {
            if (held->wake) {
                // The holder runs in the background: it may take the
                // foreground only when this start, the user's, lets it.
                ::AllowSetForegroundWindow(ASFW_ANY);
                ::SetEvent(held->wake);
            }
            return MemoClaim(Outcome::HeldElsewhere, nullptr);
        }
        return MemoClaim(Outcome::Claimed, std::move(held));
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
    return m_held && m_held->wake && ::WaitForSingleObject(m_held->wake, 0) == WAIT_OBJECT_0;
}

} // namespace kobunote
