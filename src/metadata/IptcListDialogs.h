#pragma once
// The IPTC supplemental categories with the urgency, and the keywords: list
// dialogs filled from the previewed image. OK accepts; the caller reads the
// lists and writes them.
#include <QDialog>

class ImageCore;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The urgency a text of the category dialog's box stands for: "None" is 0,
// otherwise the number at the start of the text, to the nearest whole number.
// False when that is outside 0..9.
bool fncUrgencyFromText(const QString& text, int* urgency);
extern const QString kUrgencyRangeMessage;

class frmIPTCCategory : public QDialog {
    Q_OBJECT
public:
    explicit frmIPTCCategory(QWidget* owner = nullptr);
    void subSetup(ImageCore* box);

    QLabel* lblSupCat = nullptr;
    QListWidget* lstSupCats = nullptr;
    QLineEdit* txtSupCatAdd = nullptr;
    QPushButton* cmdAddSupCat = nullptr;
    QPushButton* cmdDelSupCat = nullptr;
    QLabel* lblUrgency = nullptr;
    QComboBox* cboUrgency = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdAddSupCat_Click();
    void cmdDelSupCat_Click();
    void cmdOK_Click();
};

class frmIPTCKeywords : public QDialog {
    Q_OBJECT
public:
    explicit frmIPTCKeywords(QWidget* owner = nullptr);
    void subSetup(ImageCore* box);

    QListWidget* lstKeywords = nullptr;
    QLineEdit* txtKeywordAdd = nullptr;
    QPushButton* cmdAddKeyword = nullptr;
    QPushButton* cmdDelKeyword = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdAddKeyword_Click();
    void cmdDelKeyword_Click();
    void cmdOK_Click();
};
