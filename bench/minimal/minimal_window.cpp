// The yardstick of `zeraduvir-bench startup`: the least a Qt Widgets program
// does before its window shows.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
