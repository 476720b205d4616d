#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGHUP into a Qt signal delivered by the event loop, so
// that the memo is saved by ordinary code and not inside a signal handler.
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

signals:
    void terminationRequested();

private slots:
    void readSignal();

private:
    QSocketNotifier *m_notifier = nullptr;
};
