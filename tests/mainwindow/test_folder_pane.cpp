// The folder pane on its own, in a bare window: everything it asks of the
// window goes through FolderHost, which a recording host answers here.
#include "../platform/test_image_fixtures.h"
#include "FakeUi.h"
#include "controls/ListViewHelpers.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/FolderPane.h"
#include "platform/FolderTreeview.h"
#include "qstring_print.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>

namespace {

// Drives a FolderPane through its event methods and checks both the rows it builds and what it
// asks of its host. The host answers in place of the main window: setters store their argument and
// getters read it back, so a test can inspect a request afterwards or plant a state beforehand.
// The fixture builds and wires the pane on the host's window, then fills two temporary folders
// with small PNGs, and each test goes on to choose one of them. Preview state runs both ways,
// since the pane obeys the suppression flag and also sets it.
class RecordingHost : public FolderHost {
public:
    // Declared first, so it is destroyed after the other members; as Qt parent it also deletes the
    // progress bar made in the constructor.
    QWidget window;
    // Mutable because the const getters panel() and basketPane() hand out non-const pointers to
    // these two members.
    mutable QLabel folderPanel;
    mutable BasketPane basket{nullptr};
    QString previewed;
    QStringList shownRows;
    int forgotten = 0;
    bool suppressed = false;
    QString activeList;
    QString unreadableIn;
    std::map<QString, QString> panels;

    RecordingHost() { basket.pbQueue = new QProgressBar(&window); }

    QWidget* folderWindow() override { return &window; }
    void setPanelText(const QString& key, const QString& text) override
    {
        panels[key] = text;
        if (key == QLatin1String("folder"))
            folderPanel.setText(text);
    }
    QLabel* panel(const QString&) const override { return &folderPanel; }
    // Only the path is kept, so an empty unreadableIn means that no unreadable files were
    // announced.
    void subShowUnreadableFiles(const QString& folderPath, const QString&) override { unreadableIn = folderPath; }
    void previewFolderRow(QTreeWidgetItem* item) override
    {
        // The list grows with each call, which lets a test tell a repeated preview from none;
        // previewed holds just the latest path.
        shownRows << item->text(0);
        previewed = item->data(0, TagRole).toString();
    }
    QString previewedFilePath() const override { return previewed; }
    void forgetPreview() override
    {
        ++forgotten;
        previewed.clear();
    }
    bool previewSuppressed() const override { return suppressed; }
    void setPreviewSuppressed(bool on) override { suppressed = on; }
    void setActiveListName(const QString& name) override { activeList = name; }
    bool inEditMode() const override { return false; }
    void subResize() override {}
    void subUpdateForm() override {}
    BasketPane* basketPane() const override { return &basket; }
    EditPane* editPane() const override { return nullptr; }
};

class FolderPaneAlone : public ::testing::Test {
protected:
    QTemporaryDir dir;
    RecordingHost host;
    // The pane keeps to the host it is given here, so host must be declared before it and outlive
    // it.
    FolderPane pane{&host};
    QString first, second;

    void SetUp() override
    {
        // The settings are global: without this reset a view mode set by one test would carry over
        // into the next.
        SettingsRecord = DefaultSettings();
        SettingsRecord.FolderViewOptions.ViewMode = 3;
        // The widgets must exist before the pane is wired and before rowNames() uses lvFolder,
        // which it does without a null check.
        pane.subBuildBrowsePane(&host.window);
        pane.subBuildFolderPane(&host.window);
        pane.subWireFolder();
        first = dir.filePath("first");
        second = dir.filePath("second");
        QDir().mkpath(first);
        QDir().mkpath(second);
        QImage img(16, 12, QImage::Format_RGB32);
        img.fill(qRgb(10, 200, 10));
        fixtures::saveQt(img, first + "/a.png", "png");
        fixtures::saveQt(img, first + "/b.png", "png");
        fixtures::saveQt(img, second + "/c.png", "png");
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (int i = 0; i < pane.lvFolder->topLevelItemCount(); ++i)
            names << pane.lvFolder->topLevelItem(i)->text(0);
        return names;
    }
};

TEST_F(FolderPaneAlone, AListingTellsTheWindowItsFolderAndItsUnreadableFiles)
{
    // A picture's start and then rubbish: its thumbnail cannot be made.
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(qRgb(200, 30, 30));
    fixtures::saveQt(img, first + "/whole.jpg", "jpeg", 90);
    QFile whole(first + "/whole.jpg");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile bad(first + "/broken.jpg");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The 20 bytes keep the JPEG's opening signature, so the file still looks like a picture until
    // its data is decoded.
    bad.write(whole.read(20) + QByteArray(4000, 'x'));
    bad.close();
    whole.close();
    QFile::remove(first + "/whole.jpg");
    // Mode 0 asks for thumbnails, which forces the broken data to be decoded.
    SettingsRecord.FolderViewOptions.ViewMode = 0;
    pane.ftvBrowse_FolderSelected(first);
    EXPECT_EQ(rowNames(), (QStringList{"a.png", "b.png"}));
    EXPECT_EQ(pane.CurrentFolder, first);
    EXPECT_EQ(host.panels["folder"], "Current Folder - " + first);
    EXPECT_EQ(host.unreadableIn, first);
    EXPECT_TRUE(host.basket.pbQueue->isHidden());
    EXPECT_FALSE(pane.listingRunning());
}

TEST_F(FolderPaneAlone, RowsArePreviewedThroughTheWindowUnlessItHoldsThePreviewBack)
{
    pane.ftvBrowse_FolderSelected(first);
    pane.lvFolder->setCurrentItem(pane.lvFolder->topLevelItem(1));
    pane.lvFolder_KeyUp(40);
    EXPECT_EQ(host.shownRows, QStringList{"b.png"});
    EXPECT_EQ(host.previewed, first + "/b.png");
    // A drop holds the preview back until an item click of one row.
    pane.lvFolder_Drop();
    EXPECT_TRUE(host.suppressed);
    pane.lvFolder_KeyUp(38);
    pane.lvFolder_MouseUp(1);
    // Still one entry: neither the key nor the mouse release got through while the preview was
    // held back.
    EXPECT_EQ(host.shownRows, QStringList{"b.png"});
    pane.lvFolder_ItemClick();
    EXPECT_FALSE(host.suppressed);
    pane.lvFolder_GotFocus();
    EXPECT_EQ(host.activeList, "lvFolder");
}

TEST_F(FolderPaneAlone, AnotherFolderMakesTheWindowForgetAFileOfTheFolderLeft)
{
    pane.ftvBrowse_FolderSelected(first);
    // Planted by hand, because the listing alone previews nothing and there would be no file to
    // forget.
    host.previewed = first + "/a.png";
    pane.ftvBrowse_FolderSelected(first); // the same folder again keeps it
    EXPECT_EQ(host.forgotten, 0);
    pane.ftvBrowse_FolderSelected(second);
    EXPECT_EQ(host.forgotten, 1);
    EXPECT_EQ(rowNames(), QStringList{"c.png"});
}

TEST_F(FolderPaneAlone, AFolderThatCannotBeListedIsToldOverTheWindowAndChangesNothing)
{
    pane.ftvBrowse_FolderSelected(first);
    host.previewed = first + "/a.png";
    // The fake's messages are shared between tests, so older ones would spoil the count below.
    fakeUi().messages.clear();
    pane.ftvBrowse_FolderSelected(dir.filePath("gone"));
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(fakeUi().messages[0].parent, &host.window);
    // The failure has to be noticed before the old rows, folder and preview are given up.
    EXPECT_EQ(pane.CurrentFolder, first);
    EXPECT_EQ(rowNames(), (QStringList{"a.png", "b.png"}));
    EXPECT_EQ(host.forgotten, 0);
}

} // namespace
