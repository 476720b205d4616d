/*
 * Leaves click handling to QAbstractButton and adds no drawing.
 */
#include "ClickArea.h"

namespace kobunote::qt {

ClickArea::ClickArea(const QString &accessibleName, QWidget *parent) : QAbstractButton(parent)
{
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

// Pure virtual in QAbstractButton, so even an empty body is needed.
void ClickArea::paintEvent(QPaintEvent *)
{
}

} // namespace kobunote::qt
