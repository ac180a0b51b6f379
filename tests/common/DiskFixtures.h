#pragma once
// Disks and users for the write-failure tests: a small tmpfs that can be
// filled to the last byte, and running one test of this executable again as
// another user (root passes every permission check).
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

namespace diskfixtures {

// A tmpfs of its own, mounted when the test may mount (root); ok() says whether it is.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes)
    {
        if (::geteuid() != 0)
            return;
        const QByteArray options = "size=" + QByteArray::number(bytes);
        mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return mounted_; }
    QString path() const { return dir_.path(); }

    // Takes every free byte but `leave` (rounded to the disk's pages).
    void fill(qint64 leave = 0)
    {
        const QByteArray name = QFile::encodeName(dir_.path() + QStringLiteral("/.filler"));
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_APPEND, 0600);
        const QByteArray chunk(4096, 'f');
        while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        if (leave > 0) {
            const off_t size = ::lseek(fd, 0, SEEK_END);
            [[maybe_unused]] const int rc = ::ftruncate(fd, size > leave ? size - leave : 0);
        }
        ::close(fd);
    }
    // Gives the filled room back.
    void release() { QFile::remove(dir_.path() + QStringLiteral("/.filler")); }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

// The tool that runs a command as another user, empty when there is none.
inline QStringList asUserCommand(uid_t uid, gid_t gid)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (!setpriv.isEmpty())
        return {setpriv, QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                QStringLiteral("--clear-groups")};
    const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
    if (!runuser.isEmpty())
        return {runuser, QStringLiteral("-u"), QStringLiteral("#%1").arg(uid), QStringLiteral("--")};
    return {};
}

// The user the permission cases run as.
constexpr uid_t kOtherUid = 65534; // nobody
constexpr gid_t kOtherGid = 65534;

// Runs test `filter` of this executable (a DISABLED_ one) as another user
// with env set; its exit code, or -1 when no tool can switch users. Output
// goes to *output.
inline int runTestAsOtherUser(const QString& filter, const QStringList& env, QString* output)
{
    QStringList command = asUserCommand(kOtherUid, kOtherGid);
    if (command.isEmpty())
        return -1;
    const QString program = command.takeFirst();
    command << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=") + filter
            << QStringLiteral("--gtest_also_run_disabled_tests");
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : env)
        e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    // The other user cannot write where root keeps its caches.
    e.insert(QStringLiteral("HOME"), QDir::tempPath());
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir::tempPath());
    child.setProcessEnvironment(e);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, command);
    child.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(child.readAll());
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 128;
}

} // namespace diskfixtures

// Skips the test where it cannot work as two users: only root gives files
// other owners, and a command runs as another user only through setpriv or
// runuser.
#define SKIP_WITHOUT_TWO_USERS()                                                                                       \
    do {                                                                                                               \
        if (::geteuid() != 0)                                                                                          \
            GTEST_SKIP() << "files and processes of two users need root";                                              \
        if (diskfixtures::asUserCommand(diskfixtures::kOtherUid, diskfixtures::kOtherGid).isEmpty())                   \
            GTEST_SKIP() << "neither setpriv nor runuser is installed";                                                \
    } while (false)
