#pragma once

#include <QObject>

class QSocketNotifier;

namespace kobunote::qt {

// Turns SIGINT (Ctrl+C in the terminal), SIGTERM and SIGHUP into a Qt signal delivered by the event loop, so
// that the memo is saved by ordinary code and not inside a signal handler.
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject *parent = nullptr);
    // Past a file size limit, a write is to fail and be reported, not to end
    // the program with the memo still in the window.
    static void ignoreFileSizeLimit();
    ~SignalWatcher() override;

signals:
    void terminationRequested();

private slots:
    void readSignal();

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace kobunote::qt
