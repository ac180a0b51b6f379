/*
 * Builds the edit mode widgets under one parentless host widget, so a test can pass them to an
 * EditSession or to the panel builder on their own. The Qt widgets hang from host directly or
 * through picDialog and picEditPreview, so host frees them and the raw pointers must not outlive
 * the fixture. Both task views have to exist before the constructor's last step ties the task list
 * to them.
 */
#pragma once
// The widgets of edit mode as a window would make them, without the window:
// the task pane, the sixteen option panels, the task views and their buttons.
#include "controls/isExplorerBar.h"
#include "editing/EditSession.h"
#include "editing/TaskList.h"
#include "editing/TaskListViews.h"
#include "platform/ImageBox.h"

#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>
#include <memory>

struct EditPane {
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    EditPaneWidgets w;
    ImageBox* box = nullptr;
    TaskList* tasks = nullptr;

    EditPane()
    {
        QWidget* h = host.get();
        box = new ImageBox(h);
        tasks = new TaskList(h);
        w.eb = new isExplorerBar(h);
        w.picDialog = new QWidget(h);
        w.picEditPreview = new QWidget(h);
        w.lvEdit = new QTreeWidget(h);
        w.lvEditPreview = new QTreeWidget(w.picEditPreview);
        for (size_t i = 0; i < 4; ++i) {
            w.cmdEditBar[i] = new QPushButton(h);
            w.cmdEditPreview[i] = new QPushButton(w.picEditPreview);
        }
        w.cmdReset = new QPushButton(h);
        w.cmdOriginalImage = new QPushButton(h);
        for (QWidget*& p : w.taskPanels)
            p = new QWidget(w.picDialog);
        w.cboMergeStyle = new QComboBox(h);
        w.cboMergeStyle->addItems({"Single", "Centre", "Tile", "Wrap"});
        w.ComboFilter = new QComboBox(h);
        w.ComboFilter->addItems({"Bilinear", "Hermite", "Bell"});
        w.cboPosition = new QComboBox(h);
        // Ten entries give the indexes 0 to 9; a text at a clicked point selects index 9.
        for (int i = 0; i < 10; ++i)
            w.cboPosition->addItem(QStringLiteral("Position %1").arg(i));
        w.comboFontSize = new QComboBox(h);
        for (int size : {8, 10, 12, 24})
            w.comboFontSize->addItem(QString::number(size));
        w.ComboFontFamily = new QComboBox(h);
        w.ComboFontFamily->addItems({"Alpha Sans", "Beta Serif", "Gamma Mono"});
        // The last argument is null because this pane has no batch view.
        subShowTaskList(tasks, w.lvEdit, w.lvEditPreview, nullptr);
    }
};
