#pragma once
// The attribute dialogs: editing one metadata value and choosing a new
// editable EXIF attribute. They take the attribute they show and hand back
// what OK produced; they never touch the image or the file.
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class ucDateTimePicker;

// One attribute as the dialogs and the metadata pane exchange it.
struct AttributeValue {
    QString Name;
    QString Value; // the text the list shows
    // A date attribute's value as a date, beside its text: in, the row's date
    // (invalid when the row holds none: the text is read instead); out, the
    // picked day with the time of day kept. The caller writes this value, so
    // no date text is read back in a locale that may take it another way.
    QDateTime Date;
};

// "m/d/yyyy" and "h:mm:ss AM/PM" with the system's separators.
QString fncAttributeDateText(const QDate& date);
QString fncAttributeTimeText(const QTime& time);

class frmExifEditAttribute : public QDialog {
    Q_OBJECT
public:
    explicit frmExifEditAttribute(const AttributeValue& current, QWidget* owner = nullptr);

    // After OK, the new value when it differs from the one shown; nothing
    // after Cancel or when OK left the value as it was.
    const std::optional<AttributeValue>& changed() const { return changed_; }

    QLabel* lblAttribute = nullptr;
    QLineEdit* txtAttribute = nullptr;
    QLabel* lblValue = nullptr;
    QLineEdit* txtValue = nullptr;
    ucDateTimePicker* ucDateTime = nullptr;
    QLabel* lblDateFormat = nullptr; // how a typed date is read; shown with the picker only
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdOK_Click();
    void cmdCancel_Click();

private:
    AttributeValue current_;
    std::optional<AttributeValue> changed_;
    bool datePicked_ = false;
    QDateTime old_; // the value as a date; invalid when it was empty or no date
    QString TimePart;
};

class frmExifNewAttribute : public QDialog {
    Q_OBJECT
public:
    // list: the EXIF list whose attributes are not offered again.
    explicit frmExifNewAttribute(const QTreeWidget* list, QWidget* owner = nullptr);

    // After OK, the chosen attribute and its value; nothing after Cancel.
    const std::optional<AttributeValue>& chosen() const { return chosen_; }

    QLabel* lblAttribute = nullptr;
    QComboBox* cmbAttribute = nullptr;
    QLabel* lblValue = nullptr;
    QLineEdit* txtValue = nullptr;
    ucDateTimePicker* ucDateTime = nullptr;
    QLabel* lblDateFormat = nullptr; // how a typed date is read; shown with the picker only
    // The time of day a picked date is stored with, said while the picker shows.
    QLabel* lblTimeOfDay = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmbAttribute_Click();
    void ucDateTime_DateChanged();
    void cmdOK_Click();
    void cmdCancel_Click();

private:
    std::optional<AttributeValue> chosen_;
    bool datePicked_ = false;
    QString TimePart;
    QTime timeOfDay_; // the time TimePart shows
};
