// The preview and the status panels that describe it follow what the window
// shows: another folder listed (from the tree or handed over by a second
// start) leaves no file of the folder left on screen, and a rotation in edit
// mode shows the rotated size.
#include "editing/EditSession.h"
#include "editing/TaskPanels.h"
#include "foundation/FileInfo.h"
#include "mainwindow/EditPane.h"
#include "main_form_fixture.h"
#include "platform/ImageBox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <functional>

namespace {

// Gives the tests two folders holding one JPEG each, 40 x 30 in the first and 24 x 16 in the
// second, so a panel text left over from the wrong folder is told by its name and its pixels. Both
// tests start from previewA, which lists the first folder and previews its picture, then act on
// the window and read the panels back through panel(). The size part of the resolution text is
// worked out by sizeText from the file on disk.
class StatusFollows : public MainFormTest {
protected:
    QString here, other;
    void SetUp() override
    {
        MainFormTest::SetUp();
        here = folder(QStringLiteral("here"));
        other = folder(QStringLiteral("other"));
        jpeg(here + "/a.jpg", 40, 30);
        jpeg(other + "/b.jpg", 24, 16);
    }
    // Uses the size style currently set, so the expected text follows the setting and does not
    // depend on how many bytes the JPEG encoder produced.
    QString sizeText(const QString& path) const
    {
        clsFileInfo info;
        EXPECT_TRUE(info.setFilePath(path));
        return info.fSizeFormated(SettingsRecord.FolderViewOptions.FileSizeStyle);
    }
    // Checks the preview and the file name panel before a test acts; otherwise a panel that was
    // empty from the start would pass for one that was cleared.
    void previewA()
    {
        list(here, 3);
        QTreeWidgetItem* r = row(QStringLiteral("a.jpg"));
        ASSERT_NE(r, nullptr);
        form->previewPane()->subShowItem(r);
        ASSERT_EQ(form->previewPane()->PreviewedFilePath, here + "/a.jpg");
        ASSERT_EQ(form->panelText(QStringLiteral("filename")), QStringLiteral("a.jpg"));
    }
    QString panel(const char* key) const { return form->panelText(QLatin1String(key)); }
};

} // namespace

TEST_F(StatusFollows, ThePreviewAndItsPanelsFollowTheFolderListed)
{
    const struct {
        const char* name;
        // Only stored here and run in the loop after previewA, so the action starts from a window
        // that shows a.jpg.
        std::function<void()> act;
        const char* folder;   // of the list afterwards
        const char* shown;    // file previewed afterwards, "" none
        const char* filename; // panel texts
        const char* pages;
        const char* resolution; // before the file's size; "" none
    } cases[] = {
        {"another folder chosen in the tree", [&] { list(other, 3); }, "other", "", "No file selected", "", ""},
        {"another folder handed over by a second start", [&] { form->subOpenPaths({other}); }, "other", "",
         "No file selected", "", ""},
        {"a file of another folder handed over", [&] { form->subOpenPaths({other + "/b.jpg"}); }, "other", "b.jpg",
         "b.jpg", "1 page(s)", "24 x 16 x 24"},
        {"the same folder listed again in thumbnails", [&] { list(here, 0); }, "here", "a.jpg", "a.jpg", "1 page(s)",
         "40 x 30 x 24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Previewed anew for each case, because the case before may have left the other folder
        // listed and nothing on screen.
        previewA();
        c.act();
        const QString folderPath = dir.filePath(QLatin1String(c.folder));
        EXPECT_EQ(panel("folder"), "Current Folder - " + folderPath);
        // An empty name gives an empty path, not the folder with a slash after it, as this is
        // compared with the path of the preview.
        const QString shown = *c.shown ? folderPath + "/" + QLatin1String(c.shown) : QString();
        EXPECT_EQ(form->previewPane()->PreviewedFilePath, shown);
        EXPECT_EQ(form->previewPane()->ibMain->ImageLoaded(), !shown.isEmpty());
        EXPECT_EQ(panel("filename"), QLatin1String(c.filename));
        EXPECT_EQ(panel("pages"), QLatin1String(c.pages));
        EXPECT_EQ(panel("resolution"),
                  shown.isEmpty() ? QString() : QLatin1String(c.resolution) + "     " + sizeText(shown));
    }
}

TEST_F(StatusFollows, ARotationInEditModeShowsTheRotatedSizeUntilReset)
{
    previewA();
    // Taken once before the edit: the rotation changes the picture in memory, so the file size
    // behind the pixels stays the same throughout.
    const QString size = "     " + sizeText(here + "/a.jpg");
    EXPECT_EQ(panel("resolution"), "40 x 30 x 24" + size);
    form->CmdPreviewEdit_Click();
    ASSERT_TRUE(form->inEditMode());
    form->editPane()->session()->eb_ItemClick(QStringLiteral("Special Group"), QStringLiteral("Rotate"));
    form->editPane()->session()->tp->txtDegrees->setText(QStringLiteral("90"));
    form->editPane()->session()->tp->chkRotateResample->setChecked(false);
    form->editPane()->session()->cmdApply_Click();
    // A quarter turn swaps the sides, 40 x 30 becoming 30 x 40, so the width alone shows that the
    // rotation took place.
    ASSERT_EQ(form->previewPane()->ibMain->PixelWidth(), 30);
    EXPECT_EQ(panel("resolution"), "30 x 40 x 24" + size);
    // Back to the picture as loaded: the file's own text again.
    form->editPane()->session()->cmdReset_Click();
    ASSERT_EQ(form->previewPane()->ibMain->PixelWidth(), 40);
    EXPECT_EQ(panel("resolution"), "40 x 30 x 24" + size);
    form->editPane()->session()->editState.mode = 0;
}
