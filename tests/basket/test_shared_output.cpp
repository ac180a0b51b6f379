// Multipage output into a folder shared with other users: what another user
// does to the folder while the run goes on never reaches this user's other
// files, and the new document takes what the folder gives. Outputs are read
// back with libtiff and qpdf.
#include "../platform/test_image_fixtures.h"
#include "DiskFixtures.h"
#include "FakeUi.h"
#include "Readers.h"
#include "basket/MultiPageWriter.h"
#include "basket_fixtures.h"
#include "engine/AppPaths.h"
#include "engine/FileReplace.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fixtures;

namespace {

constexpr uid_t kOther = 65534; // nobody
constexpr gid_t kShareGroup = 4242;

QByteArray nativeOf(const QString& path) { return QFile::encodeName(path); }

struct stat lstatOf(const QString& path)
{
    struct stat st {};
    ::lstat(nativeOf(path).constData(), &st);
    return st;
}

// A file of the user's kept elsewhere, compared byte for byte and for mode afterwards.
struct Kept {
    QString path;
    QByteArray bytes;
    struct stat st {};
    explicit Kept(const QString& file) : path(file)
    {
        bytes = readBytes(path);
        st = lstatOf(path);
    }
    void expectUntouched() const
    {
        const struct stat now = lstatOf(path);
        EXPECT_TRUE(S_ISREG(now.st_mode)) << path.toStdString();
        EXPECT_EQ(readBytes(path), bytes) << path.toStdString();
        EXPECT_EQ(now.st_mode & 07777, st.st_mode & 07777) << path.toStdString();
        EXPECT_EQ(now.st_ino, st.st_ino) << path.toStdString();
    }
};

// Two small PNG pages outside the shared folder.
std::vector<BasketItem> pages()
{
    const QString folder = AppPath() + QStringLiteral("/shared-pages");
    QDir().mkpath(folder);
    std::vector<BasketItem> rows;
    for (int i = 0; i < 2; ++i) {
        BasketItem row;
        row.PageFile = folder + QStringLiteral("/p%1.png").arg(i);
        row.FileName = QStringLiteral("p%1").arg(i);
        if (!QFileInfo::exists(row.PageFile))
            saveQt(markedImage(30 + i, 12), row.PageFile, "png");
        rows.push_back(row);
    }
    return rows;
}

// A group-shared folder (set-group-ID, group-writable) holding a folder of
// another user; the user's own documents in a private folder elsewhere.
struct Share {
    QTemporaryDir tmp{QDir::tempPath() + QStringLiteral("/share-XXXXXX")};
    QString share, sub, docs;
    Share()
    {
        share = tmp.path() + QStringLiteral("/share");
        sub = share + QStringLiteral("/sub");
        docs = tmp.path() + QStringLiteral("/docs");
        EXPECT_TRUE(QDir().mkdir(share));
        EXPECT_TRUE(QDir().mkdir(sub));
        EXPECT_TRUE(QDir().mkdir(docs));
        EXPECT_EQ(::chmod(nativeOf(tmp.path()).constData(), 0755), 0);
        EXPECT_EQ(::chown(nativeOf(share).constData(), 0, kShareGroup), 0);
        EXPECT_EQ(::chmod(nativeOf(share).constData(), 02775), 0);
        EXPECT_EQ(::chown(nativeOf(sub).constData(), kOther, kShareGroup), 0);
        EXPECT_EQ(::chmod(nativeOf(sub).constData(), 02777), 0);
        EXPECT_EQ(::chmod(nativeOf(docs).constData(), 0700), 0);
    }
    // What the other user does: their folder moves away and a link of theirs
    // to the user's private folder takes its name.
    void swapSubForLinkToDocs() const
    {
        ASSERT_EQ(::rename(nativeOf(sub).constData(), nativeOf(sub + QStringLiteral(".moved")).constData()), 0);
        ASSERT_EQ(::symlink(nativeOf(docs).constData(), nativeOf(sub).constData()), 0);
        ASSERT_EQ(::lchown(nativeOf(sub).constData(), kOther, kShareGroup), 0);
    }
};

} // namespace

// The user writes share/sub/<name>; as soon as the first page is in the work
// file, the other user swaps sub for a link to the user's private folder,
// which holds a file of that very name. The write is refused or goes where
// it was meant to; the private file is never written, replaced or removed.
TEST(SharedOutput, AFolderSwappedForALinkMidRunLeavesTheUsersOtherFilesAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of two users need root";
    const std::vector<BasketItem> rows = pages();
    const std::vector<TaskRecord> tasks;
    struct Case {
        const char* name;
        const char* file;
        const char* victim; // the name the run would make or change in sub
        std::function<bool(const QString& path, QProgressBar* bar)> run;
    } cases[] = {
        {"new PDF", "out.pdf", "out.pdf",
         [&](const QString& p, QProgressBar* bar) {
             return fncWriteMultiPageFile(kMultiPagePdf, rows, tasks, p, bar, 0, -1, 0);
         }},
        {"new TIFF", "out.tif", "out.tif",
         [&](const QString& p, QProgressBar* bar) {
             return fncWriteMultiPageFile(kMultiPageTiff, rows, tasks, p, bar, 0, -1, 0);
         }},
        {"append to a PDF, new file", "doc.pdf", "doc_new.pdf",
         [&](const QString& p, QProgressBar* bar) {
             return fncAppendToMultiPageFile(rows, tasks, bar, p, 1, 1, 0, -1, 0);
         }},
        {"append to a TIFF, new file", "doc.tif", "doc_new.tif",
         [&](const QString& p, QProgressBar* bar) {
             return fncAppendToMultiPageFile(rows, tasks, bar, p, 1, 1, 0, -1, 0);
         }},
        {"append to a PDF in place", "doc.pdf", "doc.pdf",
         [&](const QString& p, QProgressBar* bar) {
             return fncAppendToMultiPageFile(rows, tasks, bar, p, 0, 1, 0, -1, 0);
         }},
        {"append to a TIFF in place", "doc.tif", "doc.tif",
         [&](const QString& p, QProgressBar* bar) {
             return fncAppendToMultiPageFile(rows, tasks, bar, p, 0, 1, 0, -1, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Share s;
        const QString target = s.sub + QLatin1Char('/') + QLatin1String(c.file);
        // The document appended to, and the user's private file of the name the run makes or changes.
        if (QLatin1String(c.file).startsWith(QLatin1String("doc")))
            writeDocument(target, {11});
        writeDocument(s.docs + QLatin1Char('/') + QLatin1String(c.victim), {13});
        ASSERT_EQ(::chmod(nativeOf(s.docs + QLatin1Char('/') + QLatin1String(c.victim)).constData(), 0600), 0);
        const Kept victim(s.docs + QLatin1Char('/') + QLatin1String(c.victim));
        QProgressBar bar;
        bool swapped = false;
        QObject::connect(&bar, &QProgressBar::valueChanged, [&](int value) {
            if (value == 1 && !swapped) {
                swapped = true;
                s.swapSubForLinkToDocs();
            }
        });
        fakeUi().clear();
        c.run(target, &bar);
        EXPECT_TRUE(swapped);
        victim.expectUntouched();
        EXPECT_EQ(QDir(s.docs).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{c.victim});
    }
}

// ---- rows this user cannot read

namespace {

const char* const kLeftOut = "These pages could not be read and were left out:";

} // namespace

// The user's half (run as another user): a basket of a good page, a page
// without read permission and a link to a folder. Both documents are written
// with the good page, the other two rows are named.
TEST(SharedOutput, DISABLED_UnreadableRowsAreLeftOutAndNamed)
{
    const QString root = qEnvironmentVariable("SHARED_TEST_DIR");
    ASSERT_FALSE(root.isEmpty());
    ASSERT_NE(::geteuid(), 0u);
    setAppPath(root + QStringLiteral("/app"));
    std::vector<BasketItem> rows(3);
    const char* names[] = {"good", "locked", "a folder"};
    const char* files[] = {"good.png", "locked.png", "folder.png"};
    for (int i = 0; i < 3; ++i) {
        rows[size_t(i)].PageFile = root + QStringLiteral("/pages/") + QLatin1String(files[i]);
        rows[size_t(i)].FileName = QLatin1String(names[i]);
    }
    for (const auto& [kind, file] : {std::pair{kMultiPagePdf, "out.pdf"}, std::pair{kMultiPageTiff, "out.tif"}}) {
        SCOPED_TRACE(file);
        fakeUi().clear();
        EXPECT_TRUE(fncWriteMultiPageFile(kind, rows, {}, root + QStringLiteral("/out/") + QLatin1String(file), nullptr,
                                          0, -1, 0));
        ASSERT_FALSE(fakeUi().messages.empty());
        EXPECT_EQ(fakeUi().messages.back().prompt, QLatin1String(kLeftOut) + QStringLiteral("\r\nlocked\r\na folder"));
    }
}

TEST(SharedOutput, RowsThisUserCannotReadAreLeftOutAndTheDocumentIsWritten)
{
    SKIP_WITHOUT_TWO_USERS();
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/unreadable-XXXXXX"));
    const QString root = tmp.path();
    for (const char* sub : {"pages", "pages/a-folder", "out", "app"})
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub)));
    saveQt(markedImage(23, 9), root + QStringLiteral("/pages/good.png"), "png");
    saveQt(markedImage(29, 9), root + QStringLiteral("/pages/locked.png"), "png");
    ASSERT_EQ(::symlink("a-folder", nativeOf(root + QStringLiteral("/pages/folder.png")).constData()), 0);
    for (const QString& f : {root, root + QStringLiteral("/pages"), root + QStringLiteral("/pages/good.png"),
                             root + QStringLiteral("/pages/locked.png"), root + QStringLiteral("/pages/a-folder"),
                             root + QStringLiteral("/out"), root + QStringLiteral("/app")})
        ASSERT_EQ(::chown(nativeOf(f).constData(), diskfixtures::kOtherUid, diskfixtures::kOtherGid), 0);
    ASSERT_EQ(::chmod(nativeOf(root).constData(), 0755), 0);
    ASSERT_EQ(::chmod(nativeOf(root + QStringLiteral("/pages/locked.png")).constData(), 0), 0);
    QString output;
    const int rc =
        diskfixtures::runTestAsOtherUser(QStringLiteral("SharedOutput.DISABLED_UnreadableRowsAreLeftOutAndNamed"),
                                         {QStringLiteral("SHARED_TEST_DIR=") + root}, &output);
    EXPECT_EQ(rc, 0) << output.toStdString();
    EXPECT_EQ(readers::pdfPageCount(root + QStringLiteral("/out/out.pdf")), 1);
    EXPECT_EQ(readers::qpdfCheck(root + QStringLiteral("/out/out.pdf")), QString());
    EXPECT_EQ(readers::tiffPageCount(root + QStringLiteral("/out/out.tif")), 1);
    EXPECT_EQ(readers::tiffSize(root + QStringLiteral("/out/out.tif")).width(), 23);
}

// ---- the group a set-group-ID folder gives

// The user's half (run as another user, not in the folder's group): a new
// multipage TIFF and PDF in the group-shared folder.
TEST(SharedOutput, DISABLED_NewDocumentsInAGroupFolder)
{
    const QString root = qEnvironmentVariable("SHARED_TEST_DIR");
    ASSERT_FALSE(root.isEmpty());
    ASSERT_NE(::geteuid(), 0u);
    setAppPath(root + QStringLiteral("/app"));
    BasketItem row;
    row.PageFile = root + QStringLiteral("/page.png");
    row.FileName = QStringLiteral("page");
    const std::vector<BasketItem> rows{row};
    EXPECT_TRUE(
        fncWriteMultiPageFile(kMultiPageTiff, rows, {}, root + QStringLiteral("/group/new.tif"), nullptr, 0, -1, 0));
    EXPECT_TRUE(
        fncWriteMultiPageFile(kMultiPagePdf, rows, {}, root + QStringLiteral("/group/new.pdf"), nullptr, 0, -1, 0));
}

TEST(SharedOutput, NewDocumentsTakeTheGroupASetGroupIdFolderGives)
{
    SKIP_WITHOUT_TWO_USERS();
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/group-XXXXXX"));
    const QString root = tmp.path();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/group")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/app")));
    saveQt(markedImage(19, 7), root + QStringLiteral("/page.png"), "png");
    for (const QString& f : {root, root + QStringLiteral("/app"), root + QStringLiteral("/page.png")})
        ASSERT_EQ(::chown(nativeOf(f).constData(), diskfixtures::kOtherUid, diskfixtures::kOtherGid), 0);
    ASSERT_EQ(::chmod(nativeOf(root).constData(), 0755), 0);
    const QString group = root + QStringLiteral("/group");
    ASSERT_EQ(::chown(nativeOf(group).constData(), 0, kShareGroup), 0);
    ASSERT_EQ(::chmod(nativeOf(group).constData(), 02777), 0);
    QString output;
    const int rc = diskfixtures::runTestAsOtherUser(QStringLiteral("SharedOutput.DISABLED_NewDocumentsInAGroupFolder"),
                                                    {QStringLiteral("SHARED_TEST_DIR=") + root}, &output);
    EXPECT_EQ(rc, 0) << output.toStdString();
    for (const char* name : {"new.tif", "new.pdf"}) {
        SCOPED_TRACE(name);
        const struct stat st = lstatOf(group + QLatin1Char('/') + QLatin1String(name));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, diskfixtures::kOtherUid);
        EXPECT_EQ(st.st_gid, kShareGroup);
    }
    EXPECT_EQ(readers::tiffSize(group + QStringLiteral("/new.tif")).width(), 19);
    EXPECT_EQ(readers::pdfPageCount(group + QStringLiteral("/new.pdf")), 1);
}

// ---- Append → New file

// The name "Append → New file" made up is taken by another file after it was
// looked at and before the run writes it (as the run starts): that file stays
// as it was, and the pages go to another new name.
TEST(SharedOutput, ANewFileNameTakenAfterTheLookIsNeverReplaced)
{
    const std::vector<BasketItem> rows = pages();
    QTemporaryDir tmp;
    for (const char* ext : {"pdf", "tif"}) {
        SCOPED_TRACE(ext);
        const QString doc = tmp.path() + QStringLiteral("/doc.") + QLatin1String(ext);
        const QString made = tmp.path() + QStringLiteral("/doc_new.") + QLatin1String(ext);
        writeDocument(doc, {11});
        const QByteArray old = readBytes(doc);
        QProgressBar bar;
        bool planted = false;
        QObject::connect(&bar, &QProgressBar::valueChanged, [&](int value) {
            if (value == 0 && !planted) {
                planted = true;
                writeBytes(made, "another writer's file");
            }
        });
        fakeUi().clear();
        EXPECT_TRUE(fncAppendToMultiPageFile(rows, {}, &bar, doc, 1, 1, 0, -1, 0));
        EXPECT_TRUE(planted);
        EXPECT_EQ(readBytes(made), QByteArray("another writer's file"));
        EXPECT_EQ(readBytes(doc), old);
        // The pages went to a name of their own: the document and the two rows.
        QStringList others = QDir(tmp.path()).entryList({QStringLiteral("doc_*.") + QLatin1String(ext)}, QDir::Files);
        others.removeAll(QFileInfo(made).fileName());
        ASSERT_EQ(others.size(), 1) << others.join(QLatin1Char(' ')).toStdString();
        const QString written = tmp.path() + QLatin1Char('/') + others.front();
        if (QLatin1String(ext) == QLatin1String("pdf")) {
            EXPECT_EQ(readers::pdfPageCount(written), 3);
            EXPECT_EQ(readers::qpdfCheck(written), QString());
        } else {
            EXPECT_EQ(readers::tiffPageCount(written), 3);
        }
    }
}
