// The executable: the main window, then the event loop.
#include "AppInfo.h"
#include "editing/Artwork.h"
#include "mainwindow/frmMain.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zeraduvir"));
    QApplication::setApplicationDisplayName(QStringLiteral(APP_TITLE));
    // Lets the desktop match the window with the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(APP_ID));
    // Deleted only once the event loop has ended: closing the window while one of
    // its own jobs is running (a folder listing lets events run) must not pull the
    // window from under that job.
    auto window = std::make_unique<frmMain>();
    // A second instance has shown its refusal and ends here, having written nothing.
    if (window->refused())
        return 0;
    // The frame, shadow and mask artwork is drawn once, before the first page needs it.
    frmFrameDummy();
    window->resize(1024, 700);
    window->show();
    return app.exec();
}
