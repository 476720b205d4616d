#pragma once

#include <QLabel>
#include <QTextDocument>

class QMessageBox;

namespace kobunote::qt {

// A label whose text breaks between words where it can and anywhere where it
// must, so that a long path with no spaces shows whole over several lines.
// QLabel breaks only between words and cuts such a path off.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    // The text is fixed when the label is made.
    explicit WrappingLabel(const QString &text, QWidget *parent = nullptr);

    // Shows a message box's text in a WrappingLabel instead of the box's own
    // label, which stays, hidden, holding the same text.
    static void replaceTextOf(QMessageBox &box);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // As wide as the text, or as a few dozen characters when it is longer.
    int preferredWidth() const;

    // Laid out at the width asked last; a label's document is small.
    mutable QTextDocument m_document;
};

} // namespace kobunote::qt
