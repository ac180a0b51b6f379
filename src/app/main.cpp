// The executable: the command line, the main window, then the event loop.
#include "AppInfo.h"
#include "mainwindow/EndSignals.h"
#include "mainwindow/StartArguments.h"
#include "mainwindow/frmMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDir>
#include <algorithm>
#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <system_error>
#include <thread>

namespace {

void setNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("zeraduvir"));
    QCoreApplication::setApplicationVersion(QStringLiteral(APP_VERSION));
}

void describeArguments(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(APP_DESCRIPTION));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Image files to select and preview (their folder is listed), "
                                                "or a folder to list; paths or file:// addresses."),
                                 QStringLiteral("[FILE...|FOLDER]"));
}

// Whether the command line only asks for text (help, version) or is wrong:
// then no window is wanted and no display may be needed.
bool answersWithText(int argc, char** argv)
{
    // Only an option can ask for text: files and folders alone need no parser.
    if (std::none_of(argv + 1, argv + argc, [](const char* a) { return a[0] == '-'; }))
        return false;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    describeArguments(parser);
    if (!parser.parse(arguments))
        return true;
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
           parser.isSet(QStringLiteral("version"));
}

// Whether the session bus can be reached without libdbus starting one: an
// address given, and not one that asks for autolaunch (a fork and an exec).
bool sessionBusGiven()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    return !address.isEmpty() && !address.contains("autolaunch:");
}

// Work begun early on a thread of its own, joined at the latest when it goes
// out of scope, whatever ends the scope. Without a thread to spare nothing
// runs: each work here is done again where it is first needed.
class EarlyWork {
public:
    template <typename F>
    explicit EarlyWork(F work)
    {
        try {
            thread_ = std::thread(std::move(work));
        } catch (const std::system_error&) {
        }
    }
    EarlyWork() = default;
    EarlyWork(const EarlyWork&) = delete;
    EarlyWork& operator=(const EarlyWork&) = delete;
    ~EarlyWork() { join(); }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv)
{
    if (answersWithText(argc, argv)) {
        // Over ssh, in a script or while packaging: printed without a window system.
        QCoreApplication app(argc, argv);
        setNames();
        QCommandLineParser parser;
        describeArguments(parser);
        // Exits with the help, the version or the unknown option's message.
        parser.process(app);
        return 0;
    }

    // The first text of the window needs fontconfig's configuration and font
    // caches; read here while the application connects to the display instead
    // of on the window's thread after it. Fontconfig is thread-safe, and Qt's
    // own call finds the work done.
    EarlyWork fonts([] { (void)FcInit(); });
    QApplication app(argc, argv);
    fonts.join();
    // The window's first text sets up the accessibility bridge, which connects
    // to the session bus and waits for it. Connected here, beside the building
    // of the window, the bridge finds the connection made. Only for a bus that
    // is given: libdbus forks to start one otherwise, and a fork while this
    // thread builds the window can hang the child on an allocator's lock.
    EarlyWork bus = sessionBusGiven() ? EarlyWork([] { (void)QDBusConnection::sessionBus(); }) : EarlyWork();
    setNames();
    QApplication::setApplicationDisplayName(QStringLiteral(APP_TITLE));
    // Lets the desktop match the window with the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(APP_ID));

    QCommandLineParser parser;
    describeArguments(parser);
    parser.process(app);
    // Relative paths are taken from here, before a running window (elsewhere) gets them.
    const QStringList startPaths = fncStartArgumentPaths(parser.positionalArguments(), QDir::currentPath());

    // Caught from here on: a logout or a shutdown ends the program as its close box does.
    subCatchEndSignals();

    // Deleted only once the event loop has ended: closing the window while one of
    // its own jobs is running (a folder listing lets events run) must not pull the
    // window from under that job.
    auto window = std::make_unique<frmMain>(nullptr, startPaths);
    bus.join();
    // A second instance has handed its files over or shown its refusal, and ends
    // here, having written nothing.
    if (window->refused())
        return 0;
    subEndOnSignal(window.get());
    window->subShowFirst();
    const int code = app.exec();
    // The event loop can end without a close (the session ended it): the same end then.
    window->subEndSession();
    return code;
}
