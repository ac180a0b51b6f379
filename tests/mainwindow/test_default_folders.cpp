// Where the save, append, package, capture and scan dialogs start: for the
// installed program (its program folder the per-user data folder) every one
// of them opens in ~/Pictures when no folder is stored or the stored one is
// gone, never at home or the root; a stored folder that exists is kept.
#include "FakeUi.h"
#include "acquisition/frmTwain.h"
#include "basket/SinglePageDialog.h"
#include "engine/AppPaths.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/AcquireCommands.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/PackageCommands.h"
#include "mainwindow/frmMain.h"
#include "packages/PackageDialogs.h"
#include "packages/PlayerPackages.h"
#include "qstring_print.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The folder the next file dialog opens in; the dialog is cancelled.
QString folderOfNextFileDialog(const std::function<void()>& open)
{
    QString folder;
    fakeUi().onDialog = [&folder](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            folder = QDir::cleanPath(files->directory().absolutePath());
            return int(QDialog::Rejected);
        }
        // An options dialog before the file dialog goes on to it.
        return int(QDialog::Accepted);
    };
    open();
    fakeUi().onDialog = nullptr;
    return folder;
}

QString withoutSlash(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

class DefaultFolders : public ::testing::Test {
protected:
    QTemporaryDir home;
    QByteArray oldHome = qgetenv("HOME");
    QByteArray oldData = qgetenv("XDG_DATA_HOME");
    std::unique_ptr<frmMain> form;
    QString pictures;

    void SetUp() override
    {
        form = std::make_unique<frmMain>();
        ASSERT_FALSE(form->refused());
        // The installed program: an empty home with a Pictures folder, the
        // program folder its per-user data folder.
        qputenv("HOME", QFile::encodeName(home.path()));
        qunsetenv("XDG_DATA_HOME");
        pictures = QDir::cleanPath(home.path() + QStringLiteral("/Pictures"));
        ASSERT_TRUE(QDir().mkpath(pictures));
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        ASSERT_TRUE(data.startsWith(home.path())) << data.toStdString();
        ASSERT_TRUE(QDir().mkpath(data));
        setAppPath(data);
        ASSERT_EQ(QDir::cleanPath(AppOutputFolder()), pictures);
    }
    void TearDown() override
    {
        form.reset();
        qputenv("HOME", oldHome);
        if (oldData.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldData);
        setAppPath(testProgramFolder());
    }
};

struct Case {
    const char* name;
    std::function<QString(frmMain*)> startFolder;
    // A capture has no dialog to show another folder in, and a scan tells a
    // folder that is gone before it starts: a stored folder that is gone
    // stays, and the write or the scan reports it.
    bool shown = true;
};

// Each dialog's start, with every stored folder set to stored first.
std::vector<Case> cases()
{
    return {
        {"multipage Save As",
         [](frmMain* f) {
             return folderOfNextFileDialog([f] {
                 qint16 filter = 0;
                 f->basketPane()->fncSaveToFileDialog(filter);
             });
         }},
        {"Append",
         [](frmMain* f) {
             return folderOfNextFileDialog([f] {
                 qint16 filter = 0;
                 f->basketPane()->fncAppendToFileDialog(filter);
             });
         }},
        {"screensaver package",
         [](frmMain* f) {
             return folderOfNextFileDialog([f] {
                 quint8 type = kPackageScreensaver;
                 MkSaver(type, fncPackageWorkspace(f));
             });
         }},
        {"slideshow package",
         [](frmMain* f) {
             return folderOfNextFileDialog([f] {
                 quint8 type = kPackageSlideshow;
                 MkSaver(type, fncPackageWorkspace(f));
             });
         }},
        {"greeting package", [](frmMain* f) { return folderOfNextFileDialog([f] { subSaveAsGreeting(f); }); }},
        {"single-page destination",
         [](frmMain* f) {
             frmSaveSinglePage d(f);
             return withoutSlash(d.txtDestinationFolder->text());
         }},
        {"scan destination",
         [](frmMain* f) {
             frmTwain d(f, f->acquireCommands());
             return withoutSlash(d.txtFolder->text());
         },
         false},
        {"capture file", [](frmMain*) { return withoutSlash(QFileInfo(AcquireCommands::fncCaptureFileName()).path()); }, false},
    };
}

void storeFolder(const QString& folder)
{
    SettingsRecord.SinglePageOptions.DestinationFolder = folder;
    SettingsRecord.TwainOptions.Folder = folder;
    SettingsRecord.CaptureOptions.Folder = folder;
}

} // namespace

TEST_F(DefaultFolders, AStoredFolderThatIsGoneGivesWayToPictures)
{
    for (const QString& stored : {QString(), home.path() + QStringLiteral("/gone/")}) {
        storeFolder(stored);
        for (const Case& c : cases()) {
            if (!c.shown && !stored.isEmpty())
                continue;
            SCOPED_TRACE(std::string(c.name) + " with stored \"" + stored.toStdString() + "\"");
            EXPECT_EQ(c.startFolder(form.get()), pictures);
        }
    }
}

TEST_F(DefaultFolders, AStoredFolderThatExistsIsKept)
{
    const QString scans = QDir::cleanPath(home.path() + QStringLiteral("/scans"));
    ASSERT_TRUE(QDir().mkpath(scans));
    storeFolder(scans + QLatin1Char('/'));
    for (const Case& c : cases()) {
        const QString expected = QString::fromLatin1(c.name).contains(QLatin1String("destination")) ||
                                         QString::fromLatin1(c.name).contains(QLatin1String("capture"))
                                     ? scans
                                     : pictures;
        EXPECT_EQ(c.startFolder(form.get()), expected) << c.name;
    }
}
