// POSIX side of the claim on a memo: an flock on a lock file, which the
// kernel drops with the process however it ends, and beside it a local
// socket on which the holder hears later starts.

#include "MemoClaim.h"

#include "Descriptor.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kobunote {

namespace fs = std::filesystem;
using platform::Descriptor;

struct MemoClaim::Held {
    Descriptor lock;
    Descriptor listener;
    std::string lockPath;
    std::string socketPath;
    ~Held()
    {
        if (listener.valid()) {
            ::unlink(socketPath.c_str());
            listener.reset();
        }
        if (lock.valid()) {
            // Removed while still locked: a start that opened it meanwhile
            // finds it gone once it has the lock, and tries again.
            ::unlink(lockPath.c_str());
            lock.reset();
        }
    }
};

namespace {

// The longest claim file's name: 16 hex digits and ".socket".
constexpr std::size_t kLongestName = 16 + 7;

// A folder only this user can use, where a claim's socket path fits: ours
// in the runtime folder the session gives, when that is the user's own and
// closed to others; else one of our own in /tmp. Empty when neither can be
// trusted.
fs::path claimFolder()
{
    const auto usable = [](const fs::path &folder) {
        if (folder.native().size() + 1 + kLongestName >= sizeof(sockaddr_un::sun_path))
            return false;
        ::mkdir(folder.c_str(), 0700);
        struct stat st;
        return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
               (st.st_mode & 077) == 0;
    };
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        // Missing (as after su), someone else's, or open to others: not used.
        struct stat st;
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0) {
            const fs::path folder = fs::path(runtime) / "kobunote";
            if (usable(folder))
                return folder;
        }
    }
    const fs::path folder = fs::path("/tmp") / ("kobunote-" + std::to_string(::getuid()));
    return usable(folder) ? folder : fs::path();
}

// How long a later start waits for the holder to say it is coming forward.
constexpr int kAnswerMilliseconds = 3000;

bool fillAddress(sockaddr_un &address, const std::string &path)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

enum class Knock { Answered, Closed, Silent };

// Tells the holder to come to the front. It may have its lock but not yet
// its socket, so this tries for a short while. A holder that is ending
// closes the connection unanswered; one still starting (its window not yet
// listening) stays silent.
Knock knock(const std::string &socketPath)
{
    sockaddr_un address;
    if (!fillAddress(address, socketPath))
        return Knock::Silent;
    for (int attempt = 0; attempt < 100; ++attempt) {
        Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd.valid())
            return Knock::Silent;
        if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            const char byte = 1;
            if (::send(fd.get(), &byte, 1, MSG_NOSIGNAL) != 1)
                return Knock::Closed;
            pollfd wait{fd.get(), POLLIN, 0};
            char reply = 0;
            if (::poll(&wait, 1, kAnswerMilliseconds) == 0)
                return Knock::Silent;
            return ::recv(fd.get(), &reply, 1, 0) == 1 ? Knock::Answered : Knock::Closed;
        }
        fd.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Locked, but never listening: a holder without a socket.
    return Knock::Silent;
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
        const fs::path folder = claimFolder();
        if (folder.empty())
            return MemoClaim(Outcome::Unknown, nullptr);
        const std::string key = keyOf(memo);
        auto held = std::make_unique<Held>();
        held->socketPath = (folder / (key + ".socket")).native();
        held->lockPath = (folder / (key + ".lock")).native();
        for (int attempt = 0;; ++attempt) {
            if (attempt == 100)
                return MemoClaim(Outcome::Unknown, nullptr);
            Descriptor fd(::open(held->lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (!fd.valid())
                return MemoClaim(Outcome::Unknown, nullptr);
            if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                fd.reset();
                if (error != EWOULDBLOCK)
                    return MemoClaim(Outcome::Unknown, nullptr);
                // A holder that closed without an answer is ending: its
                // lock is about to be free.
                if (knock(held->socketPath) != Knock::Closed)
                    return MemoClaim(Outcome::HeldElsewhere, nullptr);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            // The lock counts only on the file that still has the name.
            struct stat locked, named;
            if (::fstat(fd.get(), &locked) == 0 && ::stat(held->lockPath.c_str(), &named) == 0 &&
                locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
                held->lock.reset(fd.release());
                break;
            }
        }
        // Ours now: a socket left by a copy that crashed is in the way.
        ::unlink(held->socketPath.c_str());
        sockaddr_un address;
        Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        // Without it still the one copy; only later starts cannot raise it.
        if (listener.valid() && fillAddress(address, held->socketPath) &&
            ::bind(listener.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(listener.get(), 8) == 0)
            held->listener.reset(listener.release());
        return MemoClaim(Outcome::Claimed, std::move(held));
    } catch (...) {
        return MemoClaim(Outcome::Unknown, nullptr);
    }
}

std::intptr_t MemoClaim::wakeHandle() const
{
    return m_held ? m_held->listener.get() : -1;
}

bool MemoClaim::takeRequests()
{
    if (!m_held || !m_held->listener.valid())
        return false;
    bool any = false;
    for (;;) {
        const Descriptor fd(::accept4(m_held->listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!fd.valid()) {
            if (errno == EINTR)
                continue;
            return any;
        }
        any = true;
        // The answer that this copy is here and coming forward.
        const char yes = 1;
        [[maybe_unused]] const ssize_t sent = ::send(fd.get(), &yes, 1, MSG_NOSIGNAL);
    }
}

} // namespace kobunote
