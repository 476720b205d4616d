// The floor for start-up: a bare Qt Widgets window of kobunote's size, with
// a text box and a label, and nothing else.
//   bare_window              an empty box and a Latin label
//   bare_window TEXT-FILE    the box holds the file's UTF-8 text and the label
//                            is Japanese, so that the same glyphs are drawn

#include "StartupPhase.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

int main(int argc, char *argv[])
{
    kobunote::StartupPhase::ended("main");
    QApplication app(argc, argv);
    kobunote::StartupPhase::ended("qapplication");
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setGeometry(178, 414, 313, 250);
    window.setFixedSize(313, 250);
    auto *text = new QPlainTextEdit(&window);
    text->setGeometry(8, 72, 297, 169);
    auto *label = new QLabel(QStringLiteral("bare window"), &window);
    label->setGeometry(152, 56, 153, 17);
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (file.open(QIODevice::ReadOnly))
            text->setPlainText(QString::fromUtf8(file.readAll()));
        label->setText(QStringLiteral("こぶのーと 1.00.0001"));
    }
    kobunote::StartupPhase::ended("window-built");
    window.show();
    kobunote::StartupPhase::ended("shown");
    return app.exec();
}
