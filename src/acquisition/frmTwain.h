#pragma once
// The scanner dialog: starts an acquisition on its image box and, for every
// image received, queues it into the basket or saves it to disk as single
// pages or one multipage TIFF/PDF file.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>

class CaptureHost;
class ImageBox;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QWidget;

class frmTwain : public QDialog {
    Q_OBJECT
public:
    // host, when given, receives what the dialog captures.
    explicit frmTwain(QWidget* owner = nullptr, CaptureHost* host = nullptr);
    ~frmTwain() override;

    ImageBox* ImageBox1 = nullptr;
    QLabel* lblSize = nullptr;
    QWidget* picAcquire = nullptr;
    std::array<QRadioButton*, 2> optAcquire{}; // 0 queue, 1 disk
    QGroupBox* fraOptions = nullptr;
    QWidget* picSave = nullptr;
    std::array<QRadioButton*, 2> optFile{}; // 0 single-page files, 1 one multipage file
    QComboBox* cboSinglepage = nullptr;
    QComboBox* cboMultipage = nullptr;
    QLineEdit* txtFileName = nullptr;
    QLineEdit* txtFolder = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QCheckBox* chkOverwrite = nullptr;
    QPushButton* cmdAcquire = nullptr;
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdfit = nullptr;
    QLabel* picFit = nullptr;
    QMenu* mnuFitParent = nullptr;
    std::array<QAction*, 2> mnuFit{}; // 0 "Best Fit", 1 "Actual Size"

    void subLoadTwainSettings();
    void subSaveTwainSettings();
    void optAcquire_Click(int index);
    void optFile_Click(int index);
    void cmdAcquire_Click();
    void ImageBox1_ScannedImageReady();
    void cmdfit_Click();
    void mnuFit_Click(int index);
    void cmdBrowse_Click();
    void cmdExit_Click();

    // The disk folder as used in names: the trimmed text with a separator at its end.
    QString outputFolder() const;
    // The files written by the last acquisition, in order (multipage file last).
    QStringList writtenFiles() const { return written_; }

    // A window close while images arrive waits for the run to end.
    void done(int result) override;

private:
    CaptureHost* host_ = nullptr;
    void Form_Unload();
    // A name that no file has, unless replacing was chosen: " (2)", " (3)" ...
    // go before the extension.
    QString freeName(const QString& path) const;
    void finishRun();
    void note(const QString& message);

    quint8 acquireMode_ = 0;
    quint8 fileMode_ = 0;
    bool running_ = false; // from "Acquire" until the run has ended
    bool closeAfterRun_ = false;
    int closeResult_ = 0;
    bool unloaded_ = false;
    // The multipage files of the run being received, once it has pages of them.
    QString tiffPath_;
    QString pdfPath_;
    QStringList written_;
    QStringList problems_;
};
