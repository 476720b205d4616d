#include "ExitWatcher.h"
#include "Form1.h"
#include "FormDesign.h"
#include "SignalWatcher.h"

#include <QApplication>
#include <QSessionManager>

using kobunote::qt::ExitWatcher;
using kobunote::qt::Form1;
using kobunote::qt::SignalWatcher;

int main(int argc, char *argv[])
{
    SignalWatcher::ignoreFileSizeLimit();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kobunote"));
    QCoreApplication::setApplicationVersion(QString::fromStdU16String(std::u16string(kobunote::version::kText)));
    QGuiApplication::setDesktopFileName(QStringLiteral("kobunote"));
    // Ending is the window's business: it saves first.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    Form1 window;
    if (const auto exitCode = kobunote::MemoCommands::exitCodeWithoutWindow(window.start()))
        return *exitCode;

    QObject::connect(&window, &Form1::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager &) {
        window.endBySystem();
    });
    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, &window, &Form1::endBySystem);

    window.show();
    // Last, just before the event loop: see ExitWatcher.
    ExitWatcher exitWatcher(window);
    return app.exec();
}
