// Replacing a user's file: owner, group, mode, hard links and link chains are
// kept, read-only files and special files are refused, and as another user
// the mode binds (a write-protected photo stays, a read-only folder is
// written in place). Results are read back with libtiff and Exiv2.
#include "DiskFixtures.h"
#include "platform/FileNames.h"
#include "platform/FileReplace.h"
#include "platform/ImageCore.h"
#include "test_image_fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <exiv2/exiv2.hpp>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

using namespace fixtures;

namespace {

struct stat statOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Read by the bytes of the name: the name may not be UTF-8.
uint32_t tiffWidth(const QByteArray& native)
{
    TIFFSetErrorHandler(nullptr);
    TIFF* t = TIFFOpen(native.constData(), "r");
    if (!t)
        return 0;
    uint32_t w = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFClose(t);
    return w;
}

uint32_t tiffWidth(const QString& path) { return tiffWidth(QFile::encodeName(path)); }

std::string iptcCaption(const QByteArray& native)
{
    auto image = Exiv2::ImageFactory::open(native.toStdString());
    image->readMetadata();
    const auto it = image->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
    return it == image->iptcData().end() ? std::string() : it->toString();
}

std::string iptcCaption(const QString& path) { return iptcCaption(QFile::encodeName(path)); }

// Every file of folder but the expected ones (work files a write left behind).
QStringList strays(const QString& folder, const QStringList& expected)
{
    QStringList all = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& e : expected)
        all.removeAll(e);
    return all;
}

QString raisedText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.description();
    }
    return QStringLiteral("(nothing raised)");
}

class FileReplaceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ImageCore core;
    QString path(const char* name) const { return dir.path() + QLatin1Char('/') + QString::fromUtf8(name); }
    void oldTiff(const QString& file) { writeTiff(file, {greyPage(11, 5)}); }
};

TEST_F(FileReplaceTest, ReplacedFileKeepsOwnerGroupModeAndHardLinks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file another owner needs root";
    const QString doc = path("doc.tif"), other = path("other-name.tif");
    oldTiff(doc);
    ASSERT_EQ(::chown(QFile::encodeName(doc).constData(), 4321, 8765), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(doc).constData(), 02640), 0);
    const struct stat before = statOf(doc);
    struct Case {
        const char* name;
        bool hardLink;
    } cases[] = {{"one name", false}, {"two names", true}};
    int width = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.hardLink) {
            ASSERT_EQ(::link(QFile::encodeName(doc).constData(), QFile::encodeName(other).constData()), 0);
        }
        core.setBitmapHandle(markedImage(++width, 8));
        core.SaveImageFile(doc);
        const struct stat after = statOf(doc);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(tiffWidth(doc), uint32_t(width));
        if (c.hardLink) {
            EXPECT_EQ(after.st_ino, statOf(other).st_ino);
            EXPECT_EQ(after.st_nlink, nlink_t(2));
            EXPECT_EQ(tiffWidth(other), uint32_t(width));
        }
        EXPECT_TRUE(strays(dir.path(), {QStringLiteral("doc.tif"), QStringLiteral("other-name.tif")}).isEmpty());
    }
}

TEST_F(FileReplaceTest, EveryCommandFollowsALinkChainToTheFinalFile)
{
    // link.tif -> hop/link2.tif -> ../real/doc.tif, relative links in two folders.
    QDir(dir.path()).mkpath(QStringLiteral("real"));
    QDir(dir.path()).mkpath(QStringLiteral("hop"));
    const QString real = path("real/doc.tif"), link = path("link.tif"), hop = path("hop/link2.tif");
    ASSERT_EQ(::symlink("../real/doc.tif", QFile::encodeName(hop).constData()), 0);
    ASSERT_EQ(::symlink("hop/link2.tif", QFile::encodeName(link).constData()), 0);
    core.setBitmapHandle(markedImage(17, 6));
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"save as", [&] { core.SaveImageFile(link); }},
        {"insert", [&] { core.InsertIntoTiffFile(link, QString(), 1); }},
        {"pixels", [&] { core.writePixelsTo(link); }},
        {"pending document",
         [&] {
             core.AppendTiffPage(1);
             core.WritePendingTiff(link);
         }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        oldTiff(real);
        command();
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_TRUE(QFileInfo(hop).isSymLink());
        EXPECT_TRUE(QFileInfo(real).isFile() && !QFileInfo(real).isSymLink());
        EXPECT_EQ(tiffWidth(real), 17u);
        EXPECT_TRUE(strays(path("hop"), {QStringLiteral("link2.tif")}).isEmpty());
        EXPECT_TRUE(strays(path("real"), {QStringLiteral("doc.tif")}).isEmpty());
    }
}

// A Latin-1 name ("caf\xe9"): Qt can only reach it through a link of ours,
// and a user's own link may lead to it too. Writes replace the file itself.
TEST_F(FileReplaceTest, ANameThatIsNotUtf8IsWrittenThroughTheLinkThatReachesIt)
{
    QDir(dir.path()).mkpath(QStringLiteral("real"));
    const QByteArray raw = QFile::encodeName(path("real")) + "/caf\xe9.tif";
    const QString shown = QStringLiteral("caf") + QChar(QChar::ReplacementCharacter) + QStringLiteral(".tif");
    const QString ours = fncReachablePath(raw);
    ASSERT_FALSE(ours.isEmpty());
    ASSERT_TRUE(ours.startsWith(fncNamesFolder() + QLatin1Char('/')));
    EXPECT_EQ(QFileInfo(ours).fileName(), shown);
    EXPECT_EQ(fncShownPath(ours), path("real/") + shown);
    // The user's own link to it, relative.
    const QString usersLink = path("doc.tif");
    ASSERT_EQ(::symlink("real/caf\xe9.tif", QFile::encodeName(usersLink).constData()), 0);
    const QByteArray second = QFile::encodeName(path("real/second.tif"));
    auto makeOld = [&](bool hardLinked) {
        ::unlink(raw.constData());
        ::unlink(second.constData());
        oldTiff(path("real/old.tif"));
        ASSERT_EQ(::rename(QFile::encodeName(path("real/old.tif")).constData(), raw.constData()), 0);
        if (hardLinked)
            ASSERT_EQ(::link(raw.constData(), second.constData()), 0);
    };
    core.setBitmapHandle(markedImage(17, 6));
    const std::pair<const char*, std::function<void(const QString&)>> commands[] = {
        {"save as", [&](const QString& t) { core.SaveImageFile(t); }},
        {"insert", [&](const QString& t) { core.InsertIntoTiffFile(t, QString(), 1); }},
        {"pixels", [&](const QString& t) { core.writePixelsTo(t); }},
        {"pending document",
         [&](const QString& t) {
             core.AppendTiffPage(1);
             core.WritePendingTiff(t);
         }},
    };
    for (const QString& target : {ours, usersLink}) {
        for (const bool hardLinked : {false, true}) {
            for (const auto& [name, command] : commands) {
                SCOPED_TRACE(target.toStdString() + " " + name + (hardLinked ? ", two names" : ""));
                makeOld(hardLinked);
                command(target);
                struct stat st {};
                ASSERT_EQ(::lstat(raw.constData(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(tiffWidth(raw), 17u);
                if (hardLinked) {
                    EXPECT_EQ(tiffWidth(second), 17u);
                    EXPECT_EQ(st.st_nlink, nlink_t(2));
                }
                EXPECT_TRUE(QFileInfo(ours).isSymLink());
                EXPECT_TRUE(QFileInfo(usersLink).isSymLink());
                // Nothing new under the shown name, no work file left.
                EXPECT_TRUE(strays(path("real"), {shown, QStringLiteral("second.tif")}).isEmpty())
                    << strays(path("real"), {shown, QStringLiteral("second.tif")}).join(u',').toStdString();
            }
        }
    }
    ::unlink(raw.constData()); // QTemporaryDir cannot remove it by name
    ::unlink(second.constData());
}

// A user's link into a folder whose name is not UTF-8: the work file goes
// beside the document, in that folder, and the rename replaces the document.
TEST_F(FileReplaceTest, ALinkIntoAFolderNamedInLatin1ReplacesTheFileThere)
{
    const QByteArray folder = QFile::encodeName(dir.path()) + "/d\xe9j\xe0";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray doc = folder + "/doc.tif";
    const QString link = path("into.tif");
    ASSERT_EQ(::symlink("d\xe9j\xe0/doc.tif", QFile::encodeName(link).constData()), 0);
    auto entries = [&] {
        QList<QByteArray> names;
        if (DIR* d = ::opendir(folder.constData())) {
            while (const dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names << QByteArray(e->d_name);
            ::closedir(d);
        }
        return names;
    };
    core.setBitmapHandle(markedImage(19, 6));
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"save as", [&] { core.SaveImageFile(link); }},
        {"insert", [&] { core.InsertIntoTiffFile(link, QString(), 1); }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        oldTiff(path("old.tif"));
        ASSERT_EQ(::rename(QFile::encodeName(path("old.tif")).constData(), doc.constData()), 0);
        command();
        EXPECT_EQ(tiffWidth(doc), 19u);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(entries(), QList<QByteArray>{"doc.tif"});
    }
    ::unlink(doc.constData());
    ::rmdir(folder.constData());
}

// Metadata written back to a JPEG whose name is not UTF-8 lands in that file.
TEST_F(FileReplaceTest, MetadataOfAFileNamedInLatin1IsWrittenIntoIt)
{
    const QByteArray raw = QFile::encodeName(dir.path()) + "/\xc9t\xe9.jpg";
    saveQt(markedImage(24, 16), path("plain.jpg"), "jpeg");
    ASSERT_EQ(::rename(QFile::encodeName(path("plain.jpg")).constData(), raw.constData()), 0);
    const QString ours = fncReachablePath(raw);
    core.OpenImageFile(ours);
    core.setIptcText(120, QStringLiteral("new caption"));
    core.WriteMetadataToFile(ours);
    EXPECT_EQ(iptcCaption(raw), "new caption");
    struct stat st {};
    ASSERT_EQ(::lstat(raw.constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(strays(dir.path(), {QFileInfo(ours).fileName()}), QStringList());
    ::unlink(raw.constData());
}

TEST_F(FileReplaceTest, ReadOnlyAndSpecialFilesAreRefusedAndLeftAsTheyAre)
{
    const QString readOnly = path("locked.tif"), fifo = path("pipe.tif"), folder = path("folder.tif");
    oldTiff(readOnly);
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QByteArray old = readBytes(readOnly);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ASSERT_TRUE(QDir().mkdir(folder));
    core.setBitmapHandle(markedImage(9, 9));
    struct Case {
        QString target;
        const char* cause;
    } cases[] = {{readOnly, "The file is read-only."},
                 {fifo, "It is not a regular file (a pipe or a device)."},
                 {folder, "It is a folder."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(raisedText([&] { core.SaveImageFile(c.target); }).endsWith(QLatin1String(c.cause)));
        EXPECT_TRUE(
            raisedText([&] { core.InsertIntoTiffFile(c.target, QString(), 0); }).endsWith(QLatin1String(c.cause)));
        EXPECT_LT(clock.elapsed(), 5000) << "a special file was opened";
    }
    EXPECT_EQ(readBytes(readOnly), old);
    EXPECT_EQ(statOf(readOnly).st_mode & 07777, mode_t(0444));
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
    EXPECT_TRUE(strays(dir.path(), {QStringLiteral("locked.tif"), QStringLiteral("pipe.tif")}).isEmpty());
}

// ---- as a user the modes bind

// A JPEG photo with a caption, owned and moded as asked.
void photo(const QString& file, uid_t uid, gid_t gid, mode_t mode)
{
    saveQt(markedImage(24, 16), file, "jpeg");
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(file).toStdString());
    image->iptcData()["Iptc.Application2.Caption"] = "old caption";
    image->writeMetadata();
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), uid, gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
}

// The other user's half: each photo's caption edited through the engine.
TEST(FileReplaceAsUser, DISABLED_EditCaptions)
{
    const QString root = qEnvironmentVariable("REPLACE_TEST_DIR");
    ASSERT_FALSE(root.isEmpty());
    ASSERT_NE(::geteuid(), 0u);
    auto edit = [](const QString& file) {
        ImageCore core;
        core.OpenImageFile(file);
        core.setIptcText(120, QStringLiteral("new caption"));
        core.WriteMetadataToFile(file);
    };
    EXPECT_TRUE(raisedText([&] {
                    edit(root + QStringLiteral("/protected.jpg"));
                }).endsWith(QLatin1String("The file is read-only.")));
    for (const char* name : {"/shut/photo.jpg", "/linked.jpg", "/roots.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(edit(root + QString::fromLatin1(name)));
    }
}

TEST(FileReplaceAsUser, ModesBindAndInPlaceWritesKeepLinksAndOwners)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "setting up files of two users needs root";
    if (diskfixtures::asUserCommand(diskfixtures::kOtherUid, diskfixtures::kOtherGid).isEmpty())
        GTEST_SKIP() << "neither setpriv nor runuser is installed";
    const uid_t user = diskfixtures::kOtherUid;
    const gid_t group = diskfixtures::kOtherGid;
    // Below /tmp: the other user must reach the folder.
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/replace-XXXXXX"));
    const QString root = tmp.path();
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(root).constData(), user, group), 0);
    const QString shut = root + QStringLiteral("/shut");
    ASSERT_TRUE(QDir().mkdir(shut));
    photo(root + QStringLiteral("/protected.jpg"), user, group, 0444);
    photo(shut + QStringLiteral("/photo.jpg"), user, group, 0644);
    photo(root + QStringLiteral("/linked.jpg"), user, group, 0640);
    ASSERT_EQ(::link(QFile::encodeName(root + QStringLiteral("/linked.jpg")).constData(),
                     QFile::encodeName(root + QStringLiteral("/second-name.jpg")).constData()),
              0);
    // root's file that the user's group may write: the user cannot give a new file root as owner.
    photo(root + QStringLiteral("/roots.jpg"), 0, group, 0664);
    ASSERT_EQ(::chown(QFile::encodeName(shut).constData(), user, group), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shut).constData(), 0555), 0);
    const QByteArray protectedBytes = readBytes(root + QStringLiteral("/protected.jpg"));
    const ino_t shutInode = statOf(shut + QStringLiteral("/photo.jpg")).st_ino;

    QString output;
    const int rc = diskfixtures::runTestAsOtherUser(QStringLiteral("FileReplaceAsUser.DISABLED_EditCaptions"),
                                                    {QStringLiteral("REPLACE_TEST_DIR=") + root}, &output);
    ::chmod(QFile::encodeName(shut).constData(), 0755);
    ASSERT_EQ(rc, 0) << output.toStdString();

    EXPECT_EQ(readBytes(root + QStringLiteral("/protected.jpg")), protectedBytes);
    EXPECT_EQ(statOf(root + QStringLiteral("/protected.jpg")).st_mode & 07777, mode_t(0444));
    EXPECT_EQ(iptcCaption(shut + QStringLiteral("/photo.jpg")), "new caption");
    EXPECT_EQ(statOf(shut + QStringLiteral("/photo.jpg")).st_ino, shutInode);
    EXPECT_TRUE(strays(shut, {QStringLiteral("photo.jpg")}).isEmpty());
    EXPECT_EQ(iptcCaption(root + QStringLiteral("/second-name.jpg")), "new caption");
    EXPECT_EQ(statOf(root + QStringLiteral("/linked.jpg")).st_nlink, nlink_t(2));
    EXPECT_EQ(statOf(root + QStringLiteral("/linked.jpg")).st_mode & 07777, mode_t(0640));
    const struct stat roots = statOf(root + QStringLiteral("/roots.jpg"));
    EXPECT_EQ(iptcCaption(root + QStringLiteral("/roots.jpg")), "new caption");
    EXPECT_EQ(roots.st_uid, 0u);
    EXPECT_EQ(roots.st_gid, group);
    EXPECT_EQ(roots.st_mode & 07777, mode_t(0664));
    EXPECT_TRUE(strays(root, {QStringLiteral("protected.jpg"), QStringLiteral("linked.jpg"),
                              QStringLiteral("second-name.jpg"), QStringLiteral("roots.jpg")})
                    .isEmpty());
}

// ---- work files

TEST(WorkSession, ALaterStartRemovesWorkFilesAndRestoresAnInterruptedInPlaceWrite)
{
    // What a run killed in the middle leaves: its journal (nobody holds it
    // now), a work file beside a document, and a half-overwritten file whose
    // old content sits in a backup.
    QTemporaryDir tmp;
    const QString work = tmp.path() + QStringLiteral("/work"), docs = tmp.path() + QStringLiteral("/docs");
    QDir().mkpath(work);
    QDir().mkpath(docs);
    const QString beside = docs + QStringLiteral("/.doc.tif.999999-abcDEF.part");
    const QString backup = work + QStringLiteral("/photo.jpg.999999-xyzXYZ.part");
    const QString pending = work + QStringLiteral("/pages.999999-qwerty.part");
    const QString photoFile = docs + QStringLiteral("/photo.jpg");
    writeBytes(beside, "half a document");
    writeBytes(backup, "the old photo");
    writeBytes(pending, "pages");
    writeBytes(photoFile, "the new ph");
    writeBytes(docs + QStringLiteral("/doc.tif"), "the document");
    // A photo whose name is not UTF-8 ("ph\xf6to" in Latin-1): the journal holds its bytes.
    const QByteArray latinPhoto = QFile::encodeName(docs) + "/ph\xf6to.jpg";
    const QString latinBackup = work + QStringLiteral("/ph-to.jpg.999999-uvwUVW.part");
    writeBytes(latinBackup, "the old Latin-1 photo");
    writeBytes(docs + QStringLiteral("/tmp"), "the new La");
    ASSERT_EQ(::rename(QFile::encodeName(docs + QStringLiteral("/tmp")).constData(), latinPhoto.constData()), 0);
    auto field = [](const QString& p) { return QFile::encodeName(p).toPercentEncoding(); };
    writeBytes(work + QStringLiteral("/.session.999999.lock"),
               "W " + field(beside) + "\nW " + field(backup) + "\nR " + field(backup) + ' ' + field(photoFile) +
                   "\nW " + field(latinBackup) + "\nR " + field(latinBackup) + ' ' + latinPhoto.toPercentEncoding() +
                   '\n');
    const QString latinShown = QStringLiteral("ph") + QChar(QChar::ReplacementCharacter) + QStringLiteral("to.jpg");

    filereplace::startWorkSession(work);
    // Our own work files stay while the session runs; the end removes them.
    const QString mine = filereplace::createWorkFile(docs, QStringLiteral(".report.txt"));
    EXPECT_TRUE(filereplace::isWorkFileName(QFileInfo(mine).fileName()));
    EXPECT_EQ(readBytes(photoFile), QByteArray("the old photo"));
    EXPECT_EQ(readBytes(docs + QStringLiteral("/doc.tif")), QByteArray("the document"));
    {
        QFile latin;
        const int fd = ::open(latinPhoto.constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(latin.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        EXPECT_EQ(latin.readAll(), QByteArray("the old Latin-1 photo"));
    }
    EXPECT_EQ(strays(docs, {QStringLiteral("doc.tif"), QStringLiteral("photo.jpg"), latinShown}),
              QStringList{QFileInfo(mine).fileName()});
    EXPECT_EQ(strays(work, {QStringLiteral(".session.%1.lock").arg(::getpid())}), QStringList());
    filereplace::endWorkSession();
    EXPECT_TRUE(strays(docs, {QStringLiteral("doc.tif"), QStringLiteral("photo.jpg"), latinShown}).isEmpty());
    EXPECT_TRUE(strays(work, {}).isEmpty());
    ::unlink(latinPhoto.constData()); // QTemporaryDir cannot remove it by name
}

} // namespace
