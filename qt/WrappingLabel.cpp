#include "WrappingLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace kobunote::qt {

namespace {
// Wide enough for a line that names a kept copy, and most folder names, to
// stay whole; a longer line, such as a deep path, breaks where it must.
constexpr int kPreferredWidthInCharacters = 72;
} // namespace


WrappingLabel::WrappingLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setWordWrap(true);
    m_document.setDocumentMargin(0);
    QTextOption option = m_document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_document.setDefaultTextOption(option);
    m_document.setDefaultFont(font());
    m_document.setPlainText(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingLabel::replaceTextOf(QMessageBox &box)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!label || !box.layout())
        return;
    auto *whole = new WrappingLabel(box.text(), &box);
    whole->setObjectName(QStringLiteral("wholeText"));
    whole->setAlignment(label->alignment());
    // The item that held the box's own label is ours to delete.
    QLayoutItem *replaced = box.layout()->replaceWidget(label, whole);
    if (!replaced) {
        delete whole;
        return;
    }
    delete replaced;
    label->hide();
}

int WrappingLabel::preferredWidth() const
{
    m_document.setTextWidth(-1);
    const int ideal = int(std::ceil(m_document.idealWidth()));
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() * 4 / 5 : ideal;
    return std::min({ideal, fontMetrics().averageCharWidth() * kPreferredWidthInCharacters, screenWidth});
}

QSize WrappingLabel::sizeHint() const
{
    const int width = std::max(preferredWidth(), minimumWidth());
    return {width, heightForWidth(width)};
}

bool WrappingLabel::event(QEvent *event)
{
    const bool handled = QLabel::event(event);
    // A style sheet's min-width, set while polishing, would otherwise be
    // all the width a layout gives the text.
    if (event->type() == QEvent::Polish)
        setMinimumWidth(std::max(minimumWidth(), preferredWidth()));
    return handled;
}

QSize WrappingLabel::minimumSizeHint() const
{
    // A message box sizes itself to its contents' minimum sizes.
    return sizeHint();
}

int WrappingLabel::heightForWidth(int width) const
{
    m_document.setTextWidth(width);
    return int(std::ceil(m_document.size().height()));
}

void WrappingLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        m_document.setDefaultFont(font());
        updateGeometry();
    }
    QLabel::changeEvent(event);
}

void WrappingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_document.setTextWidth(contentsRect().width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    painter.translate(contentsRect().topLeft());
    m_document.documentLayout()->draw(&painter, context);
}

} // namespace kobunote::qt
