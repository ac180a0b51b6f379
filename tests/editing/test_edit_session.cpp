// The edit session on an image box and a task list, without a window:
// preview, reset, confirm, clearing the list, a preview that fails, and
// whether the panel's options are taken as changed.
#include "SnapshotPictures.h"
#include "edit_pane_fixture.h"

#include "FakeUi.h"
#include "editing/EditSession.h"
#include "editing/TaskPanels.h"
#include "engine/ImageCore.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

using editpictures::halves;
using editpictures::pictureOf;

// Starts each test in edit mode with a 40 x 30 picture loaded. The session is declared after the
// pane because it works on the pane's box, list and widgets: members are destroyed in reverse
// order, so the session goes first.
class EditSessionTest : public ::testing::Test {
protected:
    EditPane pane;
    std::unique_ptr<EditSession> session;
    QImage loaded = halves(40, 30);
    bool finishAsked = false;

    void SetUp() override
    {
        // The box must hold the picture before snapshot 1 is taken from it a few lines below.
        pane.box->setBitmapHandle(loaded);
        session = std::make_unique<EditSession>(pane.box, pane.tasks, pane.w, pane.host.get());
        QObject::connect(session.get(), &EditSession::finishRequested, [this] { finishAsked = true; });
        // The window keeps the loaded image; the session works from it.
        session->ImageSnapshot[1] = pane.box->ImageToVariant(kVariantFormat);
        session->subBuildTaskBar();
        // Comes after snapshot 1 is filled: on entering, the session takes its working image,
        // snapshot 0, from the loaded picture.
        session->subEnterEditMode(false);
    }
    void choose(const char* key) { session->eb_ItemClick(QStringLiteral("Special Group"), QLatin1String(key)); }
    // QImage equality also compares the pixel format, so the box's picture is brought to one
    // format before it is compared.
    QImage shown() const { return pane.box->PictureObject().convertToFormat(QImage::Format_RGB32); }
};

} // namespace

TEST_F(EditSessionTest, PreviewResetConfirmAndClearWorkOnTheBoxAndTheList)
{
    ASSERT_EQ(pictureOf(session->ImageSnapshot[0]), loaded) << "the working image on entering";
    // Mirrored left to right, which is what option 0 of the flip panel has to give.
    const QImage flipped = loaded.mirrored(true, false);

    choose("Flip");
    session->tp->optFlip[0]->setChecked(true);
    session->cmdApply_Click();
    EXPECT_EQ(shown(), flipped);
    EXPECT_TRUE(session->bPreviewUnconfirmed);
    EXPECT_EQ(pane.tasks->size(), 0) << "a preview stores nothing";

    session->cmdReset_Click();
    EXPECT_EQ(shown(), loaded) << "reset shows the working image again";

    // The reset took the preview off the box, so it is made again before OK confirms it.
    session->cmdApply_Click();
    session->cmdOK_Click();
    ASSERT_EQ(pane.tasks->size(), 1);
    EXPECT_EQ(pane.tasks->at(0).code, kTaskFlip);
    // The record holds the index of the chosen button, optFlip[0], as text.
    EXPECT_EQ(pane.tasks->at(0).param(1), QStringLiteral("0"));
    EXPECT_EQ(pictureOf(session->ImageSnapshot[0]), flipped) << "the confirmed image is the new working image";
    EXPECT_EQ(session->editState.task.code, kTaskNone);
    EXPECT_FALSE(finishAsked);

    session->cmdEditBar_Click(0); // clear the list
    EXPECT_TRUE(pane.tasks->empty());
    // Clearing goes back to the picture loaded at the start, not to the flipped one confirmed
    // above, both on the box and in the working image.
    EXPECT_EQ(shown(), loaded);
    EXPECT_EQ(pictureOf(session->ImageSnapshot[0]), loaded);

    session->cmdOK_Click(); // "Finish" with no task chosen
    EXPECT_TRUE(finishAsked);
}

TEST_F(EditSessionTest, AFailedPreviewKeepsTheImageAndTheTask)
{
    choose("Resize");
    session->tp->optResize[1]->setChecked(true);
    // Not a number, so the resize by scale cannot be carried out and the preview fails.
    session->tp->txtScale->setText(QStringLiteral("half"));
    // A copy taken before the attempt, to show that the failure leaves the parameters in the
    // session as they were.
    const CurrentTaskRecord before = session->editState.task;
    session->cmdApply_Click();
    EXPECT_EQ(shown(), loaded);
    EXPECT_EQ(session->editState.task.p, before.p);
    EXPECT_TRUE(session->bNothingPreviewed);
    ASSERT_FALSE(fakeUi().messages.empty());
    EXPECT_TRUE(fakeUi().messages.back().prompt.startsWith(QStringLiteral("The task could not be previewed")));
    EXPECT_EQ(pane.tasks->size(), 0);
}

TEST_F(EditSessionTest, ChangingAnOptionMarksItForTheNextPreview)
{
    choose("Blur");
    session->cmdApply_Click();
    ASSERT_FALSE(session->bOptionsChanged) << "previewed as shown";
    const QImage previewed = shown();
    EXPECT_NE(previewed, loaded);

    session->cmdApply_Click(); // nothing changed: nothing to do
    EXPECT_EQ(shown(), previewed);

    // QSlider signals a change only when the value really differs, so the new value depends on the
    // present one: 10 becomes 1, anything else becomes 10.
    session->tp->sldBlur->setValue(session->tp->sldBlur->value() == 10 ? 1 : 10);
    EXPECT_TRUE(session->bOptionsChanged);
    session->cmdApply_Click();
    EXPECT_NE(shown(), previewed) << "the new amount is previewed from the working image";
}
