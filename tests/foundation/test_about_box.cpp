/*
 * Exercises the about dialog and the application look. The dialog is built directly, its labels
 * are compared with literals and the APP_ constants, and clicks are sent to it. What they cause is
 * read back from fakeUi(), which records opened URLs and messages and can be told that opening
 * fails. The look test works on the process-wide QApplication style and palette, so it puts back
 * the palette it changes.
 */
#include "FakeUi.h"
#include "controls/Hyperlink.h"
#include "foundation/XPLooks.h"
#include "foundation/frmAbout.h"

#include "AppInfo.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <gtest/gtest.h>

TEST(AboutBox, ShowsTheVersionInformationOfTheBuild)
{
    frmAbout dlg;
    EXPECT_EQ(dlg.windowTitle(), "About Velora ZeradUvir");
    EXPECT_EQ(dlg.lblTitle->text(), "Velora ZeradUvir");
    EXPECT_EQ(dlg.lblVersion->text(), "Version 1.1.268");
    EXPECT_EQ(dlg.lblDescription->text(), "Create multipage TIFF and PDF files.");
    EXPECT_EQ(dlg.lblEdition->text(), QString(APP_COMMENTS));
    EXPECT_EQ(dlg.lblTrademark->text(), QString(APP_TRADEMARK));
    EXPECT_EQ(dlg.lblCompany->text(), QString(APP_COMPANY));
    EXPECT_EQ(dlg.lblCopyright->text(), QString(APP_COPYRIGHT));
    EXPECT_EQ(dlg.cmdOK->text(), "OK");
    for (const char* name : {"lblTitle", "lblEdition", "lblVersion", "lblDescription", "lblTrademark", "lblCompany",
                             "lblCopyright", "lblDrumlin", "Image1", "cmdOK"})
        EXPECT_NE(dlg.findChild<QWidget*>(name), nullptr) << name;
}

TEST(AboutBox, LinkAndPictureOpenTheWebSiteOncePerClick)
{
    frmAbout dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Clicks close to the label's top left corner; without a point, as for Image1 below,
    // mouseClick aims at the widget's centre.
    QTest::mouseClick(dlg.lblDrumlin, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    // ASSERT rather than EXPECT, since the next line indexes the list.
    ASSERT_EQ(fakeUi().openedUrls.size(), 1u);
    EXPECT_EQ(fakeUi().openedUrls[0], QUrl(APP_HOME_URL));
    QTest::mouseClick(dlg.Image1, Qt::LeftButton);
    ASSERT_EQ(fakeUi().openedUrls.size(), 2u);
    EXPECT_EQ(fakeUi().openedUrls[1], QUrl(APP_HOME_URL));
    EXPECT_TRUE(fakeUi().messages.empty());
    EXPECT_TRUE(dlg.isVisible());
    QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(AboutBox, ADesktopWithoutABrowserIsReported)
{
    // Has to be set before OpenWebSite() runs, because the failed opening is what produces the
    // message.
    fakeUi().openUrlResult = false;
    frmAbout dlg;
    dlg.OpenWebSite();
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(APP_HOME_URL));
    EXPECT_EQ(fakeUi().messages[0].title, "Velora ZeradUvir");
}

TEST(XPLooks, SetsTheStyleAndPaletteOnce)
{
    InitXPLooks();
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              QApplication::style()->standardPalette().color(QPalette::Window));
    // A palette set afterwards is not reset by a second call.
    const QPalette before = QApplication::palette();
    QPalette changed = before;
    // An arbitrary colour unlike the standard one, so a second reset would show.
    changed.setColor(QPalette::Window, QColor(1, 2, 3));
    QApplication::setPalette(changed);
    InitXPLooks();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(1, 2, 3));
    QApplication::setPalette(before);
}
