#pragma once
// The options dialog of single-page batch saving. It edits
// SettingsRecord.SinglePageOptions: the naming and destination choices the
// moment an option button is chosen, the rest when Save is pressed.
#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmSaveSinglePage : public QDialog {
    Q_OBJECT
public:
    explicit frmSaveSinglePage(QWidget* owner = nullptr);

    QGroupBox* Frame1;
    QComboBox* cboFormat;
    QLabel* lblColorFormat;
    QComboBox* cboColorFormat;
    QLabel* Label2;
    QComboBox* cboTIFFCompression;
    QLabel* Image1;

    QGroupBox* Frame2;
    std::array<QRadioButton*, 3> OptName{};
    QComboBox* cboRenamePrefix;
    QComboBox* cboSeparator1;
    QComboBox* cboSeparator2;
    QComboBox* cboRenameSuffix;
    QLineEdit* txtRenameGeneric;
    QComboBox* cboRenameGeneric;

    QGroupBox* Frame3;
    std::array<QRadioButton*, 2> optDestinationFolder{};
    QLineEdit* txtDestinationFolder;
    QPushButton* cmdBrowseFolder;
    QCheckBox* chkOverwrite;

    QCheckBox* chkProcessEditingList;

    QGroupBox* frameMetadata;
    QCheckBox* chkImportEXIF;
    QLineEdit* txtImportEXIF;
    QPushButton* cmdImportEXIF;
    QCheckBox* chkImportIPTC;
    QLineEdit* txtImportIPTC;
    QPushButton* cmdImportIPTC;

    QPushButton* cmdStarConversion;
    QPushButton* cmdCancel;

    void cboFormat_Click();
    void OptName_Click(int index);
    void optDestinationFolder_Click(int index);
    void chkImportEXIF_Click();
    void chkImportIPTC_Click();
    void cmdBrowseFolder_Click();
    void cmdImportEXIF_Click();
    void cmdImportIPTC_Click();
    void cmdStarConversion_Click();
    void cmdCancel_Click();
    // The number of pages the run will count (the counter's range depends on it).
    void setPageCount(int pages) { pageCount_ = pages; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void subShowDestination();
    // The three examples follow the format and what is typed in the naming boxes.
    void subShowExamples();
    int pageCount_ = 1;
};
