#pragma once

#include <QObject>

#include <thread>

class QSocketNotifier;

namespace kobunote::qt {

// Turns SIGINT (Ctrl+C in the terminal), SIGTERM and SIGHUP into a Qt signal delivered by the event loop, so
// that the memo is saved by ordinary code and not inside a signal handler.
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    // From the program's first moment: a signal that comes before any event
    // loop runs waits for the watcher instead of ending the program unsaved.
    static void catchSignals();
    // Past a file size limit, a write is to fail and be reported, not to end
    // the program with the memo still in the window.
    static void ignoreFileSizeLimit();

    // Hears the signals caught since catchSignals(), those already come too.
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

    // While the memo box holds just what the memo file holds, a request to
    // end that the event loop has not taken up within half a second (it may
    // be laying out a long line) ends the program at once: there is nothing
    // to save, and the file is left as it is.
    static constexpr int kAnswerMilliseconds = 500;
    static void setNothingToSave(bool nothingToSave);

signals:
    void terminationRequested();

private slots:
    void readSignal();

private:
    QSocketNotifier *m_notifier = nullptr;
    std::thread m_watchdog;
};

} // namespace kobunote::qt
