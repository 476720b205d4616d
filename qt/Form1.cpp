#include "Form1.h"

#include "ClickArea.h"
#include "FormDesign.h"
#include "HiddenFromAssistiveTechnology.h"
#include "MemoBox.h"
#include "Messages.h"
#include "StartupPhase.h"
#include "WindowPlacement.h"
#include "WrappingLabel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResource>
#include <QScreen>
#include <QShortcut>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <dlfcn.h>

namespace kobunote::qt {

namespace {

QString qs(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

QColor colour(const design::Rgb &rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

// Twips become device-independent pixels, 15 to one at 96 dpi; Qt scales
// those to the screen.
QRect rectFromTwips(const design::Rect &twips)
{
    const design::Rect pixels = design::pixels(twips);
    return QRect(pixels.left, pixels.top, pixels.width, pixels.height);
}

// A short message would make a box so narrow that the window manager cuts
// its title off.
void widenForTitle(QMessageBox &box)
{
    // The text's label, not the icon's (Qt names it so).
    box.setStyleSheet(QStringLiteral("QLabel { min-width: 12em; } QLabel#qt_msgboxex_icon_label { min-width: 0; }"));
}

// An image of ours, read as the format it is. Qt otherwise asks every image
// plugin whether it reads a format that none names, as BMP, and loads each
// one (and libjpeg) to ask.
QImage imageOf(const QString &resource, const char *format)
{
    QImageReader reader(resource, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// The program's icon: the icon file's images, one for each size, as the
// pixels the window manager is handed (made from the PNG files drawn with it
// when the program is built), read in place: nothing is decoded at start.
QIcon programIcon()
{
    QIcon icon;
    const QResource pixels(QStringLiteral(":/kobunote-icon.argb"));
    const auto *at = pixels.data();
    const auto *end = at + pixels.size();
    for (const int size : design::kIconSizesPixels) {
        const qsizetype bytes = qsizetype(size) * size * 4;
        if (end - at < bytes)
            break;
        icon.addPixmap(QPixmap::fromImage(QImage(at, size, size, size * 4, QImage::Format_ARGB32), Qt::NoFormatConversion));
        at += bytes;
    }
    return icon;
}

} // namespace

Form1::Form1(kobunote::MemoFile memoFile, QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint),
      m_commands(*this, std::move(memoFile))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(qs(design::kCaption));
    setWindowIcon(programIcon());

    QPalette background = palette();
    background.setColor(QPalette::Window, colour(design::kBackgroundColour));
    setPalette(background);
    setAutoFillBackground(true);

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(rectFromTwips(design::kPicture1Twips));
    // From the top-left corner; the box cuts off what does not fit.
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    showStrip();

    Hozon = new ClickArea(qs(design::kHozonName), Picture1);
    Hozon->setObjectName(QStringLiteral("Hozon"));
    Hozon->setGeometry(rectFromTwips(design::kHozonTwips));
    Kobu = new ClickArea(qs(design::kKobuName), Picture1);
    Kobu->setObjectName(QStringLiteral("Kobu"));
    Kobu->setGeometry(rectFromTwips(design::kKobuTwips));
    Owaru = new ClickArea(qs(design::kOwaruName), Picture1);
    Owaru->setObjectName(QStringLiteral("Owaru"));
    Owaru->setGeometry(rectFromTwips(design::kOwaruTwips));

    Label1 = new QLabel(qs(design::kNoticeText), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(rectFromTwips(design::kLabel1Twips));
    QPalette notice = Label1->palette();
    notice.setColor(QPalette::WindowText, colour(design::kNoticeColour));
    Label1->setPalette(notice);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont noticeFont = Label1->font();
    noticeFont.setPixelSize(design::kNoticeFontPixels);
    Label1->setFont(noticeFont);

    // Made after the notice, so it lies over the notice's last 15 twips.
    txt1 = new MemoBox(this);
    txt1->setObjectName(QStringLiteral("txt1"));
    txt1->setGeometry(rectFromTwips(design::kTxt1Twips));
    txt1->setAccessibleName(qs(design::kTxt1Name));
    connect(txt1, &MemoBox::modificationChanged, this, [this](bool changed) { emit asRead(!changed); });

    txtFlag = new QLabel(qs(design::kExpandedFlag), this);
    txtFlag->setObjectName(QStringLiteral("txtFlag"));
    txtFlag->setGeometry(rectFromTwips(design::kTxtFlagTwips));

    m_journalTimer = new QTimer(this);
    m_journalTimer->setObjectName(QStringLiteral("journalTimer"));
    m_journalTimer->setSingleShot(true);
    connect(m_journalTimer, &QTimer::timeout, this, &Form1::journalDue);
    // Every change of the text, by keys, paste, drop, undo or input method.
    connect(txt1, &MemoBox::textChanged, this, &Form1::memoChanged);

    connect(Hozon, &QAbstractButton::clicked, this, &Form1::save);
    connect(Owaru, &QAbstractButton::clicked, this, &Form1::finish);
    connect(Kobu, &QAbstractButton::clicked, this, &Form1::toggleRollUp);

    // Always opens expanded at the same place; nothing of it is stored.
    const QRect client = rectFromTwips(design::kClientAreaTwips);
    setFixedSize(client.size());
    placeOnScreen();

    addSaveShortcut();
    // The flag only holds the roll-up state; a screen reader would read it
    // as a stray "1" outside the window.
    hideFromAssistiveTechnology(txtFlag);

    txt1->setFocus();
}

bool Form1::load()
{
    return m_commands.load();
}

kobunote::MemoCommands::Start Form1::start()
{
    const auto started = m_commands.start();
    if (started == kobunote::MemoCommands::Start::Open && m_commands.wakeHandle() >= 0) {
        m_otherStarts =
            new QSocketNotifier(static_cast<qintptr>(m_commands.wakeHandle()), QSocketNotifier::Read, this);
        connect(m_otherStarts, &QSocketNotifier::activated, this, &Form1::otherStartAsked);
    }
    return started;
}

void Form1::otherStartAsked()
{
    m_commands.otherStartAsked();
}

void Form1::save()
{
    m_commands.save();
}

void Form1::finish()
{
    m_commands.finish();
}

void Form1::endBySystem()
{
    m_commands.endBySystem();
}

void Form1::endWithoutDisplay()
{
    m_displayGone = true;
    m_commands.endBySystem();
}

void Form1::memoChanged()
{
    m_commands.memoChanged();
}

void Form1::journalDue()
{
    m_commands.journalDue();
}

void Form1::startJournalTimer(int milliseconds)
{
    m_journalTimer->start(milliseconds);
}

void Form1::stopJournalTimer()
{
    m_journalTimer->stop();
}

void Form1::closeEvent(QCloseEvent *event)
{
    if (m_commands.close())
        event->accept();
    else
        event->ignore();
}

void Form1::toggleRollUp()
{
    m_commands.toggleRollUp();
}

void Form1::addSaveShortcut()
{
    // Ctrl+S saves as ほぞん does, wherever the focus is in the window.
    auto *shortcut = new QShortcut(QKeySequence::Save, this, this, &Form1::save, Qt::WindowShortcut);
    shortcut->setObjectName(QStringLiteral("saveShortcut"));
}

void Form1::placeOnScreen()
{
    // Screen coordinates start at the primary screen's top-left corner.
    const QRect client = rectFromTwips(design::kClientAreaTwips);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        setGeometry(client);
        return;
    }
    const QRect origin = screen->geometry();
    const QRect available = screen->availableGeometry();
    // Zero until the window manager has framed the window.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const kobunote::placement::Place place =
        kobunote::placement::place({client.left() + origin.left(), client.top() + origin.top(), client.width(), client.height()},
                                   {frame.left(), frame.top(), frame.right(), frame.bottom()},
                                   {available.left(), available.top(), available.width(), available.height()});
    setGeometry(place.client.left, place.client.top, place.client.width, place.client.height);
}

void Form1::showEvent(QShowEvent *event)
{
    // The window manager frames the window before it is first exposed.
    if (!m_placedWithFrame && windowHandle())
        windowHandle()->installEventFilter(this);
    // Shown on its screen now, at that screen's scale, and on the next
    // screen's when it moves.
    if (windowHandle())
        connect(windowHandle(), &QWindow::screenChanged, this, &Form1::showStrip, Qt::UniqueConnection);
    showStrip();
    QWidget::showEvent(event);
}

void Form1::showStrip()
{
    const qreal scale = devicePixelRatioF();
    const int dpi = design::stripDpi(qRound(scale * design::kDesignDpi));
    // Shown at start and again on the screen it shows on: the same strip
    // is not read twice.
    if (dpi == m_stripDpi)
        return;
    m_stripDpi = dpi;
    QPixmap strip = QPixmap::fromImage(imageOf(QStringLiteral(":/toolbar-%1.bmp").arg(dpi), "bmp"));
    // Drawn for dpi: at that scale one of its pixels is one of the screen's.
    strip.setDevicePixelRatio(qreal(dpi) / design::kDesignDpi);
    Picture1->setPixmap(strip);
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    // Placed once more when the frame's size is known, so that the frame
    // fits on the screen too.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        m_placedWithFrame = true;
        if (!windowHandle()->frameMargins().isNull())
            placeOnScreen();
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::commitPreedit()
{
    // IBus hands its pre-edit over at once, inside commit().
    QGuiApplication::inputMethod()->commit();
    // An input method that did not (or none, as offscreen) may have left it
    // in the box's layout: it is put in as typed, and the input method is
    // told to start afresh so that it does not come a second time.
    const QString pending = txt1->preeditText();
    if (pending.isEmpty())
        return;
    QInputMethodEvent commit;
    commit.setCommitString(pending);
    QCoreApplication::sendEvent(txt1, &commit);
    QGuiApplication::inputMethod()->reset();
}

std::u16string Form1::memoTextOf(const QString &boxText)
{
    // The box keeps its line breaks as LFs already.
    return boxText.toStdU16String();
}

std::u16string Form1::memoText()
{
    if (!m_displayGone) {
        commitPreedit();
        return memoTextOf(txt1->text());
    }
    // No input method to ask any more: what the pre-edit showed goes in at
    // the cursor, in the text only.
    std::u16string memo = memoTextOf(txt1->text());
    const QString pending = txt1->preeditText();
    if (!pending.isEmpty()) {
        const auto at = std::min(std::size_t(txt1->preeditPosition()), memo.size());
        memo.insert(at, pending.toStdU16String());
    }
    return memo;
}

kobunote::MemoView::TextCopy Form1::copyCommittedText()
{
    // The box's text, shared until the box changes it: the thread that
    // makes memo text of it may be another, and reads it only.
    return [text = txt1->text()] { return memoTextOf(text); };
}

void Form1::setMemoText(std::u16string_view memo)
{
    txt1->setMemo(qs(memo));
}

namespace {

// Sends what is queued for the X server now. Qt sends it when the event loop
// next runs; a save holds that loop, and the busy cursor would come after
// it. Found in libxcb, which Qt's X11 platform has loaded, so that the
// program needs no library of its own for it.
void sendToDisplay()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Other platforms, the offscreen one among them, may answer without one.
    xcb_connection_t *connection = x11 && QGuiApplication::platformName() == QLatin1String("xcb") ? x11->connection() : nullptr;
    if (!connection)
        return;
    static const auto flush = [] {
        void *xcb = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        return xcb ? reinterpret_cast<int (*)(xcb_connection_t *)>(::dlsym(xcb, "xcb_flush")) : nullptr;
    }();
    if (flush)
        flush(connection);
}

} // namespace

void Form1::setBusy(bool busy)
{
    // Without a display any word to it would end the process mid-save (Xlib
    // calls exit() a second time).
    if (m_displayGone)
        return;
    if (busy) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        sendToDisplay();
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

void Form1::showMessage(QMessageBox::Icon icon, std::u16string_view message)
{
    QMessageBox box(icon, qs(design::kApplicationTitle), qs(message), QMessageBox::Ok, this);
    widenForTitle(box);
    // A kept copy's name, a rescued memo's path or the path in an error
    // makes a long line: shown whole, broken anywhere where it must be.
    WrappingLabel::replaceTextOf(box);
    box.exec();
}

void Form1::tell(std::u16string_view message)
{
    showMessage(QMessageBox::NoIcon, message);
}

void Form1::showError(const kobunote::ErrorReport &report)
{
    // The error icon, so that a failure never looks like ほぞんしました。.
    showMessage(QMessageBox::Critical, report.text());
}

bool Form1::ask(std::u16string_view question)
{
    QMessageBox box(QMessageBox::NoIcon, qs(design::kApplicationTitle), qs(question), QMessageBox::NoButton, this);
    QPushButton *yes = box.addButton(qs(kobunote::messages::kYes), QMessageBox::YesRole);
    QPushButton *no = box.addButton(qs(kobunote::messages::kNo), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    widenForTitle(box);
    box.exec();
    return box.clickedButton() == yes;
}

std::u16string Form1::rollUpFlag()
{
    return txtFlag->text().toStdU16String();
}

void Form1::setRollUp(int clientHeightTwips, std::u16string_view flag)
{
    // Rolled up, the memo box lies out of sight: no key may reach it, and a
    // conversion still open goes in first. Unrolled, it has the focus back.
    const bool rolledUp = clientHeightTwips < design::kExpandedClientHeightTwips;
    if (rolledUp)
        commitPreedit();
    txt1->setEnabled(!rolledUp);
    setFixedHeight(design::pixels(clientHeightTwips));
    txtFlag->setText(qs(flag));
    if (!rolledUp)
        txt1->setFocus();
}

void Form1::showAtStart()
{
    show();
    // Sent now, not when the event loop next runs: the window manager
    // works on the window while the box works on its font.
    sendToDisplay();
    kobunote::StartupPhase::ended("shown");
    txt1->takeFont();
    // The notice's kana are looked up in fallback fonts when it is first
    // drawn: looked up now, while the window manager is still at work.
    QFontMetricsF(Label1->font()).horizontalAdvance(Label1->text());
}

void Form1::bringToFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void Form1::end()
{
    // The process is going anyway, and the display with it.
    if (m_displayGone)
        return;
    // The claim it watches goes with the ending program.
    delete m_otherStarts;
    m_otherStarts = nullptr;
    hide();
    // A box still open goes too, also one shown before any event loop of
    // the program's own runs (which quitting would not end).
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        if (auto *box = qobject_cast<QDialog *>(window); box && box->isVisible())
            box->reject();
    emit ended();
}

} // namespace kobunote::qt
