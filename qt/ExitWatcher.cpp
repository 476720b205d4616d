#include "ExitWatcher.h"

#include "Form1.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdlib>

namespace kobunote::qt {

namespace {

std::atomic<Form1 *> g_window{nullptr};
QtMessageHandler g_nextHandler = nullptr;

// Once: from the exit handler, or from the message that comes before an
// end without one.
void saveWindow()
{
    // Only the window's own thread may read its memo box.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    if (Form1 *window = g_window.exchange(nullptr))
        window->endWithoutDisplay();
}

extern "C" void saveAtExit()
{
    saveWindow();
}

// Qt's Wayland plugin says why before it calls _exit(), which runs no exit
// handler, and a fatal message comes before abort(); each is the last moment
// with the memo still there.
void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_nextHandler)
        g_nextHandler(type, context, message);
    if (type == QtFatalMsg || (type == QtWarningMsg && message.startsWith(QLatin1String("The Wayland connection"))))
        saveWindow();
}

} // namespace

ExitWatcher::ExitWatcher(Form1 &window)
{
    // Registered as late as the program can, so that it runs before the
    // exit handlers of everything Qt set up until now.
    static const bool registered = std::atexit(saveAtExit) == 0;
    (void)registered;
    g_window = &window;
    g_nextHandler = qInstallMessageHandler(handleMessage);
}

ExitWatcher::~ExitWatcher()
{
    g_window = nullptr;
    qInstallMessageHandler(g_nextHandler);
}

} // namespace kobunote::qt
