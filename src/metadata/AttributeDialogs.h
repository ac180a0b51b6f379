#pragma once
// The attribute dialogs: editing one metadata value and choosing a new
// editable EXIF attribute. They exchange name and value with the main window
// through the shared values below and never touch the image or the file.
#include <QDateTime>
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class ucDateTimePicker;

extern QString strAttributeName;
extern QString strAttributeValue;
// True only when OK produced a new value, until the main window has acted on it.
extern bool bAttributeChanged;
// A date attribute's value as a date, beside its text: in, the row's date
// (invalid when the row holds none: the text is read instead); out, the
// picked day with the time of day kept. The caller writes this value, so no
// date text is read back in a locale that may take it another way.
extern QDateTime dtAttributeValue;

// "m/d/yyyy" and "h:mm:ss AM/PM" with the system's separators.
QString fncAttributeDateText(const QDate& date);
QString fncAttributeTimeText(const QTime& time);

class frmExifEditAttribute : public QDialog {
    Q_OBJECT
public:
    explicit frmExifEditAttribute(QWidget* owner = nullptr);

    QLabel* lblAttribute = nullptr;
    QLineEdit* txtAttribute = nullptr;
    QLabel* lblValue = nullptr;
    QLineEdit* txtValue = nullptr;
    ucDateTimePicker* ucDateTime = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdOK_Click();
    void cmdCancel_Click();

private:
    bool datePicked_ = false;
    QDateTime old_; // the value as a date; invalid when it was empty or no date
    QString TimePart;
};

class frmExifNewAttribute : public QDialog {
    Q_OBJECT
public:
    // list: the EXIF list whose attributes are not offered again.
    explicit frmExifNewAttribute(const QTreeWidget* list, QWidget* owner = nullptr);

    QLabel* lblAttribute = nullptr;
    QComboBox* cmbAttribute = nullptr;
    QLabel* lblValue = nullptr;
    QLineEdit* txtValue = nullptr;
    ucDateTimePicker* ucDateTime = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmbAttribute_Click();
    void ucDateTime_DateChanged();
    void cmdOK_Click();
    void cmdCancel_Click();

private:
    bool datePicked_ = false;
    QString TimePart;
    QTime timeOfDay_; // the time TimePart shows
};
