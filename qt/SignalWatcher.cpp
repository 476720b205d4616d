#include "SignalWatcher.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kobunote::qt {

namespace {
// A connected pair of sockets: the handler writes a byte to [1], the event
// loop reads [0].
int g_signalSocketPair[2] = {-1, -1};
// The same signals, for the watchdog thread: the handler writes [1], the
// watchdog reads [0].
int g_watchdogSocketPair[2] = {-1, -1};
std::atomic<bool> g_nothingToSave{false};
std::atomic<bool> g_answered{false};
// Written to the watchdog by the watcher's end: no signal has it.
constexpr unsigned char kStopWatchdog = 0;

extern "C" void onSignal(int signal)
{
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Only async-signal-safe calls here; a full socket buffer means one is pending.
    const int saved = errno;
    [[maybe_unused]] ssize_t ignored = ::write(g_signalSocketPair[1], &byte, 1);
    if (g_watchdogSocketPair[1] >= 0)
        ignored = ::write(g_watchdogSocketPair[1], &byte, 1);
    errno = saved;
}

void watch()
{
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(g_watchdogSocketPair[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || byte == kStopWatchdog)
            return;
        pollfd next{g_watchdogSocketPair[0], POLLIN, 0};
        // Another signal in the meantime only starts the wait again.
        if (::poll(&next, 1, SignalWatcher::kAnswerMilliseconds) == 0 && !g_answered && g_nothingToSave)
            ::_exit(0);
    }
}
} // namespace

void SignalWatcher::setNothingToSave(bool nothingToSave)
{
    g_nothingToSave = nothingToSave;
}

void SignalWatcher::catchSignals()
{
    if (g_signalSocketPair[0] >= 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalSocketPair) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

void SignalWatcher::ignoreFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

SignalWatcher::SignalWatcher(QObject *parent) : QObject(parent)
{
    catchSignals();
    if (g_signalSocketPair[0] < 0)
        return;
    m_notifier = new QSocketNotifier(g_signalSocketPair[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::readSignal);
    g_answered = false;
    // The watchdog blocks on its end; the handler never does.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_watchdogSocketPair) == 0) {
        ::fcntl(g_watchdogSocketPair[1], F_SETFL, ::fcntl(g_watchdogSocketPair[1], F_GETFL) | O_NONBLOCK);
        m_watchdog = std::thread(watch);
    }
}

SignalWatcher::~SignalWatcher()
{
    if (g_signalSocketPair[0] < 0)
        return;
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    ::close(g_signalSocketPair[0]);
    ::close(g_signalSocketPair[1]);
    g_signalSocketPair[0] = g_signalSocketPair[1] = -1;
    if (m_watchdog.joinable()) {
        [[maybe_unused]] const ssize_t ignored = ::write(g_watchdogSocketPair[1], &kStopWatchdog, 1);
        m_watchdog.join();
        const int written = g_watchdogSocketPair[1];
        g_watchdogSocketPair[1] = -1;
        ::close(written);
        ::close(g_watchdogSocketPair[0]);
        g_watchdogSocketPair[0] = -1;
    }
}

void SignalWatcher::readSignal()
{
    unsigned char bytes[16];
    bool any = false;
    while (::read(g_signalSocketPair[0], bytes, sizeof bytes) > 0)
        any = true;
    if (any) {
        g_answered = true;
        emit terminationRequested();
    }
}

} // namespace kobunote::qt
