// The real program on a virtual X server: its window is on the screen before
// the saved last folder, a large one, is listed. Skipped where no Xvfb or
// xdotool is installed.
#include "foundation/SettingsRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class VirtualScreen {
public:
    bool start()
    {
        for (int n = 100 + int(getpid() % 400), tries = 0; tries < 20; ++n, ++tries) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            // No reset when the last client leaves: the program is started twice,
            // and a start during the reset could not connect.
            server_.start(QStringLiteral("Xvfb"),
                          {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                           QStringLiteral("-noreset")});
            if (!server_.waitForStarted(5000))
                return false;
            // Ready when it answers a client: a socket file may be one a killed server left.
            for (int i = 0; i < 100 && server_.state() == QProcess::Running; ++i) {
                if (answers(QStringLiteral(":%1").arg(n))) {
                    display_ = QStringLiteral(":%1").arg(n);
                    return true;
                }
                QThread::msleep(50);
            }
            stop();
        }
        return false;
    }
    ~VirtualScreen() { stop(); }
    QString display() const { return display_; }

private:
    static bool answers(const QString& display)
    {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
        return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }
    // Ended so that it removes its lock and socket files.
    void stop()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }

    QProcess server_;
    QString display_;
};

// Whether a window of that title is mapped and viewable on the display.
bool windowShown(const QString& display, const QString& title)
{
    QProcess search;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    search.setProcessEnvironment(env);
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
    search.waitForFinished(5000);
    return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

// Milliseconds from the program's start until its window is shown, -1 when not within limitMs.
qint64 msUntilShown(const QString& exe, const QString& home, const QString& display, qint64 limitMs)
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home);
    // The X keyboard library trips the sanitizer's strict string checks; the program is killed, not ended.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    app.start(exe, {});
    if (!app.waitForStarted(5000))
        return -1;
    qint64 shownAt = -1;
    while (shownAt < 0 && clock.elapsed() < limitMs && app.state() == QProcess::Running) {
        if (windowShown(display, QStringLiteral("Velora ZeradUvir")))
            shownAt = clock.elapsed();
        else
            QThread::msleep(50);
    }
    app.kill();
    app.waitForFinished(5000);
    return shownAt;
}

void writeLastFolder(const QString& home, const QString& folder)
{
    SettingsRecordType settings = DefaultSettings();
    settings.LastFolder.Path = folder;
    QFile file(home + QStringLiteral("/zeraduvir.settings"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(SettingsToBytes(settings));
}

} // namespace

TEST(FirstShow, TheWindowIsOnTheScreenBeforeALargeLastFolderIsListed)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "Xvfb and xdotool are needed";
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/zeraduvir");
    if (!QFile::exists(program))
        GTEST_SKIP() << "the program is not built";

    // The program keeps its settings beside itself: a private copy (a hard link when possible).
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString exe = home.filePath(QStringLiteral("zeraduvir"));
    if (::link(QFile::encodeName(program).constData(), QFile::encodeName(exe).constData()) != 0) {
        ASSERT_TRUE(QFile::copy(program, exe));
    }
    const QString empty = home.filePath(QStringLiteral("empty"));
    const QString folder = home.filePath(QStringLiteral("photos"));
    ASSERT_TRUE(QDir().mkpath(empty));
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage small(48, 32, QImage::Format_RGB32);
    small.fill(qRgb(40, 120, 200));
    ASSERT_TRUE(small.save(folder + QStringLiteral("/p0000.png")));
    QFile first(folder + QStringLiteral("/p0000.png"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray bytes = first.readAll();
    for (int i = 1; i < 5000; ++i) {
        QFile f(folder + QStringLiteral("/p%1.png").arg(i, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    VirtualScreen screen;
    if (!screen.start())
        GTEST_SKIP() << "no virtual X server could be started";
    // How long this build takes to show its window at all (sanitizer builds start slowly).
    writeLastFolder(home.path(), empty);
    const qint64 baseline = msUntilShown(exe, home.path(), screen.display(), 60000);
    ASSERT_GE(baseline, 0) << "the program never showed its window";
    // The 5,000 files add no more than 2 s to that.
    writeLastFolder(home.path(), folder);
    const qint64 withFolder = msUntilShown(exe, home.path(), screen.display(), baseline + 2000);
    EXPECT_GE(withFolder, 0) << "no window within " << baseline + 2000 << " ms (" << baseline
                             << " ms with an empty folder)";
}
