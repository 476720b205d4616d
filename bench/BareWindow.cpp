// The floor for start-up: a bare Qt Widgets window of kobunote's size, with
// a text box and a label, and nothing else.

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setGeometry(178, 414, 313, 250);
    window.setFixedSize(313, 250);
    auto *text = new QPlainTextEdit(&window);
    text->setGeometry(8, 72, 297, 169);
    auto *label = new QLabel(QStringLiteral("bare window"), &window);
    label->setGeometry(152, 56, 153, 17);
    window.show();
    return app.exec();
}
