#pragma once
// The options panel shown inside the multipage save and append dialogs. Every
// choice goes straight into the options record it edits, so it stays even
// when the dialog is cancelled.
#include <QWidget>

struct MultiPageOptionsType;
class QCheckBox;
class QComboBox;
class QLabel;

class frmDialogExtension : public QWidget {
    Q_OBJECT
public:
    // Filled from options; options must outlive the panel.
    explicit frmDialogExtension(MultiPageOptionsType& options, QWidget* parent = nullptr);

    QLabel* lblColorFormat;
    QComboBox* cboColorFormat;
    QWidget* picTIFF;
    QLabel* Label1;
    QComboBox* cboTIFFCompression;
    QWidget* picAppendMode;
    QLabel* Label2;
    QComboBox* cboAppendMode;
    QLabel* Label3;
    QComboBox* cboOutputMode;
    QCheckBox* chkProcessEditingList;
    QLabel* lblMessage;
    QLabel* Image1;

    static QString initialMessage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MultiPageOptionsType& options_;
};
