#pragma once

#include <QAbstractButton>

namespace kobunote::qt {

// A transparent button over part of a picture: the picture shows what to
// click, this reports the click. It paints nothing and takes no focus, and a
// screen reader announces it as a button with its accessible name.
class ClickArea : public QAbstractButton {
    Q_OBJECT
public:
    ClickArea(const QString &accessibleName, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kobunote::qt
