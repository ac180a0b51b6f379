// The executable: the command line, the main window, then the event loop.
#include "AppInfo.h"
#include "editing/Artwork.h"
#include "mainwindow/StartArguments.h"
#include "mainwindow/frmMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zeraduvir"));
    QApplication::setApplicationDisplayName(QStringLiteral(APP_TITLE));
    QApplication::setApplicationVersion(QStringLiteral(APP_VERSION));
    // Lets the desktop match the window with the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(APP_ID));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(APP_DESCRIPTION));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Image files to select and preview (their folder is listed), "
                                                "or a folder to list; paths or file:// addresses."),
                                 QStringLiteral("[FILE...|FOLDER]"));
    // Exits with the help, the version or the unknown option's message.
    parser.process(app);
    // Relative paths are taken from here, before a running window (elsewhere) gets them.
    const QStringList startPaths = fncStartArgumentPaths(parser.positionalArguments(), QDir::currentPath());

    // Deleted only once the event loop has ended: closing the window while one of
    // its own jobs is running (a folder listing lets events run) must not pull the
    // window from under that job.
    auto window = std::make_unique<frmMain>(nullptr, startPaths);
    // A second instance has handed its files over or shown its refusal, and ends
    // here, having written nothing.
    if (window->refused())
        return 0;
    // The frame, shadow and mask artwork is drawn once, before the first page needs it.
    frmFrameDummy();
    window->resize(1024, 700);
    window->show();
    return app.exec();
}
