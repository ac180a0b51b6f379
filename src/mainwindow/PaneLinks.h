/*
 * A single object implements the four host interfaces over one reference to the main window, so it
 * can be handed to each pane as that pane's own host. It keeps no state besides that reference:
 * answers are fetched from the window or its panes on each call, and a setter changes them
 * directly.
 */
#pragma once
// What the panes ask of the window they lie in, answered from the window and
// its other panes: a pane knows its host interface only, never frmMain.
#include "mainwindow/BasketHost.h"
#include "mainwindow/FolderHost.h"
#include "mainwindow/MetadataPane.h"
#include "mainwindow/PreviewPane.h"

class frmMain;

// Where several bases declare the same function, one override here answers for all of them, so
// changing it affects each pane that calls it.
class PaneLinks final : public BasketHost, public FolderHost, public MetadataHost, public PreviewHost {
public:
    // Only binds the reference and calls nothing on the window, so the panes need not exist yet;
    // they must exist before a call that reaches them.
    explicit PaneLinks(frmMain& window) : w_(window) {}

    // The window's own.
    void setPanelText(const QString& key, const QString& text) override;
    QLabel* panel(const QString& key) const override;
    QLabel* panelIcon(const QString& key) const override;
    void subShowUnreadableFiles(const QString& folderPath, const QString& description) override;
    void subResize() override;
    void subUpdateForm() override;
    bool inEditMode() const override;
    void CmdPreviewEdit_Click() override;
    QWidget* folderWindow() override;
    QLabel* pictureBox(const QString& name) const override;
    void setActiveListName(const QString& name) override;
    EditPane* editPane() const override;
    BasketPane* basketPane() const override;
    QWidget* basketWindow() override;
    FolderPane* folderPane() const override;
    PreviewPane* previewPane() const override;
    const QString& activeListName() const override;
    void saveBasketAsScreensaver() override;
    void subSetBasketJobRunning(bool running) override;
    void subBasketAddEnded() override;

    // Between the panes.
    void previewFolderRow(QTreeWidgetItem* item) override;
    QString previewedFilePath() const override;
    void forgetPreview() override;
    bool previewSuppressed() const override;
    void setPreviewSuppressed(bool suppressed) override;
    QTreeView* previewStepList() const override;
    void previewSaveAsGreeting() override;
    void previewMetadataCleared() override;
    void previewMetadataToShow(ImageCore* box, const QString& path) override;
    ImageBox* metadataBox() const override;
    // Gives the same path as previewedFilePath(), under the name the metadata pane's interface
    // uses.
    QString metadataFile() const override;
    void showMetadataBeside(bool show) override;

private:
    // Not owned; the window must outlive this object.
    frmMain& w_;
};
