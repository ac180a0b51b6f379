// The second yardstick of `zeraduvir-bench startup`: the minimal window with
// one line of text. Before its window maps it pays what any text costs Qt
// (the font database, the first font, the accessibility bridge), which the
// bare window never does.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    auto* text = new QLabel(QStringLiteral("No file selected"), &window);
    text->move(8, 8);
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
