// Replacing a user's file: owner, group, mode, hard links and link chains are
// kept, read-only files and special files are refused, and as another user
// the mode binds (a write-protected photo stays, a read-only folder is
// written in place). Results are read back with libtiff and Exiv2.
#include "DiskFixtures.h"
#include "Readers.h"
#include "engine/FileNames.h"
#include "engine/FileReplace.h"
#include "engine/ImageCore.h"
#include "test_image_fixtures.h"

#include <QDir>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <dirent.h>
#include <exiv2/exiv2.hpp>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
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
        // A pipe opened to be read would wait for a writer for ever: the test's time limit tells that.
        EXPECT_TRUE(raisedText([&] { core.SaveImageFile(c.target); }).endsWith(QLatin1String(c.cause)));
        EXPECT_TRUE(
            raisedText([&] { core.InsertIntoTiffFile(c.target, QString(), 0); }).endsWith(QLatin1String(c.cause)));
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
    SKIP_WITHOUT_TWO_USERS();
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

// ---- a shared folder: work files and documents swapped for links

// A root-only file somewhere else: what a swapped link would make us write.
struct Private {
    QString path;
    QByteArray bytes;
    struct stat st {};
    explicit Private(const QString& file, uid_t uid = 0, gid_t gid = 0, mode_t mode = 0600) : path(file)
    {
        bytes = "private bytes of the user";
        writeBytes(path, bytes);
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), uid, gid), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        st = statOf(path);
    }
    void expectUntouched() const
    {
        const struct stat now = statOf(path);
        EXPECT_TRUE(S_ISREG(now.st_mode));
        EXPECT_EQ(readBytes(path), bytes);
        EXPECT_EQ(now.st_mode & 07777, st.st_mode & 07777);
        EXPECT_EQ(now.st_uid, st.st_uid);
        EXPECT_EQ(now.st_gid, st.st_gid);
    }
};

// Puts a link to target where path was (the file itself moves aside).
void swapForLink(const QString& path, const QString& target)
{
    const QByteArray name = QFile::encodeName(path);
    ::rename(name.constData(), (name + ".moved").constData());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), name.constData()), 0);
}

// Root writes another user's document in that user's folder (which the user
// may change at any time): at every step of the write the work file is swapped
// for a link to a root-only file. No write, owner or mode reaches that file.
TEST(SharedFolder, AWorkFileSwappedForALinkAtAnyStepChangesNoOtherFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of two users need root";
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/shared-XXXXXX"));
    const QString shared = tmp.path() + QStringLiteral("/theirs");
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), diskfixtures::kOtherUid, diskfixtures::kOtherGid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    const Private secret(tmp.path() + QStringLiteral("/secret"));
    const QString doc = shared + QStringLiteral("/doc.jpg");
    ImageCore core;
    core.setBitmapHandle(markedImage(24, 16));
    const std::pair<const char*, std::function<void()>> writers[] = {
        {"bytes",
         [&] {
             filereplace::BesideFile out(doc);
             out.write("new document bytes");
             out.commit();
         }},
        {"image", [&] { core.SaveImageFile(shared + QStringLiteral("/doc.tif")); }},
        {"metadata",
         [&] {
             core.OpenImageFile(doc);
             core.setIptcText(120, QStringLiteral("new caption"));
             core.WriteMetadataToFile(doc);
         }},
    };
    for (const char* when : {"created", "written", "owned", "synced"}) {
        for (const auto& [name, writer] : writers) {
            SCOPED_TRACE(std::string(name) + ", swapped when " + when);
            photo(doc, diskfixtures::kOtherUid, diskfixtures::kOtherGid, 0644);
            writeTiff(shared + QStringLiteral("/doc.tif"), {greyPage(11, 5)});
            ::chown(QFile::encodeName(shared + QStringLiteral("/doc.tif")).constData(), diskfixtures::kOtherUid,
                    diskfixtures::kOtherGid);
            bool swapped = false;
            filereplace::setStepHookForTest([&](const char* step, const QString& work, const QByteArray&) {
                if (std::strcmp(step, when) == 0 && work.startsWith(shared) && !swapped) {
                    swapped = true;
                    swapForLink(work, secret.path);
                }
            });
            try {
                writer();
            } catch (const RuntimeError&) {
                // Refusing is right too; what matters is the other file.
            }
            filereplace::setStepHookForTest({});
            EXPECT_TRUE(swapped);
            secret.expectUntouched();
            for (const QString& f : QDir(shared).entryList(QDir::Files | QDir::Hidden | QDir::System))
                ::unlink(QFile::encodeName(shared + QLatin1Char('/') + f).constData());
        }
    }
}

// The other user's half: writes root's document in place (it cannot keep root
// as the owner), and root's folder lets the document be swapped for a link to
// this user's private file between the write and the commit.
TEST(SharedFolder, DISABLED_WriteInPlaceThroughASwappedDocument)
{
    const QString root = qEnvironmentVariable("REPLACE_TEST_DIR");
    ASSERT_FALSE(root.isEmpty());
    ASSERT_NE(::geteuid(), 0u);
    const Private mine(root + QStringLiteral("/mine/private"), ::geteuid(), ::getegid());
    const QString doc = root + QStringLiteral("/shared/doc.txt");
    struct Case {
        const char* name;
        bool viaHook;
    } cases[] = {{"swapped before the commit", false}, {"swapped as the in-place write starts", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filereplace::BesideFile out(doc);
        out.write("the new content, longer than the old one");
        if (c.viaHook) {
            filereplace::setStepHookForTest([&](const char* step, const QString&, const QByteArray&) {
                if (std::strcmp(step, "in place") == 0)
                    swapForLink(doc, mine.path);
            });
        } else {
            swapForLink(doc, mine.path);
        }
        EXPECT_TRUE(raisedText([&] { out.commit(); }).endsWith(QLatin1String("while it was written.")));
        filereplace::setStepHookForTest({});
        mine.expectUntouched();
        ::unlink(QFile::encodeName(doc).constData());
        ASSERT_EQ(
            ::rename(QFile::encodeName(doc + QStringLiteral(".moved")).constData(), QFile::encodeName(doc).constData()),
            0);
    }
}

TEST(SharedFolder, AnInPlaceWriteThroughASwappedDocumentLeavesThePrivateFileAlone)
{
    SKIP_WITHOUT_TWO_USERS();
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/inplace-XXXXXX"));
    const QString root = tmp.path();
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
    QDir().mkpath(root + QStringLiteral("/mine"));
    QDir().mkpath(root + QStringLiteral("/shared"));
    ASSERT_EQ(::chown(QFile::encodeName(root + QStringLiteral("/mine")).constData(), diskfixtures::kOtherUid,
                      diskfixtures::kOtherGid),
              0);
    // Root's folder that everyone may write, root's document that everyone may write.
    ASSERT_EQ(::chmod(QFile::encodeName(root + QStringLiteral("/shared")).constData(), 0777), 0);
    writeBytes(root + QStringLiteral("/shared/doc.txt"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(root + QStringLiteral("/shared/doc.txt")).constData(), 0666), 0);
    QString output;
    const int rc =
        diskfixtures::runTestAsOtherUser(QStringLiteral("SharedFolder.DISABLED_WriteInPlaceThroughASwappedDocument"),
                                         {QStringLiteral("REPLACE_TEST_DIR=") + root}, &output);
    EXPECT_EQ(rc, 0) << output.toStdString();
    EXPECT_EQ(readBytes(root + QStringLiteral("/shared/doc.txt")), QByteArray("old"));
}

// ---- hard links another user made in a shared folder

// Another user's private file, hard-linked at a name this user writes in a
// folder others may write (the system lets anyone make such a link where
// fs.protected_hardlinks is 0; root may wherever, so root plants them here,
// before the write or as it starts). The write replaces the name or is
// refused: the private file keeps its bytes, mode and inode. Nothing here
// reads the sysctl, so both of its values take this one path.
TEST(SharedFolder, AHardLinkToAnotherUsersFileIsNeverWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of two users need root";
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/hardlinks-XXXXXX"));
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const QString home = tmp.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkdir(home));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), diskfixtures::kOtherUid, diskfixtures::kOtherGid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0700), 0);
    const Private notes(home + QStringLiteral("/notes.txt"), diskfixtures::kOtherUid, diskfixtures::kOtherGid);
    const QString privatePhoto = home + QStringLiteral("/photo.jpg");
    photo(privatePhoto, diskfixtures::kOtherUid, diskfixtures::kOtherGid, 0600);
    const QByteArray photoBytes = readBytes(privatePhoto);
    const ino_t photoInode = statOf(privatePhoto).st_ino;
    ImageCore core;
    core.setBitmapHandle(markedImage(21, 8));
    struct Writer {
        const char* name;
        const char* file;
        QString linkedTo;
        std::function<void(const QString&)> write;
    } writers[] = {
        {"save as", "page.tif", notes.path, [&](const QString& t) { core.SaveImageFile(t); }},
        {"metadata write-back", "photo.jpg", privatePhoto,
         [&](const QString& t) {
             core.OpenImageFile(t);
             core.setIptcText(120, QStringLiteral("the other user's caption"));
             core.WriteMetadataToFile(t);
         }},
    };
    struct Folder {
        const char* name;
        mode_t mode;
    } folders[] = {{"sticky, anyone may write", 01777}, {"set-group-ID, the group may write", 02775}};
    for (const Folder& f : folders) {
        for (const Writer& w : writers) {
            for (const bool asItStarts : {false, true}) {
                SCOPED_TRACE(std::string(f.name) + ", " + w.name + (asItStarts ? ", linked as it starts" : ""));
                const QString shared = tmp.path() + QStringLiteral("/shared");
                QDir(shared).removeRecursively();
                ASSERT_TRUE(QDir().mkdir(shared));
                ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 4321, 4242), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), f.mode), 0);
                const QString target = shared + QLatin1Char('/') + QLatin1String(w.file);
                const auto plant = [&] {
                    ::unlink(QFile::encodeName(target).constData());
                    ASSERT_EQ(::link(QFile::encodeName(w.linkedTo).constData(), QFile::encodeName(target).constData()),
                              0);
                };
                if (asItStarts) {
                    // A file of the user's own at the name first; the link takes its place once it was checked.
                    photo(target, 0, 0, 0644);
                    filereplace::setStepHookForTest([&](const char* step, const QString&, const QByteArray&) {
                        if (std::strcmp(step, "created") == 0)
                            plant();
                    });
                } else {
                    plant();
                }
                try {
                    w.write(target);
                } catch (const RuntimeError&) {
                    // Refusing is right too; what matters is the other file.
                }
                filereplace::setStepHookForTest({});
                notes.expectUntouched();
                EXPECT_EQ(readBytes(privatePhoto), photoBytes);
                EXPECT_EQ(statOf(privatePhoto).st_ino, photoInode);
                EXPECT_EQ(statOf(privatePhoto).st_mode & 07777, mode_t(0600));
            }
        }
    }
}

// ---- links another user planted in a shared folder

// The user's half: in a sticky folder anyone may write (a third user's), the
// other user planted links to this user's private notes. No write goes
// through them; this user's own link to their own file still works.
TEST(SharedFolder, DISABLED_WritesBesidePlantedLinks)
{
    const QString root = qEnvironmentVariable("REPLACE_TEST_DIR");
    ASSERT_FALSE(root.isEmpty());
    ASSERT_NE(::geteuid(), 0u);
    const QString shared = root + QStringLiteral("/shared");
    const QString notes = root + QStringLiteral("/home/notes.txt");
    ImageCore core;
    core.setBitmapHandle(markedImage(17, 6));
    // Refused by name: the planted link itself, or the one an own link leads to.
    struct Refused {
        const char* name;
        const char* target;
        std::function<void(const QString&)> write;
        const char* link;
    } refused[] = {
        {"save as", "page1.tif", [&](const QString& t) { core.SaveImageFile(t); }, "page1.tif"},
        {"insert", "page2.tif", [&](const QString& t) { core.InsertIntoTiffFile(t, QString(), 1); }, "page2.tif"},
        {"own link to a planted one", "mine.tif", [&](const QString& t) { core.SaveImageFile(t); }, "page3.tif"},
        {"bytes", "page3.tif",
         [&](const QString& t) {
             filereplace::BesideFile out(t);
             out.write("bytes");
             out.commit();
         },
         "page3.tif"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        const QString text = raisedText([&] { c.write(shared + QLatin1Char('/') + QLatin1String(c.target)); });
        EXPECT_TRUE(text.endsWith(shared + QLatin1Char('/') + QLatin1String(c.link) +
                                  QStringLiteral(" is a link another user made in a folder others may write: it is "
                                                 "not followed.")))
            << text.toStdString();
    }
    // Without the sticky bit anyone could have moved the link in: even the folder owner's is refused.
    const QString open = root + QStringLiteral("/open/page.tif");
    const QString text = raisedText([&] { core.SaveImageFile(open); });
    EXPECT_TRUE(text.endsWith(open + QStringLiteral(" is a link another user made in a folder others may write: it "
                                                    "is not followed.")))
        << text.toStdString();
    // Own link, own file: replaced through the link; so is the file a link of the sticky folder's owner names.
    EXPECT_NO_THROW(core.SaveImageFile(shared + QStringLiteral("/own.tif")));
    EXPECT_NO_THROW(core.SaveImageFile(shared + QStringLiteral("/owners.tif")));
    // A new file only: a name taken while it is written is not replaced, even by a link of ours.
    {
        filereplace::NewFilesOnly fresh;
        const QString fresh1 = shared + QStringLiteral("/fresh.tif");
        filereplace::setStepHookForTest([&](const char* step, const QString&, const QByteArray&) {
            if (std::strcmp(step, "synced") == 0)
                ASSERT_EQ(::symlink(QFile::encodeName(notes).constData(), QFile::encodeName(fresh1).constData()), 0);
        });
        const QString text = raisedText([&] { core.SaveImageFile(fresh1); });
        filereplace::setStepHookForTest({});
        EXPECT_TRUE(text.endsWith(QLatin1String("Another file took its name while it was written.")))
            << text.toStdString();
        EXPECT_TRUE(QFileInfo(fresh1).isSymLink());
        ::unlink(QFile::encodeName(fresh1).constData());
        // A name taken before: NameTaken, nothing written.
        EXPECT_THROW(core.SaveImageFile(shared + QStringLiteral("/page1.tif")), filereplace::NameTaken);
    }
}

TEST(SharedFolder, LinksPlantedByAnotherUserAreNotWrittenThrough)
{
    SKIP_WITHOUT_TWO_USERS();
    const uid_t user = diskfixtures::kOtherUid;
    const gid_t group = diskfixtures::kOtherGid;
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/planted-links-XXXXXX"));
    const QString root = tmp.path();
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
    const QString home = root + QStringLiteral("/home"), shared = root + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkdir(home));
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), user, group), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0700), 0);
    // A third user's sticky folder that everyone may write, as /tmp is root's.
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 4321, 4321), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const Private notes(home + QStringLiteral("/notes.txt"), user, group, 0600);
    // The user's own document and their own link to it in the shared folder.
    const QString own = home + QStringLiteral("/own.tif");
    writeTiff(own, {greyPage(11, 5)});
    ASSERT_EQ(::chown(QFile::encodeName(own).constData(), user, group), 0);
    auto link = [&](const QString& target, const char* name, uid_t owner) {
        const QByteArray at = QFile::encodeName(shared + QLatin1Char('/') + QLatin1String(name));
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), at.constData()), 0);
        ASSERT_EQ(::lchown(at.constData(), owner, owner), 0);
    };
    // Root plays the other user here: its links are neither the user's nor the folder owner's.
    for (const char* name : {"page1.tif", "page2.tif", "page3.tif"})
        link(notes.path, name, 0);
    link(shared + QStringLiteral("/page3.tif"), "mine.tif", user);
    link(own, "own.tif", user);
    // The sticky folder's owner may point a link at a file the user may write, as root may in /tmp.
    const QString owners = home + QStringLiteral("/owners.tif");
    writeTiff(owners, {greyPage(11, 5)});
    ASSERT_EQ(::chown(QFile::encodeName(owners).constData(), user, group), 0);
    link(owners, "owners.tif", 4321);
    // A folder anyone may write, without the sticky bit: its owner's link to the notes.
    const QString open = root + QStringLiteral("/open");
    ASSERT_TRUE(QDir().mkdir(open));
    ASSERT_EQ(::chown(QFile::encodeName(open).constData(), 4321, 4321), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(notes.path).constData(),
                        QFile::encodeName(open + QStringLiteral("/page.tif")).constData()),
              0);
    ASSERT_EQ(::lchown(QFile::encodeName(open + QStringLiteral("/page.tif")).constData(), 4321, 4321), 0);

    QString output;
    const int rc = diskfixtures::runTestAsOtherUser(QStringLiteral("SharedFolder.DISABLED_WritesBesidePlantedLinks"),
                                                    {QStringLiteral("REPLACE_TEST_DIR=") + root}, &output);
    EXPECT_EQ(rc, 0) << output.toStdString();
    notes.expectUntouched();
    EXPECT_EQ(tiffWidth(own), 17u);
    EXPECT_EQ(tiffWidth(owners), 17u);
    EXPECT_TRUE(QFileInfo(open + QStringLiteral("/page.tif")).isSymLink());
    EXPECT_TRUE(strays(open, {QStringLiteral("page.tif")}).isEmpty());
    for (const char* name : {"page1.tif", "page2.tif", "page3.tif", "mine.tif", "own.tif", "owners.tif"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(QFileInfo(shared + QLatin1Char('/') + QLatin1String(name)).isSymLink());
    }
    EXPECT_TRUE(strays(shared, {QStringLiteral("page1.tif"), QStringLiteral("page2.tif"), QStringLiteral("page3.tif"),
                                QStringLiteral("mine.tif"), QStringLiteral("own.tif"), QStringLiteral("owners.tif")})
                    .isEmpty());
    EXPECT_TRUE(
        strays(home, {QStringLiteral("notes.txt"), QStringLiteral("own.tif"), QStringLiteral("owners.tif")}).isEmpty());
}

// ---- a document read again after it was checked

// Root edits another user's document in that user's folder (which the user
// may change at any time); between the check and the read the document is
// swapped for a link to a root-only file. Nothing is read from that file or
// written anywhere: the edit is refused as "replaced by another file".
TEST(SharedFolder, ADocumentSwappedBetweenCheckAndReadIsNeitherReadNorWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of two users need root";
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/swapped-XXXXXX"));
    const QString shared = tmp.path() + QStringLiteral("/theirs");
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), diskfixtures::kOtherUid, diskfixtures::kOtherGid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    const Private secret(tmp.path() + QStringLiteral("/secret"));
    const QString jpg = shared + QStringLiteral("/photo.jpg"), tif = shared + QStringLiteral("/doc.tif");
    const QString pdf = shared + QStringLiteral("/doc.pdf"), made = shared + QStringLiteral("/new.tif");
    ImageCore core;
    auto theirs = [](const QString& file) {
        ::chown(QFile::encodeName(file).constData(), diskfixtures::kOtherUid, diskfixtures::kOtherGid);
    };
    struct Case {
        const char* name;
        QString doc;
        bool beside; // the read is of a source another file is made from
        std::function<void()> write;
    } cases[] = {
        {"EXIF written back into a JPEG", jpg, false,
         [&] {
             core.OpenImageFile(jpg);
             core.SetExifTag(QStringLiteral("Artist"), QStringLiteral("someone"));
             core.WriteMetadataToFile(jpg);
         }},
        {"metadata of a multipage TIFF", tif, false,
         [&] {
             core.OpenImageFile(tif);
             core.setIptcText(120, QStringLiteral("new caption"));
             core.SaveImageFile(tif);
         }},
        {"append to a TIFF", tif, false, [&] { core.InsertIntoTiffFile(tif, QString(), 0); }},
        {"append to a PDF", pdf, false, [&] { core.InsertIntoPdfFile(pdf, QString(), 0); }},
        {"append into a new file", tif, true, [&] { core.InsertIntoTiffFile(tif, made, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        photo(jpg, diskfixtures::kOtherUid, diskfixtures::kOtherGid, 0644);
        writeTiff(tif, {greyPage(11, 5), greyPage(12, 5)});
        theirs(tif);
        {
            ImageCore maker;
            maker.setBitmapHandle(markedImage(13, 7));
            maker.SaveImageFile(pdf);
        }
        theirs(pdf);
        core.setBitmapHandle(markedImage(24, 16));
        bool swapped = false;
        filereplace::setStepHookForTest([&](const char* step, const QString& work, const QByteArray& target) {
            if (std::strcmp(step, "read") == 0 && work.isEmpty() == c.beside && target == QFile::encodeName(c.doc) &&
                !swapped) {
                swapped = true;
                swapForLink(c.doc, secret.path);
            }
        });
        const QString text = raisedText(c.write);
        filereplace::setStepHookForTest({});
        EXPECT_TRUE(swapped);
        EXPECT_TRUE(text.endsWith(QLatin1String("It was replaced by another file."))) << text.toStdString();
        secret.expectUntouched();
        // The link is left as it was put: nothing was renamed over it, nothing new made.
        EXPECT_TRUE(QFileInfo(c.doc).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(made));
        const QString moved = QFileInfo(c.doc).fileName() + QStringLiteral(".moved");
        EXPECT_TRUE(
            strays(shared, {QStringLiteral("photo.jpg"), QStringLiteral("doc.tif"), QStringLiteral("doc.pdf"), moved})
                .isEmpty());
        for (const QString& f : QDir(shared).entryList(QDir::Files | QDir::Hidden | QDir::System))
            ::unlink(QFile::encodeName(shared + QLatin1Char('/') + f).constData());
        for (const QString& f : {jpg, tif, pdf})
            ::unlink(QFile::encodeName(f).constData());
    }
}

// ---- set-ID bits

// The other user's half: captions of files whose set-group-ID bit must stay.
TEST(SetIdBits, DISABLED_EditCaptions)
{
    const QString root = qEnvironmentVariable("REPLACE_TEST_DIR");
    ASSERT_FALSE(root.isEmpty());
    for (const char* name : {"/own-group.jpg", "/linked.jpg", "/other-group.jpg"}) {
        ImageCore core;
        core.OpenImageFile(root + QString::fromLatin1(name));
        core.setIptcText(120, QStringLiteral("new caption"));
        try {
            core.WriteMetadataToFile(root + QString::fromLatin1(name));
        } catch (const RuntimeError&) {
            // Refused when the bit cannot be kept; the test checks the file.
        }
    }
}

TEST(SetIdBits, AMetadataWriteKeepsSetGroupIdAndStickyBits)
{
    SKIP_WITHOUT_TWO_USERS();
    const uid_t user = diskfixtures::kOtherUid;
    const gid_t group = diskfixtures::kOtherGid;
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/setgid-XXXXXX"));
    const QString root = tmp.path();
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(root).constData(), user, group), 0);
    struct Case {
        const char* name;
        gid_t gid;
        mode_t mode;
        bool changes; // false: the bit cannot be kept, so the file stays as it was
    } cases[] = {
        {"/own-group.jpg", group, 02664, true},
        {"/linked.jpg", group, 03664, true},
        // A group the user is not in: any write of theirs would clear the bit.
        {"/other-group.jpg", 0, 02664, false},
    };
    for (const Case& c : cases)
        photo(root + QString::fromLatin1(c.name), user, c.gid, c.mode);
    ASSERT_EQ(::link(QFile::encodeName(root + QStringLiteral("/linked.jpg")).constData(),
                     QFile::encodeName(root + QStringLiteral("/second-name.jpg")).constData()),
              0);
    QString output;
    ASSERT_EQ(diskfixtures::runTestAsOtherUser(QStringLiteral("SetIdBits.DISABLED_EditCaptions"),
                                               {QStringLiteral("REPLACE_TEST_DIR=") + root}, &output),
              0)
        << output.toStdString();
    // Root's own writes keep them too.
    ImageCore core;
    core.OpenImageFile(root + QStringLiteral("/other-group.jpg"));
    core.setIptcText(120, QStringLiteral("root's caption"));
    core.WriteMetadataToFile(root + QStringLiteral("/other-group.jpg"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const struct stat st = statOf(root + QString::fromLatin1(c.name));
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_uid, user);
        EXPECT_EQ(st.st_gid, c.gid);
        if (c.changes) {
            EXPECT_EQ(iptcCaption(root + QString::fromLatin1(c.name)), "new caption");
        }
    }
    EXPECT_EQ(iptcCaption(root + QStringLiteral("/other-group.jpg")), "root's caption");
}

// ---- work files

// A journal's restore line as an in-place write leaves it: the backup, the
// target, and the target's device, inode and owner.
QByteArray restoreLine(const QString& backup, const QByteArray& target)
{
    struct stat st {};
    EXPECT_EQ(::lstat(target.constData(), &st), 0);
    return "R " + QFile::encodeName(backup).toPercentEncoding() + ' ' + target.toPercentEncoding() + ' ' +
           QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) + ' ' +
           QByteArray::number(quint64(st.st_uid)) + '\n';
}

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
    writeBytes(work + QStringLiteral("/.session.999999.lock"), "W " + field(beside) + "\nW " + field(backup) + '\n' +
                                                                   restoreLine(backup, QFile::encodeName(photoFile)) +
                                                                   "W " + field(latinBackup) + '\n' +
                                                                   restoreLine(latinBackup, latinPhoto));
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

// Names are read by hand: a near miss of a work file's or a journal's name is
// someone else's file and stays; the files of a run that ended go.
TEST(WorkSession, OnlyTheNamesOfWorkFilesAndJournalsOfEndedRunsAreSwept)
{
    QTemporaryDir tmp;
    const QString work = tmp.path() + QStringLiteral("/work");
    QDir().mkpath(work);
    const QStringList swept = {QStringLiteral("a.999999-abcDEF.part"), QStringLiteral("x.y.999999-Ab3dE9.part"),
                               QStringLiteral(".999999-qwerty.jpg"), QStringLiteral(".session.999999.lock.new")};
    const QStringList kept = {QStringLiteral("a999999-abcDEF.part"), QStringLiteral("a.999999-abcDE.part"),
                              QStringLiteral("a.999999-abcDEFG.part"), QStringLiteral("a.999999-abc_EF.part"),
                              QStringLiteral("a.999999-abcDEF.png"), QStringLiteral("a.999999-abcDEF.part.bak"),
                              QStringLiteral("a.99x99-abcDEF.part"), QStringLiteral("a.-abcDEF.part"),
                              QStringLiteral("a.999999-abcd") + QChar(0xe9) + QStringLiteral("1.part"),
                              QStringLiteral(".session.12x.lock"), QStringLiteral(".session..lock"),
                              QStringLiteral("x.session.999999.lock"), QStringLiteral(".session.999999.lock.old"),
                              // A journal set aside keeps its run's files for the user.
                              QStringLiteral(".session.888888.set-aside"), QStringLiteral("b.888888-abcdef.part")};
    for (const QString& name : swept + kept)
        writeBytes(work + QLatin1Char('/') + name, "x");

    filereplace::startWorkSession(work);
    const QString mine = QStringLiteral(".session.%1.lock").arg(::getpid());
    QStringList left = QDir(work).entryList(QDir::Files | QDir::Hidden);
    left.removeOne(mine);
    QStringList expected = kept;
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
    filereplace::endWorkSession();

    const struct {
        const char* name;
        bool work;
    } names[] = {{".doc.tif.123-abcDEF.part", true}, {"p.1-000000.part", true}, {"p.1-000000.jpg", false},
                 {"p1-000000.part", false},          {"p.1-00000.part", false}, {"p.-000000.part", false},
                 {"p.1-000000.part\n", false},       {".1-000000.part ", false}};
    for (const auto& n : names)
        EXPECT_EQ(filereplace::isWorkFileName(QString::fromUtf8(n.name)), n.work) << n.name;
}

// A journal another user could plant: its restore line names a file of theirs
// (or one no session of ours made) and a file of the user's. Nothing of the
// user's changes, and a work-file name the line lists stays.
TEST(WorkSession, APlantedJournalRewritesNoFileOfTheUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of two users need root";
    const uid_t other = diskfixtures::kOtherUid;
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/planted-XXXXXX"));
    const QString docs = tmp.path() + QStringLiteral("/docs"), elsewhere = tmp.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(docs);
    QDir().mkpath(elsewhere);
    const QString mine = docs + QStringLiteral("/mine.txt");
    const QString listed = docs + QStringLiteral("/.keep.txt.999999-abcDEF.part");
    const QString theirs = elsewhere + QStringLiteral("/theirs.txt");
    writeBytes(theirs, "planted bytes");
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), other, other), 0);
    struct Case {
        const char* name;
        uid_t folderOwner;
        mode_t folderMode;
        uid_t backupOwner;
        const char* backupName;
        bool backupIsLink;
        bool backupElsewhere;
        bool journalOurs;
    } cases[] = {
        {"a work folder another user owns", other, 0755, other, "mine.txt.999999-xyzXYZ.part", false, false, false},
        {"a work folder anyone may write", 0, 0777, other, "mine.txt.999999-xyzXYZ.part", false, false, false},
        {"a backup of another user", 0, 0700, other, "mine.txt.999999-xyzXYZ.part", false, false, true},
        {"a backup that is a link", 0, 0700, 0, "mine.txt.999999-xyzXYZ.part", true, false, true},
        {"a backup of another session", 0, 0700, 0, "mine.txt.888888-xyzXYZ.part", false, false, true},
        {"a backup outside the work folder", 0, 0700, 0, "mine.txt.999999-xyzXYZ.part", false, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString work = tmp.path() + QStringLiteral("/work%1").arg(++n);
        ASSERT_TRUE(QDir().mkdir(work));
        writeBytes(mine, "the user's own bytes");
        writeBytes(listed, "a file of the user's");
        const QString backup = (c.backupElsewhere ? elsewhere : work) + QLatin1Char('/') + QLatin1String(c.backupName);
        if (c.backupIsLink)
            ASSERT_EQ(::symlink(QFile::encodeName(theirs).constData(), QFile::encodeName(backup).constData()), 0);
        else
            writeBytes(backup, "planted bytes");
        ::lchown(QFile::encodeName(backup).constData(), c.backupOwner, c.backupOwner);
        const QString journal = work + QStringLiteral("/.session.999999.lock");
        auto field = [](const QString& p) { return QFile::encodeName(p).toPercentEncoding(); };
        writeBytes(journal, "R " + field(backup) + ' ' + field(mine) + "\nW " + field(listed) + '\n');
        ASSERT_EQ(::chown(QFile::encodeName(journal).constData(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chown(QFile::encodeName(work).constData(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(work).constData(), c.folderMode), 0);

        filereplace::startWorkSession(work);
        filereplace::endWorkSession();
        EXPECT_EQ(readBytes(mine), QByteArray("the user's own bytes"));
        EXPECT_EQ(readBytes(theirs), QByteArray("planted bytes"));
        if (!c.journalOurs) {
            EXPECT_TRUE(QFileInfo::exists(listed)) << "a planted line deleted a file of the user's";
            EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/.session.%1.lock").arg(::getpid())))
                << "a journal kept where others may write";
        }
        ::unlink(QFile::encodeName(backup).constData());
    }
}

// An in-place write into another user's document in a shared folder was cut
// short; before the next start that user changed what the recorded path
// reaches. The backup goes back only into the very file the line recorded;
// anything else is set aside with the backup kept, and the user's own
// private document (same name, reached through a planted link) is untouched.
TEST(WorkSession, AReplayWritesBackOnlyIntoTheFileItsLineRecorded)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of two users need root";
    const uid_t other = diskfixtures::kOtherUid;
    const gid_t otherGroup = diskfixtures::kOtherGid;
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/replay-XXXXXX"));
    const QString home = tmp.path() + QStringLiteral("/home/docs");
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0700), 0);
    const Private mine(home + QStringLiteral("/doc.pdf"));
    auto enc = [](const QString& p) { return QFile::encodeName(p); };
    enum class Change { None, FolderLinked, FileLinked, FileReplaced, LineOfAnOlderVersion };
    struct Case {
        const char* name;
        Change change;
        bool restored;
    } cases[] = {
        {"nothing changed", Change::None, true},
        {"its folder swapped for a link to the user's folder", Change::FolderLinked, false},
        {"the document swapped for a link to the user's file", Change::FileLinked, false},
        {"the document replaced by another file", Change::FileReplaced, false},
        {"a line without device and inode", Change::LineOfAnOlderVersion, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shared = tmp.path() + QStringLiteral("/shared%1").arg(++n);
        ASSERT_TRUE(QDir().mkdir(shared));
        ASSERT_EQ(::chmod(enc(shared).constData(), 01777), 0);
        const QString sub = shared + QStringLiteral("/sub"), doc = sub + QStringLiteral("/doc.pdf");
        ASSERT_TRUE(QDir().mkdir(sub));
        ASSERT_EQ(::chown(enc(sub).constData(), other, otherGroup), 0);
        writeBytes(doc, "half of the new PDF");
        ASSERT_EQ(::chown(enc(doc).constData(), other, otherGroup), 0);
        ASSERT_EQ(::chmod(enc(doc).constData(), 0666), 0);
        const QString work = tmp.path() + QStringLiteral("/work%1").arg(n);
        ASSERT_TRUE(QDir().mkdir(work));
        ASSERT_EQ(::chmod(enc(work).constData(), 0700), 0);
        const QString backup = work + QStringLiteral("/doc.pdf.999999-abcDEF.part");
        writeBytes(backup, "the whole old PDF");
        const QByteArray line = c.change == Change::LineOfAnOlderVersion
                                    ? "R " + enc(backup).toPercentEncoding() + ' ' + enc(doc).toPercentEncoding() + '\n'
                                    : restoreLine(backup, enc(doc));
        writeBytes(work + QStringLiteral("/.session.999999.lock"),
                   "W " + enc(backup).toPercentEncoding() + '\n' + line);
        // What the other user does before the next start.
        if (c.change == Change::FolderLinked) {
            ASSERT_EQ(::rename(enc(sub).constData(), enc(sub + QStringLiteral(".old")).constData()), 0);
            ASSERT_EQ(::symlink(enc(home).constData(), enc(sub).constData()), 0);
        } else if (c.change == Change::FileLinked) {
            swapForLink(doc, mine.path);
        } else if (c.change == Change::FileReplaced) {
            ASSERT_EQ(::rename(enc(doc).constData(), enc(doc + QStringLiteral(".old")).constData()), 0);
            writeBytes(doc, "another file of theirs");
            ASSERT_EQ(::chown(enc(doc).constData(), other, otherGroup), 0);
            ASSERT_EQ(::chmod(enc(doc).constData(), 0666), 0);
        }

        filereplace::startWorkSession(work);
        filereplace::endWorkSession();
        mine.expectUntouched();
        if (c.restored) {
            EXPECT_EQ(readBytes(doc), QByteArray("the whole old PDF"));
            EXPECT_FALSE(QFileInfo::exists(backup));
        } else {
            EXPECT_EQ(readBytes(backup + QStringLiteral(".set-aside")), QByteArray("the whole old PDF"))
                << "the old content is kept";
        }
        if (c.change == Change::FileReplaced) {
            EXPECT_EQ(readBytes(doc), QByteArray("another file of theirs"));
        }
        if (c.change == Change::LineOfAnOlderVersion) {
            EXPECT_EQ(readBytes(doc), QByteArray("half of the new PDF"));
        }
        if (c.change != Change::FolderLinked && c.change != Change::FileLinked) {
            const struct stat st = statOf(doc);
            EXPECT_EQ(st.st_uid, other);
            EXPECT_EQ(st.st_mode & 07777, mode_t(0666));
        }
    }
}

// A journal far bigger than a session ever writes is not read: it is kept
// under another name with the work files it lists, and the start goes on.
TEST(WorkSession, AJournalTooBigForAnySessionIsSetAsideUnread)
{
    QTemporaryDir tmp;
    const QString work = tmp.path() + QStringLiteral("/work"), docs = tmp.path() + QStringLiteral("/docs");
    QDir().mkpath(work);
    QDir().mkpath(docs);
    const QString backup = work + QStringLiteral("/photo.jpg.999999-xyzXYZ.part");
    const QString photoFile = docs + QStringLiteral("/photo.jpg");
    writeBytes(backup, "the old photo");
    writeBytes(photoFile, "the new ph");
    const QString journal = work + QStringLiteral("/.session.999999.lock");
    writeBytes(journal, restoreLine(backup, QFile::encodeName(photoFile)));
    // Sparse: its size is what counts, not what it holds.
    ASSERT_EQ(::truncate(QFile::encodeName(journal).constData(), off_t(65) << 20), 0);

    for (int start = 0; start < 2; ++start) {
        filereplace::startWorkSession(work);
        filereplace::endWorkSession();
        EXPECT_EQ(readBytes(photoFile), QByteArray("the new ph"));
        EXPECT_EQ(readBytes(backup), QByteArray("the old photo"));
        EXPECT_FALSE(QFileInfo::exists(journal));
        EXPECT_EQ(QFileInfo(work + QStringLiteral("/.session.999999.set-aside")).size(), qint64(65) << 20);
    }
}

// A session that makes and removes many work files keeps its journal small,
// and the journal still lists the work file that is left: the end removes it.
TEST(WorkSession, ALongSessionKeepsItsJournalSmallAndComplete)
{
    QTemporaryDir tmp;
    const QString work = tmp.path() + QStringLiteral("/work"), docs = tmp.path() + QStringLiteral("/docs");
    QDir().mkpath(docs);
    filereplace::startWorkSession(work);
    const QString kept = filereplace::createWorkFile(docs, QStringLiteral(".kept.txt"));
    for (int i = 0; i < 20000; ++i)
        filereplace::removeWorkFile(filereplace::createWorkFile(docs, QStringLiteral(".churn.txt")));
    const QString journal = work + QStringLiteral("/.session.%1.lock").arg(::getpid());
    EXPECT_LT(QFileInfo(journal).size(), qint64(2) << 20);
    EXPECT_TRUE(readBytes(journal).contains(QFile::encodeName(QFileInfo(kept).fileName())));
    EXPECT_EQ(strays(work, {QStringLiteral(".session.%1.lock").arg(::getpid())}), QStringList());
    filereplace::endWorkSession();
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_TRUE(strays(work, {}).isEmpty());
}

} // namespace

// ---- a system without /proc

// The child's half, in a mount namespace of its own with an empty /proc, as
// in a chroot: a descriptor's name reaches no file. A TIFF still opens, takes
// a new caption, gets a page appended and goes into a PDF, which takes a page
// more; a work file swapped for a link to a private TIFF as it is made is
// never written through its name.
TEST(NoProc, DISABLED_TiffsWithoutProc)
{
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::mount("tmpfs", "/proc", "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    ASSERT_NE(::access("/proc/self/fd", F_OK), 0);
    QTemporaryDir tmp;
    const QString doc = tmp.path() + QStringLiteral("/doc.tif");
    const QString pdf = tmp.path() + QStringLiteral("/doc.pdf");
    const QString secret = tmp.path() + QStringLiteral("/secret.tif");
    writeTiff(secret, {greyPage(7, 3)});
    const QByteArray secretBytes = readBytes(secret);
    filereplace::hideProcForTest(true);
    struct Restore {
        ~Restore()
        {
            filereplace::hideProcForTest(false);
            filereplace::setStepHookForTest({});
        }
    } restore;
    ImageCore core;
    ImageCore pages;
    pages.setWorkFolder(tmp.path());
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"preview",
         [&] {
             core.OpenImageFile(doc);
             EXPECT_EQ(core.PixelWidth(), 11);
         }},
        {"caption",
         [&] {
             core.setIptcText(120, QStringLiteral("a caption without /proc"));
             core.WriteMetadataToFile(doc);
         }},
        {"append",
         [&] {
             core.setBitmapHandle(markedImage(17, 6));
             core.InsertIntoTiffFile(doc, QString(), 0);
         }},
        {"PDF",
         [&] {
             pages.OpenImageFile(doc);
             pages.AppendPdfPage(1);
             pages.WritePendingPdf(pdf);
         }},
        {"append to the PDF", [&] { core.InsertIntoPdfFile(pdf, QString(), 0); }},
    };
    for (const bool swap : {false, true}) {
        writeTiff(doc, {greyPage(11, 5)});
        ::unlink(QFile::encodeName(pdf).constData());
        // Every work file that appears is swapped for a link to the private file at once.
        int swapped = 0;
        filereplace::setStepHookForTest([&](const char* step, const QString& work, const QByteArray&) {
            if (swap && std::strcmp(step, "created") == 0 && work.startsWith(tmp.path())) {
                ++swapped;
                swapForLink(work, secret);
            }
        });
        for (const auto& [name, run] : steps) {
            SCOPED_TRACE(std::string(name) + (swap ? ", work files swapped" : ""));
            // A refused commit may leave the swapped link at the name: each step starts from the document.
            if (swap) {
                ::unlink(QFile::encodeName(doc).constData());
                writeTiff(doc, {greyPage(11, 5)});
            }
            const QString text = raisedText(run);
            if (!swap)
                EXPECT_EQ(text.toStdString(), "(nothing raised)");
        }
        EXPECT_EQ(readBytes(secret), secretBytes);
        EXPECT_TRUE(S_ISREG(statOf(secret).st_mode));
        if (swap) {
            EXPECT_GT(swapped, 0);
            continue;
        }
        EXPECT_EQ(iptcCaption(doc), "a caption without /proc");
        EXPECT_EQ(readers::tiffPageCount(doc), 2);
        EXPECT_EQ(readers::pdfPageCount(pdf), 2);
        EXPECT_EQ(readers::qpdfCheck(pdf), QString());
    }
}

TEST(NoProc, TiffsAreReadAndWrittenThroughTheirDescriptorsOnly)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a mount namespace without /proc needs root";
    QProcess child;
    // The leak check reads /proc at exit, which the child hides.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=NoProc.DISABLED_TiffsWithoutProc"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
}
