#include "HiddenFromAssistiveTechnology.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace kobunote::qt {

namespace {

constexpr char kHiddenProperty[] = "kobunoteHiddenFromAssistiveTechnology";

bool hidden(const QObject *object) { return object->property(kHiddenProperty).toBool(); }

bool hasHiddenChild(const QObject *object)
{
    for (const QObject *child : object->children())
        if (hidden(child))
            return true;
    return false;
}

// A widget as QAccessibleWidget shows it, less the children marked hidden.
class FilteredAccessible : public QAccessibleWidget {
public:
    explicit FilteredAccessible(QWidget *widget) : QAccessibleWidget(widget) {}

    int childCount() const override { return int(shown().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> list = shown();
        if (index < 0 || index >= list.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(list.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || !child->object())
            return -1;
        return int(shown().indexOf(qobject_cast<QWidget *>(child->object())));
    }

private:
    // As QAccessibleWidget counts them: the child widgets that are not
    // windows of their own.
    QList<QWidget *> shown() const
    {
        QList<QWidget *> list;
        for (QObject *object : widget()->children()) {
            auto *child = qobject_cast<QWidget *>(object);
            if (child && !child->isWindow() && !hidden(child))
                list.append(child);
        }
        return list;
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    // Asked first for the object's own class: only a widget that has a
    // hidden child is answered here, everything else gets Qt's own.
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget && hasHiddenChild(widget))
        return new FilteredAccessible(widget);
    return nullptr;
}

} // namespace

void hideFromAssistiveTechnology(QWidget *child)
{
    static const bool installed = (QAccessible::installFactory(factory), true);
    (void)installed;
    child->setProperty(kHiddenProperty, true);
}

} // namespace kobunote::qt
