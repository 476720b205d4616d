#include "ExitWatcher.h"

#include "Form1.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace kobunote::qt {

namespace {

// How long a thread that is about to end the process waits for the window's
// thread to save: a 10 MB memo takes a tenth of a second.
constexpr std::chrono::milliseconds kSaveWaitMilliseconds{10000};

QtMessageHandler g_nextHandler = nullptr;

enum class State { Idle, Watching, Saving, Done };
std::mutex g_mutex;
std::condition_variable g_saved;
State g_state = State::Idle;
Form1 *g_window = nullptr;
bool g_requested = false; // the window's thread was asked to save

bool onWindowThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// On the window's thread, the only one that may read its memo box; once.
void saveWindow()
{
    Form1 *window;
    {
        std::lock_guard lock(g_mutex);
        if (g_state != State::Watching)
            return;
        g_state = State::Saving;
        window = g_window;
    }
    window->endWithoutDisplay();
    {
        std::lock_guard lock(g_mutex);
        g_state = State::Done;
    }
    g_saved.notify_all();
}

// The process is about to end from whichever thread: the window's thread
// saves, and any other asks it to and waits until it has (Qt 6.4's Wayland
// plugin ends the process from its event thread right after its warning,
// while the window's thread may be saving after the same warning).
void saveBeforeTheEnd()
{
    if (onWindowThread()) {
        saveWindow();
        return;
    }
    std::unique_lock lock(g_mutex);
    if (g_state == State::Idle || g_state == State::Done)
        return;
    if (g_state == State::Watching && !g_requested) {
        g_requested = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { saveWindow(); }, Qt::QueuedConnection);
    }
    g_saved.wait_for(lock, kSaveWaitMilliseconds, [] { return g_state == State::Done; });
}

extern "C" void saveAtExit()
{
    saveBeforeTheEnd();
}

// The Wayland plugin says why before it calls _exit(), which runs no exit
// handler, and a fatal message comes before abort(): each is the last moment
// with the memo still there.
void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_nextHandler)
        g_nextHandler(type, context, message);
    if (type == QtFatalMsg || (type == QtWarningMsg && message.startsWith(QLatin1String("The Wayland connection"))))
        saveBeforeTheEnd();
}

} // namespace

ExitWatcher::ExitWatcher(Form1 &window)
{
    // Registered as late as the program can, so that it runs before the
    // exit handlers of everything Qt set up until now.
    static const bool registered = std::atexit(saveAtExit) == 0;
    (void)registered;
    {
        std::lock_guard lock(g_mutex);
        g_window = &window;
        g_state = State::Watching;
    }
    g_nextHandler = qInstallMessageHandler(handleMessage);
}

ExitWatcher::~ExitWatcher()
{
    qInstallMessageHandler(g_nextHandler);
    // The window ends by itself: nobody is to wait for it.
    {
        std::lock_guard lock(g_mutex);
        g_window = nullptr;
        g_state = State::Done;
    }
    g_saved.notify_all();
}

} // namespace kobunote::qt
