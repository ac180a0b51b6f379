/*
 * Gives each test a fresh main window and a temporary folder, with helpers to write images, list a
 * folder in the folder pane and read its rows back. A test makes and fills a folder first, then
 * calls list(), and only then looks at rows.
 */
#pragma once
// A main window for tests, never shown, with folders of image files made on the spot.
#include "../platform/test_image_fixtures.h"
#include "FakeUi.h"
#include "controls/ListViewHelpers.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/frmMain.h"
#include "qstring_print.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

class MainFormTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<frmMain> form;

    void SetUp() override
    {
        form = std::make_unique<frmMain>();
        // A fatal failure in SetUp makes gtest skip the test body, so tests can use form without
        // checking it.
        ASSERT_FALSE(form->refused());
        form->resize(1100, 800);
        form->subResize();
    }
    void TearDown() override { form.reset(); }

    QString folder(const QString& name) const
    {
        // mkpath also succeeds for a folder that already exists, so asking twice for one name is
        // fine.
        QDir(dir.path()).mkpath(name);
        return dir.filePath(name);
    }
    static void jpeg(const QString& path, int w, int h, QRgb colour = qRgb(200, 30, 30))
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(colour);
        fixtures::saveQt(img, path, "jpeg", 90);
    }
    static void png(const QString& path, int w, int h, QRgb colour = qRgb(0, 0, 255))
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(colour);
        fixtures::saveQt(img, path, "png");
    }
    void list(const QString& path, long viewMode)
    {
        // Set before the call below, which is given only the path.
        SettingsRecord.FolderViewOptions.ViewMode = viewMode;
        form->folderPane()->ftvBrowse_FolderSelected(path);
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (int i = 0; i < form->folderPane()->lvFolder->topLevelItemCount(); ++i)
            names << form->folderPane()->lvFolder->topLevelItem(i)->text(0);
        return names;
    }
    QTreeWidgetItem* row(const QString& name) const
    {
        for (int i = 0; i < form->folderPane()->lvFolder->topLevelItemCount(); ++i)
            if (form->folderPane()->lvFolder->topLevelItem(i)->text(0) == name)
                return form->folderPane()->lvFolder->topLevelItem(i);
        // Null means no row has that name; with duplicates the topmost row wins.
        return nullptr;
    }
};
