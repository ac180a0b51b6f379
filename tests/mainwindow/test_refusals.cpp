// Refusals and failures the user is told about in words: what a command
// refused while an add runs says so in the status bar and a close waits for
// the add; a basket list names the files it could not find; an append names
// the file and the reason the engine knows; a damaged settings file is said
// once and kept beside. None of them is an error report.
#include "../basket/basket_fixtures.h"
#include "FakeUi.h"
#include "FolderRows.h"
#include "basket/BasketList.h"
#include "basket/MultiPageWriter.h"
#include "editing/TaskList.h"
#include "engine/AppPaths.h"
#include "foundation/BasketListFiles.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/FolderListing.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/frmMain.h"
#include "qstring_print.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using fixtures::writeDocument;
using folderrows::folderRow;

namespace {

QString joinedMessages()
{
    QStringList prompts;
    for (const RecordedMessage& m : fakeUi().messages)
        prompts << m.prompt;
    return prompts.join(QLatin1Char('\n'));
}

// Runs during an add of a three-page TIFF, at its first event pump; what the
// status bar's basket panel says then.
QString duringAnAdd(frmMain* form, const QString& dir, const std::function<void()>& command)
{
    const QString tiff = dir + QStringLiteral("/scan.tif");
    writeDocument(tiff, {30, 40, 50});
    folderRow(form->folderPane()->lvFolder, tiff, 3)->setSelected(true);
    QString told;
    QMetaObject::invokeMethod(
        form,
        [&] {
            command();
            told = form->panelText(QStringLiteral("queue"));
        },
        Qt::QueuedConnection);
    form->basketPane()->cmdAddToQueue_Click();
    EXPECT_EQ(form->basketPane()->basketRowCount(), 3) << "the add itself went through";
    return told;
}

// One basket row, then an append to target; what the message said.
QString appendTo(frmMain* form, const QString& dir, const QString& target)
{
    const QString png = dir + QStringLiteral("/page.png");
    QImage page(20, 10, QImage::Format_RGB32);
    page.fill(Qt::blue);
    EXPECT_TRUE(page.save(png));
    folderRow(form->folderPane()->lvFolder, png, 1)->setSelected(true);
    form->basketPane()->cmdAddToQueue_Click();
    EXPECT_EQ(form->basketPane()->basketRowCount(), 1);
    fakeUi().messages.clear();
    EXPECT_FALSE(fncAppendToMultiPageFile(form->basketPane()->basket->rows(), form->editPane()->taskList->records(),
                                          nullptr, target, 0, 0, 0, 0, 0));
    return joinedMessages();
}

struct Case {
    const char* name;
    std::function<QString(frmMain*, const QString&)> run; // what the user was told
    QStringList says;                                     // file names and reasons, each in what was told
};

std::vector<Case> cases()
{
    return {
        {"a second Add during an add",
         [](frmMain* f, const QString& d) {
             return duringAnAdd(f, d, [f] { f->basketPane()->cmdAddToQueue->click(); });
         },
         {"still being added", "try again"}},
        {"New Basket during an add",
         [](frmMain* f, const QString& d) { return duringAnAdd(f, d, [f] { f->basketPane()->cmdPagesNew->click(); }); },
         {"still being added", "try again"}},
        {"opening a basket list during an add",
         [](frmMain* f, const QString& d) { return duringAnAdd(f, d, [f] { f->basketPane()->cmdPagesOpen_Click(); }); },
         {"still being added", "try again"}},
        {"a basket list with a file gone",
         [](frmMain* f, const QString& d) {
             const QString there = d + QStringLiteral("/there.tif");
             writeDocument(there, {30});
             const QString list = d + QStringLiteral("/pages.ibf");
             QFile file(list);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(fncImageBasketBytes({there, d + QStringLiteral("/gone.tif")}));
             file.close();
             EXPECT_TRUE(f->basketPane()->fncOpenImageBasket(list));
             EXPECT_EQ(f->basketPane()->basketRowCount(), 1) << "the file there is added";
             return joinedMessages();
         },
         {"gone.tif", "not found"}},
        {"appending to an encrypted PDF",
         [](frmMain* f, const QString& d) {
             const QString plain = d + QStringLiteral("/plain.pdf");
             const QString locked = d + QStringLiteral("/locked.pdf");
             writeDocument(plain, {30, 40});
             EXPECT_EQ(QProcess::execute(QStringLiteral("qpdf"),
                                         {QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o"),
                                          QStringLiteral("256"), QStringLiteral("--"), plain, locked}),
                       0);
             return appendTo(f, d, locked);
         },
         {"locked.pdf", "password"}},
        {"appending to a pipe",
         [](frmMain* f, const QString& d) {
             const QString fifo = d + QStringLiteral("/pipe.tif");
             EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
             return appendTo(f, d, fifo);
         },
         {"pipe.tif", "not a regular file"}},
        {"appending to a damaged TIFF",
         [](frmMain* f, const QString& d) {
             const QString torn = d + QStringLiteral("/torn.tif");
             QFile file(torn);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray("II*\0 this is not really a document", 35));
             file.close();
             return appendTo(f, d, torn);
         },
         {"torn.tif", "damaged"}},
        {"a folder that is gone",
         [](frmMain* f, const QString& d) {
             f->folderPane()->ftvBrowse_FolderSelected(d + QStringLiteral("/unplugged"));
             return joinedMessages();
         },
         {"Device unavailable!", "plug"}},
        {"a damaged settings file",
         [](frmMain*, const QString&) {
             LoadSettings();
             const QByteArray cut = SettingsToBytes(SettingsRecord).left(200);
             QFile file(SettingsFilePath);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(cut);
             file.close();
             fakeUi().messages.clear();
             LoadSettings();
             EXPECT_TRUE(SettingsRecord == DefaultSettings());
             // Kept beside, byte for byte; the defaults in its place.
             QFile kept(SettingsFilePath + QStringLiteral(".damaged"));
             EXPECT_TRUE(kept.open(QIODevice::ReadOnly));
             EXPECT_EQ(kept.readAll(), cut);
             EXPECT_TRUE(QFileInfo(SettingsFilePath).size() > cut.size());
             // Said once: the next start reads the defaults without a word.
             const QString told = joinedMessages();
             LoadSettings();
             EXPECT_EQ(fakeUi().messages.size(), 1u);
             return told;
         },
         {"zeraduvir.settings", "damaged", "zeraduvir.settings.damaged"}},
    };
}

} // namespace

TEST(Refusals, SayWhatHappenedAndWhyWithoutAnErrorReport)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        fakeUi().clear();
        QTemporaryDir dir;
        auto form = std::make_unique<frmMain>();
        ASSERT_FALSE(form->refused());
        const QString told = c.run(form.get(), dir.path());
        for (const QString& part : c.says)
            EXPECT_TRUE(told.contains(part)) << "\"" << part.toStdString() << "\" in \"" << told.toStdString() << "\"";
        EXPECT_FALSE(fakeUi().dialogs.contains(QStringLiteral("frmErrorReport"))) << told.toStdString();
    }
}

// A close asked for while an add runs is said, and done when the add ends.
TEST(Refusals, ACloseDuringAnAddComesWhenTheAddEnds)
{
    QTemporaryDir dir;
    auto form = std::make_unique<frmMain>();
    ASSERT_FALSE(form->refused());
    form->resize(1024, 700);
    form->show();
    bool closedAtOnce = true;
    const QString told = duringAnAdd(form.get(), dir.path(), [&] { closedAtOnce = form->close(); });
    EXPECT_FALSE(closedAtOnce);
    EXPECT_TRUE(told.contains(QStringLiteral("closes when"))) << told.toStdString();
    EXPECT_TRUE(form->isVisible()) << "not before the add has ended";
    QApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(fakeUi().dialogs.contains(QStringLiteral("frmErrorReport")));
}

// A folder change that fails says "Device unavailable!" only for a folder
// that is gone; anything else names the folder and its reason.
TEST(Refusals, OnlyAFolderThatIsGoneIsADeviceUnavailable)
{
    const QString folder = QStringLiteral("/media/card/DCIM");
    const struct {
        long number;
        const char* description;
        bool device;
    } cases[] = {
        {kErrPathNotFound, "Path not found: /media/card/DCIM", true},
        {75, "Path/File access error: /media/card/DCIM", false},
        {7, "There is not enough memory.", false},
        {0x8000FFFF, "The TIFF file is damaged", false},
    };
    for (const auto& c : cases) {
        const QString told = fncFolderFailureMessage(folder, c.number, QLatin1String(c.description));
        SCOPED_TRACE(told.toStdString());
        EXPECT_EQ(told.startsWith(QStringLiteral("Device unavailable!")), c.device);
        if (!c.device) {
            EXPECT_TRUE(told.contains(folder));
            EXPECT_TRUE(told.contains(QLatin1String(c.description)));
        }
    }
}
