// The executable: the main window, then the event loop.
#include "AppInfo.h"
#include "mainwindow/frmMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zeraduvir"));
    QApplication::setApplicationDisplayName(QStringLiteral(APP_TITLE));
    auto* window = new frmMain;
    // A second instance has shown its refusal and ends here, having written nothing.
    if (window->refused()) {
        delete window;
        return 0;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(1024, 700);
    window->show();
    return app.exec();
}
