#pragma once
// The settings dialog: tool tips, the folder list's thumbnail size, full-row
// selection and file-size style, the preview background colour, and the base
// names and folders of captures and scans; a fourth page lists the file
// lists' keyboard shortcuts. Filled from SettingsRecord when it loads; OK
// writes the record back and hands over to ApplySettings, Cancel stores nothing.
#include <QColor>
#include <QDialog>
#include <QtGlobal>
#include <functional>

struct SettingsRecordType;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTreeWidget;

// The colour a stored colour value stands for (0x00BBGGRR, or system colour
// 0x800000nn resolved against the application palette).
QColor fncColorFromValue(qint32 value);

class frmSettings : public QDialog {
    Q_OBJECT
public:
    static constexpr qint16 ThumbSizeMin = 20;
    static constexpr qint16 ThumbSizeMax = 300;

    explicit frmSettings(QWidget* parent = nullptr);
    ~frmSettings() override;

    // Called after OK has stored the record, before the dialog closes; the
    // main window sets it to re-apply the settings.
    std::function<void()> ApplySettings;

    void subSetup();
    void subThumbSizeDefault(QLineEdit* textBox);
    void subThumbSizeClamp(QLineEdit* textBox);
    void subFillShortcutList();

    // The colour value the swatch shows.
    qint32 PreviewBackColor() const { return m_previewBackColor; }

    QTabBar* tbsSettings = nullptr;
    QWidget* picGeneral = nullptr;
    QWidget* picCapture = nullptr;
    QWidget* picTwain = nullptr;
    QWidget* picShortcuts = nullptr;
    QCheckBox* chkAllowTip = nullptr;
    QGroupBox* frameFolder = nullptr;
    QCheckBox* chkFolderFullRowSelect = nullptr;
    QLineEdit* txtFolderThumbnailWidth = nullptr;
    QLineEdit* txtFolderThumbnailHeight = nullptr;
    QRadioButton* optFileSize[2] = {nullptr, nullptr}; // objectNames optFileSize_0, optFileSize_1
    QWidget* picPreviewBackground = nullptr;
    QLineEdit* txtCaptureGeneric = nullptr;
    QLineEdit* txtCaptureFolder = nullptr;
    QPushButton* cmdCaptureBrowse = nullptr;
    QLineEdit* txtTwainGeneric = nullptr;
    QLineEdit* txtTwainFolder = nullptr;
    QPushButton* cmdTwainBrowse = nullptr;
    QTreeWidget* lvShortcuts = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

public Q_SLOTS:
    void cmdOK_Click();
    void cmdCancel_Click();
    void tbsSettings_Click(int index);
    void picPreviewBackground_Click();
    void cmdCaptureBrowse_Click();
    void cmdTwainBrowse_Click();

private:
    void fill(const SettingsRecordType& record);
    void setPreviewBackColor(qint32 value);

    qint32 m_previewBackColor = 0;
};
