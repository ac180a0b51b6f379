#pragma once
// The option dialogs of the packages: frmScreenSaverOptions for screensavers
// and slideshows, frmExecutable for greetings. Each shows its stored options;
// its command button stores the choices and fills the package record, and the
// caller then writes the package.
#include <QDialog>
#include <array>

class Hyperlink;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QWidget;

// The colour a colour button shows (0x00BBGGRR).
qint32 fncButtonBackColor(const QPushButton* button);
void subSetButtonBackColor(QPushButton* button, qint32 color);

class frmScreenSaverOptions : public QDialog {
    Q_OBJECT
public:
    explicit frmScreenSaverOptions(QWidget* owner = nullptr);

    QGroupBox* Frame1;
    std::array<QRadioButton*, 2> OptType{};
    QLabel* Label5;
    QPushButton* cmdPageBackgroundColor;
    QLabel* Label7;
    QLineEdit* txtInterval;
    QScrollBar* vsInterval;
    QLabel* Label2;
    QSlider* sldQuality;
    QLabel* lblQuality;
    QLabel* Label4;
    QCheckBox* chkProcessEditingList;
    QPushButton* cmdCreate;
    QPushButton* cmdCancel;
    QLabel* lblNote;
    Hyperlink* lblDrumlin;

    void cmdPageBackgroundColor_Click();
    void cmdCreate_Click();
    void cmdCancel_Click();
    void txtInterval_Change();
    void txtInterval_LostFocus();
    void vsInterval_Change();
    void sldQuality_Change();
    void lblDrumlin_Click();

private:
    void subLoadSaverSettings();
};

class frmExecutable : public QDialog {
    Q_OBJECT
public:
    explicit frmExecutable(QWidget* owner = nullptr);

    QLabel* lblStyle;
    QGroupBox* FrameNothing;
    QGroupBox* frameRollingText;
    QLabel* Label1;
    QLineEdit* txtRaining;
    QLabel* lblRollingColor;
    QPushButton* cmdRollingTextColor;
    QGroupBox* frameClock;
    std::array<QRadioButton*, 2> optClock{};
    QCheckBox* chkDate;
    QPushButton* cmdDateColor;
    QLabel* lblDigitalClockColor;
    QPushButton* cmdDigitalClockColor;
    QWidget* picClock;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QPushButton* cmdHour;
    QPushButton* cmdMinute;
    QPushButton* cmdSecond;
    QPushButton* cmdCreate;
    QPushButton* cmdCancel;
    QLabel* lblNote;
    Hyperlink* lblDrumlin;

    // The style chosen at Create (-1 when none was selected).
    qint16 chosenStyle() const { return chosenStyle_; }

    void lstStyles_Click();
    void optClock_Click(int index);
    void chkDate_Click();
    void colorButton_Click(QPushButton* button);
    void cmdCreate_Click();
    void lblDrumlin_Click();

private:
    void subSetup();
    // The style list ("lstStyles"), a list widget of the dialog's own.
    QListView* lstStyles = nullptr;
    qint16 chosenStyle_ = -1;
};
