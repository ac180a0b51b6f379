// The preview pane on its own, in a plain window: everything it tells or asks
// of the window goes through its host, so a window that is no frmMain serves.
#include "../platform/test_image_fixtures.h"
#include "controls/ListViewHelpers.h"
#include "editing/EditSession.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/PreviewPane.h"
#include "platform/ImageBox.h"
#include "qstring_print.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>

namespace {

class RecordingHost : public PreviewHost {
public:
    std::map<QString, QString> panels;
    QLabel* fileIcon = nullptr;
    bool metadataCleared = false;
    QString metadataShownFor = QStringLiteral("(not asked)");
    QTreeView* stepList = nullptr;

    void setPanelText(const QString& key, const QString& text) override { panels[key] = text; }
    QLabel* panelIcon(const QString& key) const override
    {
        return key == QLatin1String("filename") ? fileIcon : nullptr;
    }
    void previewMetadataCleared() override { metadataCleared = true; }
    void previewMetadataToShow(ImageCore*, const QString& path) override { metadataShownFor = path; }
    QTreeView* previewStepList() const override { return stepList; }
    bool inEditMode() const override { return false; }
    void CmdPreviewEdit_Click() override {}
    void subResize() override {}
    void previewSaveAsGreeting() override {}
};

class PreviewPaneAlone : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QWidget window;
    RecordingHost host;
    EditPane edit;
    PreviewPane pane{host, edit};
    QTreeWidget rows;

    void SetUp() override
    {
        window.resize(800, 600);
        host.fileIcon = new QLabel(&window);
        host.fileIcon->hide();
        host.stepList = &rows;
        // The window builds its panes in this order.
        edit.subBuildTaskListView(&window);
        pane.subBuildPreviewPane(&window);
        edit.subBuildTaskPane(&window, pane.picView);
        pane.subBuildPreviewMenu(&window);
        edit.subStartSession(pane.ibMain, &window);
        pane.subWirePreview();
        pane.PicViewImage->setGeometry(0, 0, 400, 300);
    }
    QString jpeg(const QString& name, int w, int h)
    {
        const QString path = dir.filePath(name);
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(qRgb(40, 120, 200));
        fixtures::saveQt(img, path, "jpeg", 90);
        return path;
    }
    void addRow(const QString& path)
    {
        auto* item = new QTreeWidgetItem(&rows, QStringList{QFileInfo(path).fileName()});
        item->setData(0, TagRole, path);
    }
};

TEST_F(PreviewPaneAlone, AShownFileIsNamedThroughTheHostAndAFailedOneIsNotShown)
{
    const QString good = jpeg("harbour.jpg", 120, 80);
    pane.subShowItem(QModelIndex(), good);
    ASSERT_TRUE(pane.ibMain->ImageLoaded());
    EXPECT_EQ(pane.PreviewedFilePath, good);
    EXPECT_TRUE(host.metadataCleared);
    EXPECT_EQ(host.metadataShownFor, good);
    EXPECT_EQ(host.panels["filename"], "harbour.jpg");
    EXPECT_FALSE(host.fileIcon->isHidden());

    // Bytes no loader reads: the pane and the host are told no file is shown.
    const QString broken = dir.filePath("broken.jpg");
    fixtures::writeBytes(broken, QByteArray(400, 'x'));
    host.metadataCleared = false;
    pane.subShowItem(QModelIndex(), broken);
    EXPECT_FALSE(pane.ibMain->ImageLoaded());
    EXPECT_TRUE(pane.PreviewedFilePath.isEmpty());
    EXPECT_TRUE(host.metadataCleared);
    // Asked for by its own name: a JPEG keeps the metadata pane beside the preview, its lists empty.
    EXPECT_EQ(host.metadataShownFor, broken);
    EXPECT_EQ(host.panels["filename"], "No file selected");
    EXPECT_TRUE(host.fileIcon->isHidden());
}

TEST_F(PreviewPaneAlone, PreviousAndNextWalkTheListTheHostNames)
{
    const QString paths[3] = {jpeg("a.jpg", 30, 20), jpeg("b.jpg", 40, 20), jpeg("c.jpg", 50, 20)};
    for (const QString& p : paths)
        addRow(p);
    rows.setCurrentItem(rows.topLevelItem(1));
    pane.subShowItem(rows.topLevelItem(1));
    ASSERT_EQ(pane.PreviewedFilePath, paths[1]);

    pane.cmdPreviewNext->click();
    EXPECT_EQ(pane.PreviewedFilePath, paths[2]);
    EXPECT_EQ(rows.currentItem(), rows.topLevelItem(2));
    EXPECT_EQ(pane.ibMain->PixelWidth(), 50);
    pane.cmdPreviewNext->click(); // the last row stays
    EXPECT_EQ(pane.PreviewedFilePath, paths[2]);

    pane.mnuPreview[2]->trigger(); // "Previous file"
    pane.cmdPreviewPrevious->click();
    EXPECT_EQ(pane.PreviewedFilePath, paths[0]);
    EXPECT_EQ(rows.currentItem(), rows.topLevelItem(0));
}

} // namespace
