#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>

class ClickArea;
class QLabel;
class QPlainTextEdit;

// The one window: the toolbar strip with its three click areas, the maker's
// notice, the memo box, and the roll-up flag out of sight.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // Where the memo file is; asked anew for every read and write.
    using MemoPath = std::function<std::filesystem::path()>;

    static const QString kApplicationTitle;

    explicit Form1(MemoPath memoPath, QWidget *parent = nullptr);
    explicit Form1(QWidget *parent = nullptr);

    // Puts the stored memo into the memo box. When it cannot be read, says so
    // and returns false: the window must then not be shown, so that nothing
    // can overwrite a memo the user never saw.
    bool load();

signals:
    // The program is to end now.
    void ended();

public slots:
    // The system ends the program (session end, SIGTERM, SIGHUP): the memo is
    // saved as for a closing, but nobody is asked whether to stay.
    void endBySystem();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void save();
    void finish();
    void toggleRollUp();

private:
    bool writeMemo();
    // Runs work on the memo file's path; a failure of either is shown under
    // the headline, and false returned.
    bool useMemoFile(const QString &failureHeadline, const std::function<void(const std::filesystem::path &)> &work);
    bool saveForEnd(bool mayStay);
    void end();
    void tell(const QString &message);
    void showError(const QString &headline, const std::filesystem::path &path, const QString &reason);

    // Commands carry romanised Japanese verbs (Hozon saves, Owaru finishes;
    // Kobu, the bump, is the emblem), controls that hold text a txt prefix.
    QLabel *Picture1;
    ClickArea *Hozon;
    ClickArea *Kobu;
    ClickArea *Owaru;
    QLabel *Label1;
    QPlainTextEdit *txt1;
    QLabel *txtFlag;

    MemoPath m_memoPath;
    bool m_ending = false;
    bool m_systemEnding = false;
};
