#include "SignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kobunote::qt {

namespace {
// A connected pair of sockets: the handler writes a byte to [1], the event
// loop reads [0].
int g_signalSocketPair[2] = {-1, -1};

extern "C" void onSignal(int signal)
{
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Only async-signal-safe calls here; a full socket buffer means one is pending.
    const int saved = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(g_signalSocketPair[1], &byte, 1);
    errno = saved;
}
} // namespace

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
}

void SignalWatcher::readSignal()
{
    unsigned char bytes[16];
    bool any = false;
    while (::read(g_signalSocketPair[0], bytes, sizeof bytes) > 0)
        any = true;
    if (any)
        emit terminationRequested();
}

} // namespace kobunote::qt
