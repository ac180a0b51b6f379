// Every text of the edit pane reads on light and dark palettes: measured from
// a grab of the whole pane, the letters against what lies around them.
#include "../platform/test_image_fixtures.h"
#include "DarkPalette.h"
#include "FakeUi.h"
#include "SnapshotPictures.h"

#include "controls/ReadableColours.h"
#include "controls/isExplorerBar.h"
#include "editing/EditSession.h"
#include "foundation/XPLooks.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Remembers the application's palette when created and puts it back when destroyed, also when an
// ASSERT leaves the test early. It must therefore be created before the test sets its own palette.
struct AppLook {
    QPalette palette = QApplication::palette();
    ~AppLook() { QApplication::setPalette(palette); }
};

// The contrast of the letters in area: the most common colour there is what
// they are drawn on, the colour that stands out most from it is theirs.
double lettersContrast(const QImage& shot, const QRect& area, QColor* back = nullptr)
{
    // Clipped to the grab so that no pixel outside it is read. An empty area counts nothing and
    // comes back as 1.0 on black.
    const QRect r = area.intersected(shot.rect());
    QHash<QRgb, int> count;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++count[shot.pixel(x, y)];
    QRgb common = 0;
    // Starts below any count, so the first colour is always taken; between equal counts the one
    // met first stays.
    int most = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    // 1.0 is the ratio of a colour with itself, so text in its background's own colour yields 1.0.
    // The blended edges of letters lie closer to the background than their core, hence the
    // maximum.
    double best = 1.0;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        best = std::max(best, fncContrastRatio(QColor(it.key()), QColor(common)));
    if (back)
        *back = QColor(common);
    return best;
}

// Where the text of a label, check box or option button lies, in pane coordinates.
QRect textArea(QWidget* w, QWidget* pane)
{
    QRect local = w->contentsRect();
    // For check boxes and option buttons the style tells where the text lies. The indicator has to
    // stay out of the area, or its colours could pass for those of the letters.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        QStyleOptionButton o;
        o.initFrom(b);
        o.text = b->text();
        const bool radio = qobject_cast<QRadioButton*>(w) != nullptr;
        local = w->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &o, w);
    }
    // mapTo needs pane to be an ancestor of w; the result then fits the coordinates of the pane's
    // grab.
    return QRect(w->mapTo(pane, local.topLeft()), local.size());
}

// Two palettes with 17 tasks each give 34 grabs; every caption or text wholly in view must reach a
// ratio of 4.5.
TEST(EditPaneContrast, EveryTextReadsOnLightAndDarkPalettes)
{
    InitXPLooks(); // the window's first start would set its own palette over the test's
    QTemporaryDir dir;
    const QString file = dir.filePath("a.png");
    fixtures::saveQt(editpictures::halves(80, 60), file, "png");
    const struct {
        const char* name;
        QPalette palette;
    } looks[] = {{"light", QApplication::style()->standardPalette()}, {"dark", darkPalette()}};
    const char* tasks[] = {"Nothing",   "Resize",   "Canvas",  "Crop",  "Rotate",     "Flip",
                           "Invert",    "Contrast", "Sharpen", "Blur",  "Brightness", "Text",
                           "Watermark", "Mask",     "Shadow",  "Frame", "RedEye"};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        // Declared before the window, so the window is destroyed first and the old palette returns
        // after it.
        AppLook restore;
        QApplication::setPalette(look.palette);
        // A new window for each palette, built once the palette is set, so that it starts with
        // those colours.
        auto w = std::make_unique<frmMain>();
        ASSERT_FALSE(w->refused());
        // Texts not wholly in view are skipped below, so the window's size decides how much is
        // checked.
        w->resize(1370, 1000);
        w->show();
        QApplication::processEvents();
        ASSERT_TRUE(w->subOpenPaths({file}));
        w->CmdPreviewEdit_Click();
        ASSERT_TRUE(w->inEditMode());
        isExplorerBar* pane = w->editPane()->eb;
        for (const char* task : tasks) {
            SCOPED_TRACE(task);
            w->editPane()->session()->eb_ItemClick(QStringLiteral("Special Group"), QLatin1String(task));
            // Lets the chosen task's panel be laid out before the pane is grabbed.
            QApplication::processEvents();
            const QImage shot = pane->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The scroll bar's strip on the right does not count as visible, since it may cover
            // text.
            const QRect seen = pane->rect().adjusted(0, 0, -pane->scrollBar()->width(), 0);
            auto expectReads = [&](const QString& what, const QRect& area) {
                // A text cut off by the edge would be measured on part of its letters, so it is
                // left out.
                if (!seen.contains(area) || area.isEmpty())
                    return;
                QColor back;
                const double ratio = lettersContrast(shot, area, &back);
                EXPECT_GE(ratio, 4.5) << qPrintable(what) << " on " << qPrintable(back.name());
            };
            // The chart's items and the groups' captions the pane paints itself.
            for (const auto& it : pane->model().SpecialGroup.Items)
                expectReads(it.Caption, QRect(QPoint(it.ItemRect.Left + 20, it.ItemRect.Top),
                                              QPoint(it.ItemRect.Right - 1, it.ItemRect.Bottom - 1)));
            // The area ends 16 past the caption or 30 before the header's right edge, whichever
            // comes first. With Left 0, Right 200 and a caption 60 wide, that is the smaller of
            // 170 and 88, so 88.
            for (const auto& g : pane->model().Groups) {
                const auto& h = g.HeaderRect;
                expectReads(g.Caption,
                            QRect(QPoint(h.Left + 12, h.Top + 2),
                                  QPoint(std::min(h.Right - 30,
                                                  h.Left + 12 + pane->fontMetrics().horizontalAdvance(g.Caption) + 16),
                                         h.Bottom - 2)));
            }
            // The texts of the hosted panels.
            for (QWidget* host : {w->editPane()->picDialog, w->editPane()->picEditPreview})
                for (QWidget* c : host->findChildren<QWidget*>()) {
                    // Panels of tasks not chosen are hidden and were not drawn in the grab. Other
                    // widgets that hold no plain text are passed over too.
                    if (!c->isVisibleTo(pane) ||
                        !(qobject_cast<QLabel*>(c) || qobject_cast<QCheckBox*>(c) || qobject_cast<QRadioButton*>(c)))
                        continue;
                    // When this is null the widget is a check box or option button, as the filter
                    // above lets nothing else through, so the cast to QAbstractButton succeeds.
                    auto* label = qobject_cast<QLabel*>(c);
                    const QString text = label ? label->text() : qobject_cast<QAbstractButton*>(c)->text();
                    // Blank texts and labels showing a picture have no letters to measure.
                    if (text.trimmed().isEmpty() || (label && !label->pixmap().isNull()))
                        continue;
                    expectReads(c->objectName() + " \"" + text + "\"", textArea(c, pane));
                }
        }
        // The mode is zeroed before the window closes, while the session still belongs to a living
        // window.
        w->editPane()->session()->editState.mode = 0;
        w->close();
    }
}

} // namespace
