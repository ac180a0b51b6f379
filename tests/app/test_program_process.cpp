// The built program as a user's shell, a script or the system runs it: the
// command-line answers need no display, and an end by signal keeps the settings.
#include "AppInfo.h"
#include "foundation/SettingsRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QString builtProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/zeraduvir"); }

// The environment of a shell with no window system at all.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_SOCKET"})
        env.remove(QLatin1String(name));
    return env;
}

struct ProgramRun {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString out;
    QString err;
};

ProgramRun runProgram(const QStringList& arguments)
{
    QProcess p;
    p.setProcessEnvironment(withoutDisplay());
    p.start(builtProgram(), arguments);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus(), p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

} // namespace

TEST(CommandLine, AnswersWithoutADisplay)
{
    ASSERT_TRUE(QFile::exists(builtProgram()));
    const struct {
        const char* argument;
        int code;
        const char* inOut;
        const char* inErr;
    } cases[] = {
        {"--version", 0, APP_VERSION, ""},
        {"-v", 0, APP_VERSION, ""},
        {"--help", 0, "[FILE...|FOLDER]", ""},
        {"-h", 0, "--version", ""},
        {"--help-all", 0, "[FILE...|FOLDER]", ""},
        {"--no-such-option", 1, "", "no-such-option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const ProgramRun run = runProgram({QString::fromLatin1(c.argument)});
        EXPECT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
        EXPECT_EQ(run.code, c.code) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QLatin1String(c.inOut))) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.inErr))) << run.err.toStdString();
    }
}

namespace {

// A private copy of the program (it keeps its settings and work folder beside
// itself), a home and a runtime folder of its own.
class ProgramFolder {
public:
    ProgramFolder()
    {
        exe_ = dir_.filePath(QStringLiteral("zeraduvir"));
        if (::link(QFile::encodeName(builtProgram()).constData(), QFile::encodeName(exe_).constData()) != 0)
            QFile::copy(builtProgram(), exe_);
        QDir().mkpath(home());
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(photos());
    }
    QString exe() const { return exe_; }
    QString settings() const { return dir_.filePath(QStringLiteral("zeraduvir.settings")); }
    QString temp() const { return dir_.filePath(QStringLiteral("temp")); }
    QString home() const { return dir_.filePath(QStringLiteral("home")); }
    QString runtime() const { return dir_.filePath(QStringLiteral("run")); }
    QString photos() const { return dir_.filePath(QStringLiteral("photos")); }

    void start(QProcess& p) const
    {
        QProcessEnvironment env = withoutDisplay();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(exe_, {});
    }

    // The journal of the running program's work session: it is there once the
    // window has loaded its settings and taken its work folder.
    QString journal(qint64 pid) const { return temp() + QStringLiteral("/.session.%1.lock").arg(pid); }

    bool waitForJournal(const QProcess& p) const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 120000 && p.state() == QProcess::Running) {
            if (QFileInfo::exists(journal(p.processId())))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

private:
    QTemporaryDir dir_;
    QString exe_;
};

bool readSettings(const QString& path, SettingsRecordType& out)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.size() > 0 && SettingsFromBytes(f.readAll(), out);
}

} // namespace

TEST(EndBySignal, EndsAsTheCloseBoxDoes)
{
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(number);
        ProgramFolder folder;
        SettingsRecordType before = DefaultSettings();
        before.LastFolder.Path = folder.photos();
        before.PreviewOptions.ViewType = 1;
        // Bytes after the record are ignored when read; a file written anew has none.
        const QByteArray trailer("left by the test, gone once the program writes its settings");
        {
            QFile f(folder.settings());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(SettingsToBytes(before) + trailer);
        }

        QProcess p;
        folder.start(p);
        ASSERT_TRUE(p.waitForStarted(10000));
        const qint64 pid = p.processId();
        ASSERT_TRUE(folder.waitForJournal(p));
        ASSERT_EQ(::kill(pid_t(pid), number), 0);
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);

        // Written anew at the end (not left as it was), whole, with the last folder kept.
        {
            QFile f(folder.settings());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_FALSE(f.readAll().endsWith(trailer));
        }
        SettingsRecordType after;
        ASSERT_TRUE(readSettings(folder.settings(), after));
        EXPECT_EQ(after.LastFolder.Path, folder.photos());
        EXPECT_EQ(after.PreviewOptions.ViewType, 1);
        // The work session ended: its journal went with the work files.
        EXPECT_FALSE(QFileInfo::exists(folder.journal(pid)));
    }
}

TEST(EndBySignal, AKilledFirstStartLeavesWholeDefaults)
{
    ProgramFolder folder;
    QProcess p;
    folder.start(p);
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(folder.waitForJournal(p));
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(folder.settings()) && clock.elapsed() < 120000 && p.state() == QProcess::Running)
        QThread::msleep(20);
    // Killed the moment its settings file appears: nothing can be written after this.
    p.kill();
    p.waitForFinished(60000);

    SettingsRecordType after;
    ASSERT_TRUE(readSettings(folder.settings(), after));
    EXPECT_EQ(after.SplitterOptions.MainPosition, 70);
    EXPECT_EQ(after.SplitterOptions.RightPosition, 30);
}
