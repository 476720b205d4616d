#pragma once

#include <QPlainTextEdit>
#include <QPointer>

namespace kobunote::qt {

// The memo box: a plain text box that stays usable with lines megabytes
// long. Qt lays out a line, one paragraph to it, whole at every change, so
// the box makes that layout cheaper; it never changes the text for it.
class MemoBox : public QPlainTextEdit {
    Q_OBJECT
public:
    // Lines longer than this make the box stop shaping text that needs no
    // shaping.
    static constexpr int kLongLineCharacters = 2000;
    // A run of characters with no place to break it longer than this, in a
    // long line, makes the box break lines anywhere.
    static constexpr int kUnbreakableCharacters = 500;

    explicit MemoBox(QWidget *parent = nullptr);

    // The memo, one LF per line break.
    void setMemo(const QString &memo);

protected:
    void insertFromMimeData(const QMimeData *source) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void useJapaneseFont();
    void prepareFor(QStringView text);
    void useLongLineFont();
    void breakAnywhere();
    void cacheLongLines(int from, int to);

    // The box draws with its Japanese font list: from the memo put in it,
    // or else from its window's first exposure, before anything is drawn.
    bool m_japaneseFont = false;
    // The window watched for its first exposure.
    QPointer<QObject> m_exposing;
    // The box has stopped shaping: once a line has been long, until the
    // program ends.
    bool m_forLongLines = false;
    // The box breaks lines anywhere: once a long line has held a run with no
    // place to break it, until the program ends.
    bool m_breaksAnywhere = false;
};

} // namespace kobunote::qt
