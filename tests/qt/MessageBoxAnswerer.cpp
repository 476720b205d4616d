/*
 * A timer looks every 5 ms for a visible modal message box, records what it shows and then presses
 * a button. Polling works while the box blocks its caller, because a modal box runs its own event
 * loop.
 */
#include "MessageBoxAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

MessageBoxAnswerer::MessageBoxAnswerer(QStringList answers, QObject *parent)
    : QObject(parent), m_answers(std::move(answers))
{
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswerer::poll);
    m_timer.start(5);
}

QStringList MessageBoxAnswerer::texts() const
{
    QStringList texts;
    for (const Seen &box : m_seen)
        texts << box.text;
    return texts;
}

void MessageBoxAnswerer::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box->property("answered").toBool())
        return;
    // Marked before the press, so a box still up at the next tick is not recorded twice.
    box->setProperty("answered", true);
    Seen seen{box->windowTitle(), box->text(), box->icon(), {}, {}};
    for (QAbstractButton *button : box->buttons())
        seen.buttons << button->text().remove(QLatin1Char('&'));
    if (box->defaultButton())
        seen.defaultButton = box->defaultButton()->text().remove(QLatin1Char('&'));
    m_seen << seen;

    // Null if the box has no buttons. An answer that matches none is used up, and the first button
    // is pressed.
    QAbstractButton *press = box->buttons().value(0);
    if (!m_answers.isEmpty()) {
        const QString wanted = m_answers.takeFirst();
        for (QAbstractButton *button : box->buttons())
            if (button->text().remove(QLatin1Char('&')) == wanted)
                press = button;
    }
    if (press)
        press->click();
}
