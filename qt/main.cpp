#include "ExitWatcher.h"
#include "Form1.h"
#include "FormDesign.h"
#include "SignalWatcher.h"
#include "StartupPhase.h"

#include <QApplication>
#include <QFontDatabase>
#include <QSessionManager>
#include <QThreadPool>
#include <QWindow>

#include <thread>

using kobunote::qt::ExitWatcher;
using kobunote::qt::Form1;
using kobunote::qt::SignalWatcher;

int main(int, char *argv[])
{
    kobunote::StartupPhase::ended("main");
    SignalWatcher::catchSignals();
    SignalWatcher::ignoreFileSizeLimit();
    // The program has no command line: none of it reaches Qt, whose own
    // options would change the window or load plugins from elsewhere.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QCoreApplication::setApplicationName(QStringLiteral("kobunote"));
    QCoreApplication::setApplicationVersion(QString::fromStdU16String(std::u16string(kobunote::version::kText)));
    QGuiApplication::setDesktopFileName(QStringLiteral("kobunote"));
    // Ending is the window's business: it saves first.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Qt's raster engine hands the bands of some fills to the global pool,
    // which starts a thread for each: the memo box's scroll bar started five
    // at its first paint. One does for a window this small.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    kobunote::StartupPhase::ended("qapplication");
    // The installed fonts are listed on a thread of their own while the
    // window is built and the memo read, none of which asks for a font;
    // the memo box, which needs them first, waits for the list if it must.
    std::jthread fontList([] { QFontDatabase::families(); });

    Form1 window;
    kobunote::StartupPhase::ended("window-built");
    QObject::connect(&window, &Form1::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // Heard from the start on: a notice shown before the window is ended by
    // a signal too, and what was not seen is pointed out again.
    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, &window, &Form1::endBySystem);
    // Until the memo box is touched there is nothing to save: a request to
    // end need not wait for a long read or a long line's layout.
    SignalWatcher::setNothingToSave(true);
    QObject::connect(&window, &Form1::asRead, &SignalWatcher::setNothingToSave);
    kobunote::StartupPhase::ended("signal-watcher");
    const auto started = window.start();
    if (started == kobunote::MemoCommands::Start::Ended)
        return window.exitCode();
    if (const auto exitCode = kobunote::MemoCommands::exitCodeWithoutWindow(started))
        return *exitCode;

    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager &) {
        window.endBySystem();
    });

    window.showAtStart();
    kobunote::StartupPhase::ended("box-font");
#ifdef KOBUNOTE_STARTUP_PHASES
    // The first expose: where painting starts (the probe sees it end).
    struct FirstExpose : QObject {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Expose) {
                kobunote::StartupPhase::ended("exposed");
                deleteLater();
            }
            return false;
        }
    };
    window.windowHandle()->installEventFilter(new FirstExpose);
#endif
    // Last, just before the event loop: see ExitWatcher.
    ExitWatcher exitWatcher(window);
    const int code = app.exec();
    return code != 0 ? code : window.exitCode();
}
