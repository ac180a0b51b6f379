// The executable: one main window, the program's own event loop.
#include "AppInfo.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zeraduvir"));
    QApplication::setApplicationDisplayName(QStringLiteral(APP_TITLE));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral(APP_TITLE));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
