#pragma once

#include "MemoCommands.h"
#include "MemoView.h"

#include <QMessageBox>
#include <QWidget>

class QLabel;
class QSocketNotifier;
class QTimer;

namespace kobunote::qt {

class ClickArea;
class MemoBox;

// The one window: the toolbar strip with its three click areas, the maker's
// notice, the memo box, and the roll-up flag out of sight. It draws and
// forwards; what a command does is decided by MemoCommands.
class Form1 : public QWidget, private kobunote::MemoView {
    Q_OBJECT
public:
    explicit Form1(kobunote::MemoFile memoFile = kobunote::MemoFile(), QWidget *parent = nullptr);

    // Puts the stored memo into the memo box; false when it cannot be read
    // (the user has been told), and the window must then not be shown.
    bool load();
    // The program's start: as load, and first one window per memo (another
    // copy with this memo is brought to the front instead). The window is to
    // be shown only for Open; it then hears later starts by itself.
    kobunote::MemoCommands::Start start();
    // Shows the window at the program's start, and while the window manager
    // maps it, has the memo box find its font and lay the memo out, so that
    // its first paint only draws.
    void showAtStart();
    // What the program is to end with (see MemoCommands::exitCode()).
    int exitCode() const { return m_commands.exitCode(); }

    // The memo text of the memo box's text (MemoBox::text()).
    static std::u16string memoTextOf(const QString &boxText);

signals:
    // The program is to end now.
    void ended();
    // Whether the memo box still holds just what was read at start.
    void asRead(bool asRead);

public slots:
    // The system ends the program (session end, SIGINT, SIGTERM, SIGHUP).
    void endBySystem();

public:
    // The process is ending under the window: the toolkit lost its display
    // and calls exit(). Saved as at a system end, and nothing more is asked
    // of the display.
    void endWithoutDisplay();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void save();
    void finish();
    void toggleRollUp();
    void otherStartAsked();
    void memoChanged();
    void journalDue();
    // The strip drawn for the screen's scale, or the nearest (see
    // design::stripDpi), shown pixel for pixel.
    void showStrip();

private:
    // A conversion still in the input method's pre-edit goes into the box.
    void commitPreedit();
    // A box with the message and one OK button.
    void showMessage(QMessageBox::Icon icon, std::u16string_view message);

    // kobunote::MemoView
    std::u16string memoText() override;
    void setMemoText(std::u16string_view memo) override;
    TextCopy copyCommittedText() override;
    void startJournalTimer(int milliseconds) override;
    void stopJournalTimer() override;
    void setBusy(bool busy) override;
    void tell(std::u16string_view message) override;
    void showError(const kobunote::ErrorReport &report) override;
    bool ask(std::u16string_view question) override;
    std::u16string rollUpFlag() override;
    void setRollUp(int clientHeightTwips, std::u16string_view flag) override;
    void bringToFront() override;
    void end() override;

    // At the design place when the window fits on its screen's available
    // area, else moved just enough to fit.
    void placeOnScreen();
    void addSaveShortcut();

    // Named as in the design (FormDesign.h).
    QLabel *Picture1;
    ClickArea *Hozon;
    ClickArea *Kobu;
    ClickArea *Owaru;
    QLabel *Label1;
    MemoBox *txt1;
    QLabel *txtFlag;

    kobunote::MemoCommands m_commands;
    bool m_placedWithFrame = false;
    // The dpi of the strip shown, 0 before the first.
    int m_stripDpi = 0;
    // Hears later starts of the program on the same memo.
    QSocketNotifier *m_otherStarts = nullptr;
    QTimer *m_journalTimer;
    bool m_displayGone = false;
};

} // namespace kobunote::qt
