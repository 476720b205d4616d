#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kobunote {

// Which running copy of the program has a memo file. One claim a memo: the
// claim is the system's (a lock on POSIX, a named mutex on Windows), so it
// ends with the process that holds it, however that process ends, and a
// crashed copy never keeps a later start from claiming.
//
// A window watches wakeHandle() in its event loop and, when it fires, lets
// MemoCommands::otherStartAsked() run.
class MemoClaim {
public:
    enum class Outcome {
        Claimed,       // this copy has the memo
        HeldElsewhere, // another running copy has it, and has been asked to come to the front
        Unknown,       // the system could not tell: carry on without a claim
    };

    // Claims the memo at memo (any form of its path: links are followed) for
    // as long as the object lives. Never throws.
    static MemoClaim take(const std::filesystem::path &memo);

    MemoClaim(MemoClaim &&) noexcept;
    MemoClaim &operator=(MemoClaim &&) noexcept;
    ~MemoClaim();

    Outcome outcome() const { return m_outcome; }

    // While claimed: POSIX, a descriptor that turns readable; Windows, an
    // event HANDLE that is signalled; each when a later start asks this copy
    // to come to the front, and each until takeRequests() takes the requests.
    // -1 otherwise.
    std::intptr_t wakeHandle() const;
    // Takes the requests that have come in, answering each; true when there
    // was one.
    bool takeRequests();

    // The name a memo goes by wherever something is kept for it (its claim,
    // its journal), the same for every path that leads to the same file: 16
    // hex digits. Never throws.
    static std::string keyOf(const std::filesystem::path &memo);

private:
    struct Held;
    MemoClaim(Outcome outcome, std::unique_ptr<Held> held);

    Outcome m_outcome;
    std::unique_ptr<Held> m_held;
};

} // namespace kobunote
