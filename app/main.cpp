#include "Form1.h"
#include "SignalWatcher.h"

#include <QApplication>
#include <QSessionManager>

#ifndef _WIN32
#include <csignal>
#endif

int main(int argc, char *argv[])
{
#ifndef _WIN32
    // Past a file size limit, a write is to fail and be reported, not to
    // end the program with the memo still in the window.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kobunote"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KOBUNOTE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("kobunote"));
    // Ending is the window's business: it saves first.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    Form1 window;
    if (!window.load())
        return 1;

    QObject::connect(&window, &Form1::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager &) {
        window.endBySystem();
    });
    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, &window, &Form1::endBySystem);

    window.show();
    return app.exec();
}
