// The per-user data folder and the links folder as another user could leave
// them when the data folder was writable by others: entries of theirs in it,
// or links of theirs to a folder of the user's. Nothing of theirs is followed,
// and nothing of the user's elsewhere is deleted or changed. Root plays the
// user, "nobody" the other user.
#include "DiskFixtures.h"
#include "engine/AppPaths.h"
#include "engine/FileNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray enc(const QString& path) { return QFile::encodeName(path); }

struct stat lstatOf(const QString& path)
{
    struct stat st {};
    ::lstat(enc(path).constData(), &st);
    return st;
}

void writeFile(const QString& path, const QByteArray& bytes, mode_t mode, uid_t uid = 0)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_EQ(::chmod(enc(path).constData(), mode), 0);
    ASSERT_EQ(::chown(enc(path).constData(), uid, uid), 0);
}

void makeFolder(const QString& path, mode_t mode, uid_t uid = 0)
{
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_EQ(::chmod(enc(path).constData(), mode), 0);
    ASSERT_EQ(::chown(enc(path).constData(), uid, uid), 0);
}

void plantLink(const QString& target, const QString& link, uid_t uid)
{
    ASSERT_EQ(::symlink(enc(target).constData(), enc(link).constData()), 0);
    ASSERT_EQ(::lchown(enc(link).constData(), uid, uid), 0);
}

// Every entry below folder, links not followed: its kind, mode, owner and
// bytes (or where a link points). Read by path, byte for byte.
QStringList snapshot(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const struct stat st = lstatOf(path);
        QString content;
        if (S_ISLNK(st.st_mode))
            content = QStringLiteral("-> ") + QFile::decodeName(fncLinkTarget(enc(path)));
        else if (S_ISREG(st.st_mode)) {
            QFile f(path);
            content = f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().toHex()) : QStringLiteral("?");
        }
        entries << QStringLiteral("%1 %2 %3 %4")
                       .arg(path.mid(folder.size()))
                       .arg(st.st_mode, 0, 8)
                       .arg(st.st_uid)
                       .arg(content);
    }
    entries.sort();
    return entries;
}

// A folder of the user's with what a careless sweep of the links folder
// would take: an empty folder, a dangling link, a file named like a half-made
// link, and a private file.
QString victimFolder(const QString& root)
{
    const QString victim = root + QStringLiteral("/home/docs");
    makeFolder(victim, 0700);
    makeFolder(victim + QStringLiteral("/empty"), 0700);
    plantLink(root + QStringLiteral("/nowhere/photo.jpg"), victim + QStringLiteral("/dangling.jpg"), 0);
    writeFile(victim + QStringLiteral("/photo.jpg.new.999999.1"), "looks half made", 0600);
    writeFile(victim + QStringLiteral("/private.txt"), "the user's private bytes", 0600);
    return victim;
}

} // namespace

TEST(PrivateFolders, ADataFolderOthersCouldChangeIsMovedAsideAndAFreshOneMade)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of two users need root";
    const uid_t other = diskfixtures::kOtherUid;
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/datafolder-XXXXXX"));
    ASSERT_EQ(::chmod(enc(tmp.path()).constData(), 0755), 0);
    const QString victim = victimFolder(tmp.path());
    const QStringList victimBefore = snapshot(victim);
    struct Case {
        const char* name;
        std::function<void(const QString& data)> make;
        bool kept; // the folder is used as it is
    } cases[] = {
        {"private and the user's", [](const QString& d) { makeFolder(d, 0700); }, true},
        {"writable by the group", [](const QString& d) { makeFolder(d, 0770); }, false},
        {"another user's", [&](const QString& d) { makeFolder(d, 0755, other); }, false},
        {"a link to a folder of the user's", [&](const QString& d) { plantLink(victim, d, other); }, false},
        {"its names a link to a folder of the user's",
         [&](const QString& d) {
             makeFolder(d, 0700);
             plantLink(victim, d + QStringLiteral("/names"), other);
         },
         false},
        {"its temp writable by all",
         [](const QString& d) {
             makeFolder(d, 0700);
             makeFolder(d + QStringLiteral("/temp"), 0777);
         },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString share = tmp.path() + QStringLiteral("/share%1").arg(++n);
        makeFolder(share, 0755);
        const QString data = share + QStringLiteral("/zeraduvir");
        c.make(data);
        // Something of whoever made it, to be found again where it was moved.
        if (QFileInfo(data).isDir() && !QFileInfo(data).isSymLink())
            writeFile(data + QStringLiteral("/settings.dat"), "their settings", 0644, lstatOf(data).st_uid);
        const QStringList before = snapshot(data);

        EXPECT_EQ(privateDataFolder(data), data);
        const struct stat st = lstatOf(data);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 07777, mode_t(0700));
        const QStringList aside = QDir(share).entryList({QStringLiteral("zeraduvir.not-private-*")},
                                                        QDir::AllEntries | QDir::System | QDir::Hidden);
        if (c.kept) {
            EXPECT_TRUE(aside.isEmpty());
            EXPECT_EQ(snapshot(data), before);
        } else {
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(snapshot(share + QLatin1Char('/') + aside[0]), before) << "moved aside as it was";
            EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList());
        }
        EXPECT_EQ(snapshot(victim), victimBefore);
    }
}

TEST(PrivateFolders, DeadNamesAreRemovedOnlyInsideFoldersOfTheUsersOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of two users need root";
    const uid_t other = diskfixtures::kOtherUid;
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/deadnames-XXXXXX"));
    ASSERT_EQ(::chmod(enc(tmp.path()).constData(), 0755), 0);
    const QString victim = victimFolder(tmp.path());
    const QStringList victimBefore = snapshot(victim);
    makeFolder(tmp.path() + QStringLiteral("/photos"), 0755);
    const QString live = tmp.path() + QStringLiteral("/photos/here.jpg");
    writeFile(live, "a photo", 0644);
    const QString gone = tmp.path() + QStringLiteral("/photos/gone.jpg");

    // The links folder itself planted as a link, or one others may write in: left as it is.
    for (const char* name : {"a link to a folder of the user's", "writable by the group"}) {
        SCOPED_TRACE(name);
        const QString names = tmp.path() + QStringLiteral("/names-") + QString::number(qHash(QLatin1String(name)));
        if (QLatin1String(name).startsWith(QLatin1String("a link"))) {
            plantLink(victim, names, other);
        } else {
            makeFolder(names + QStringLiteral("/0123456789"), 0700);
            ASSERT_EQ(::chmod(enc(names).constData(), 0770), 0);
            plantLink(gone, names + QStringLiteral("/0123456789/gone.jpg"), 0);
        }
        const QStringList before = snapshot(names);
        fncForgetDeadNames(names);
        EXPECT_EQ(snapshot(names), before);
        EXPECT_EQ(snapshot(victim), victimBefore);
    }

    // A links folder of the user's: only the user's own links to files that are gone go.
    const QString names = tmp.path() + QStringLiteral("/names");
    makeFolder(names + QStringLiteral("/aaaa"), 0700);
    makeFolder(names + QStringLiteral("/dddd"), 0700);
    ASSERT_EQ(::chmod(enc(names).constData(), 0700), 0);
    plantLink(gone, names + QStringLiteral("/aaaa/gone.jpg"), 0);
    plantLink(live, names + QStringLiteral("/aaaa/here.jpg"), 0);
    plantLink(gone, names + QStringLiteral("/dddd/gone.jpg"), 0);
    // What the other user left while the folder was open to them.
    writeFile(names + QStringLiteral("/aaaa/x.jpg.new.999999.1"), "theirs", 0644, other);
    plantLink(gone, names + QStringLiteral("/aaaa/theirs.jpg"), other);
    plantLink(victim, names + QStringLiteral("/bbbb"), other);
    makeFolder(names + QStringLiteral("/cccc"), 0755, other);
    plantLink(gone, names + QStringLiteral("/cccc/gone.jpg"), other);
    const QStringList theirs = snapshot(names + QStringLiteral("/cccc"));

    fncForgetDeadNames(names);
    EXPECT_FALSE(QFileInfo(names + QStringLiteral("/aaaa/gone.jpg")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(names + QStringLiteral("/dddd"))) << "an emptied folder goes";
    EXPECT_TRUE(QFileInfo(names + QStringLiteral("/aaaa/here.jpg")).isSymLink());
    EXPECT_TRUE(QFileInfo(names + QStringLiteral("/aaaa/theirs.jpg")).isSymLink());
    const struct stat planted = lstatOf(names + QStringLiteral("/aaaa/x.jpg.new.999999.1"));
    EXPECT_TRUE(S_ISREG(planted.st_mode));
    EXPECT_EQ(planted.st_mode & 07777, mode_t(0644));
    QFile f(names + QStringLiteral("/aaaa/x.jpg.new.999999.1"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("theirs"));
    EXPECT_TRUE(QFileInfo(names + QStringLiteral("/bbbb")).isSymLink());
    EXPECT_EQ(snapshot(names + QStringLiteral("/cccc")), theirs);
    EXPECT_EQ(snapshot(victim), victimBefore);
}
