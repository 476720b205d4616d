#include "Form1.h"

#include "ClickArea.h"
#include "MemoFile.h"
#include "Twips.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Client area at start, from the screen's top-left corner.
constexpr int kLeftTwips = 2670;
constexpr int kTopTwips = 6210;
constexpr int kWidthTwips = 4695;
constexpr int kExpandedHeightTwips = 3750;
// Rolled up, the strip and the top of the notice stay in view.
constexpr int kRolledUpHeightTwips = 965;

const QColor kBackground{192, 192, 255};
const QColor kNoticeColour{0, 0, 255};

const QString kExpandedFlag = QStringLiteral("1");
const QString kRolledUpFlag = QStringLiteral("0");

const QString kSavedMessage = QStringLiteral("ほぞんしました。");
const QString kEndMessage = QStringLiteral("ほぞんしておわります。");
const QString kNotSavedMessage = QStringLiteral("ほぞんできませんでした。");
const QString kNotReadMessage = QStringLiteral("メモをよみこめませんでした。");
const QString kEndWithoutSavingQuestion = QStringLiteral("ほぞんせずにおわりますか。");

// The memo box holds one line break per block; the file holds CR LF, and a
// file edited by hand may hold a lone CR or LF. One pass, since a memo can
// be megabytes long.
QString textForMemoBox(const std::u16string &stored)
{
    QString text(qsizetype(stored.size()), Qt::Uninitialized);
    QChar *out = text.data();
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] == u'\r') {
            *out++ = QLatin1Char('\n');
            if (i + 1 < stored.size() && stored[i + 1] == u'\n')
                ++i;
        } else {
            *out++ = QChar(stored[i]);
        }
    }
    text.truncate(out - text.constData());
    return text;
}

// A short message would make a box so narrow that the window manager cuts
// its title off.
void widenForTitle(QMessageBox &box)
{
    box.setStyleSheet(QStringLiteral("QLabel { min-width: 12em; }"));
}

} // namespace

const QString Form1::kApplicationTitle = QStringLiteral("コブノート");

Form1::Form1(QWidget *parent) : Form1(&kobunote::MemoFilePath, parent)
{
}

Form1::Form1(MemoPath memoPath, QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint),
      m_memoPath(std::move(memoPath))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("こぶのーと"));
    setWindowIcon(QIcon(QStringLiteral(":/kobunote.ico")));

    QPalette background = palette();
    background.setColor(QPalette::Window, kBackground);
    setPalette(background);
    setAutoFillBackground(true);

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(rectFromTwips(120, 120, 4455, 735));
    // Unscaled from the top-left corner; the box cuts off what does not fit.
    Picture1->setPixmap(QPixmap(QStringLiteral(":/toolbar.bmp")));
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Hozon = new ClickArea(QStringLiteral("ほぞん"), Picture1);
    Hozon->setObjectName(QStringLiteral("Hozon"));
    Hozon->setGeometry(rectFromTwips(240, 120, 1095, 495));
    Kobu = new ClickArea(QStringLiteral("こぶ (まきあげ)"), Picture1);
    Kobu->setObjectName(QStringLiteral("Kobu"));
    Kobu->setGeometry(rectFromTwips(1680, 0, 1095, 735));
    Owaru = new ClickArea(QStringLiteral("おわる"), Picture1);
    Owaru->setObjectName(QStringLiteral("Owaru"));
    Owaru->setGeometry(rectFromTwips(3120, 120, 1095, 495));

    Label1 = new QLabel(QStringLiteral("こぶのーと Ver 1.00.0001"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(rectFromTwips(2280, 840, 2295, 255));
    QPalette notice = Label1->palette();
    notice.setColor(QPalette::WindowText, kNoticeColour);
    Label1->setPalette(notice);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont noticeFont = Label1->font();
    noticeFont.setPixelSize(11);
    Label1->setFont(noticeFont);

    // Made after the notice, so it lies over the notice's last 15 twips.
    txt1 = new QPlainTextEdit(this);
    txt1->setObjectName(QStringLiteral("txt1"));
    txt1->setGeometry(rectFromTwips(120, 1080, 4455, 2535));
    txt1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txt1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txt1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txt1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    // Right of the client area's edge: never seen.
    txtFlag = new QLabel(kExpandedFlag, this);
    txtFlag->setObjectName(QStringLiteral("txtFlag"));
    txtFlag->setGeometry(rectFromTwips(4920, 240, 135, 255));

    connect(Hozon, &QAbstractButton::clicked, this, &Form1::save);
    connect(Owaru, &QAbstractButton::clicked, this, &Form1::finish);
    connect(Kobu, &QAbstractButton::clicked, this, &Form1::toggleRollUp);

    // Always opens expanded at the same place; nothing of it is stored.
    // Screen coordinates start at the primary screen's top-left corner.
    const QPoint screenOrigin =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().topLeft() : QPoint(0, 0);
    const QRect client = rectFromTwips(kLeftTwips, kTopTwips, kWidthTwips, kExpandedHeightTwips);
    setGeometry(client.translated(screenOrigin));
    setFixedSize(client.size());

    txt1->setFocus();
}

bool Form1::load()
{
    return useMemoFile(kNotReadMessage, [this](const std::filesystem::path &path) {
        txt1->setPlainText(textForMemoBox(kobunote::ReadMemoFile(path)));
    });
}

void Form1::save()
{
    if (writeMemo())
        tell(kSavedMessage);
}

void Form1::finish()
{
    if (saveForEnd(true))
        end();
}

void Form1::endBySystem()
{
    m_systemEnding = true;
    close();
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Ending already: the memo has been saved or given up once.
    if (m_ending) {
        event->accept();
        return;
    }
    if (saveForEnd(!m_systemEnding)) {
        end();
        event->accept();
    } else {
        event->ignore();
    }
}

void Form1::toggleRollUp()
{
    if (txtFlag->text() == kExpandedFlag) {
        setFixedHeight(pixelsFromTwips(kRolledUpHeightTwips));
        txtFlag->setText(kRolledUpFlag);
    } else {
        setFixedHeight(pixelsFromTwips(kExpandedHeightTwips));
        txtFlag->setText(kExpandedFlag);
    }
}

bool Form1::writeMemo()
{
    // The raw text keeps every character typed (no-break spaces, U+2028);
    // only the block separators are line breaks.
    QString text = txt1->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return useMemoFile(kNotSavedMessage, [&text](const std::filesystem::path &path) {
        kobunote::WriteMemoFile(path, text.toStdU16String());
    });
}

bool Form1::useMemoFile(const QString &failureHeadline,
                        const std::function<void(const std::filesystem::path &)> &work)
{
    std::filesystem::path path;
    try {
        path = m_memoPath();
        work(path);
        return true;
    } catch (const kobunote::MemoError &error) {
        showError(failureHeadline, error.path(), QString::fromStdString(error.reason()));
    } catch (const std::exception &error) {
        // The program's folder unknown, or no memory for a huge memo: the
        // memo must stay in the box rather than end with the program.
        showError(failureHeadline, path, QString::fromLocal8Bit(error.what()));
    }
    return false;
}

// True when the program may end: the memo is saved, or the user chose to end
// without it, or nobody can be asked.
bool Form1::saveForEnd(bool mayStay)
{
    if (writeMemo()) {
        tell(kEndMessage);
        return true;
    }
    if (!mayStay)
        return true;
    QMessageBox question(QMessageBox::NoIcon, kApplicationTitle, kEndWithoutSavingQuestion,
                         QMessageBox::NoButton, this);
    QPushButton *yes = question.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
    QPushButton *no = question.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole);
    question.setDefaultButton(no);
    question.setEscapeButton(no);
    widenForTitle(question);
    question.exec();
    return question.clickedButton() == yes;
}

void Form1::end()
{
    m_ending = true;
    hide();
    emit ended();
}

void Form1::tell(const QString &message)
{
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, message, QMessageBox::Ok, this);
    widenForTitle(box);
    box.exec();
}

void Form1::showError(const QString &headline, const std::filesystem::path &path, const QString &reason)
{
    const QString shown = QDir::toNativeSeparators(QString::fromStdU16String(path.u16string()));
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle,
                    headline + QStringLiteral("\n\n") + shown + QStringLiteral("\n") + reason, QMessageBox::Ok, this);
    widenForTitle(box);
    box.exec();
}
