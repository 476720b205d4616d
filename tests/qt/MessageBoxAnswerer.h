#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// Answers the message boxes a window opens, as a user would, and remembers
// what each one said.
class MessageBoxAnswerer : public QObject {
    Q_OBJECT
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QStringList buttons;
        QString defaultButton;
    };

    // answers: the button text to press in each box, in order; when they run
    // out, the first button is pressed.
    explicit MessageBoxAnswerer(QStringList answers = {}, QObject *parent = nullptr);

    const QList<Seen> &seen() const { return m_seen; }
    QStringList texts() const;

private slots:
    void poll();

private:
    QTimer m_timer;
    QStringList m_answers;
    QList<Seen> m_seen;
};
