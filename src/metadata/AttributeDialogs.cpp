/*
 * Lets the user change one metadata value or add a new EXIF attribute, using a text box for plain
 * values and a date picker for dates. Both constructors build their controls with the same helpers
 * and connect them to the handlers below. datePicked_ decides which of the two controls is shown
 * and which one OK reads. OK leaves its result in an optional member before it closes the dialog
 * and Cancel empties that member, so a caller reads the result after the dialog has closed. A date
 * result carries its text and a QDateTime made from the same day.
 */
#include "metadata/AttributeDialogs.h"

#include "controls/DateGrid.h"
#include "controls/ucDateTimePicker.h"
#include "foundation/GenericFunctions.h"
#include "metadata/ExifAttributes.h"
#include "metadata/ExifValueTexts.h"
#include "metadata/MetadataServices.h"
#include "metadata/MetadataWriter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Keeps what stands before the first space of the full date text: "3/7/2024 2:05:09 PM" gives
// "3/7/2024". It relies on the date part holding no space itself.
QString fncAttributeDateText(const QDate& date)
{
    return fncMetadataDateText(dategrid::wallClock(date)).section(QLatin1Char(' '), 0, 0);
}

// The day is only a carrier for the time and is cut off again. The section runs from field 1 to
// the end, so "1/1/2000 2:05:09 PM" gives "2:05:09 PM"; stopping at field 1 would lose the "PM".
QString fncAttributeTimeText(const QTime& time)
{
    return fncMetadataDateText(dategrid::wallClock(QDate(2000, 1, 1), time)).section(QLatin1Char(' '), 1);
}

namespace {

// The parent owns the new widget, so callers must not delete it. The object name lets the widget
// be found by name later.
template <typename T>
T* named(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

ucDateTimePicker* makePicker(QWidget* parent)
{
    auto* picker = named<ucDateTimePicker>(parent, "ucDateTime");
    picker->InitProperties(parent->font());
    picker->setDescriptionFormat(QStringLiteral("d mmm yyyy"));
    return picker;
}

// Label, value row (text box and picker in the same place) and the buttons.
// Returns the date hint, shown only while the picker is.
QLabel* layOut(QDialog* dialog, QLabel* lblAttribute, QWidget* attribute, QLabel* lblValue, QLineEdit* txtValue,
               ucDateTimePicker* picker, QPushButton* ok, QPushButton* cancel)
{
    // Room for a caption or a copyright line, and for the dialog's title.
    txtValue->setMinimumWidth(txtValue->fontMetrics().averageCharWidth() * 48);
    // Giving the dialog to the grid's constructor installs the grid as the dialog's layout.
    // frmExifNewAttribute relies on this when it fetches the grid through layout() to add one more
    // row.
    auto* grid = new QGridLayout(dialog);
    grid->addWidget(lblAttribute, 0, 0);
    grid->addWidget(attribute, 0, 1);
    grid->addWidget(lblValue, 1, 0);
    grid->addWidget(txtValue, 1, 1);
    // The picker shares cell (1, 1) with the text box, so only one of them may be visible at a
    // time; showValueBox keeps to that.
    grid->addWidget(picker, 1, 1);
    // How a typed date is read: the locale's own form, which it reads first.
    auto* hint = new QLabel(dategrid::localeDateHint(), dialog);
    hint->setObjectName(QStringLiteral("lblDateFormat"));
    hint->hide();
    grid->addWidget(hint, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    return hint;
}

// The value row shows the picker (with its hint) or the text box, which takes the focus.
void showValueBox(bool date, QLineEdit* txtValue, ucDateTimePicker* picker, QLabel* hint)
{
    // Visibility changes come first and focus last, because Qt moves the focus on by itself when
    // the widget that has it is hidden.
    picker->setVisible(date);
    hint->setVisible(date);
    txtValue->setVisible(!date);
    if (date)
        picker->Text1()->setFocus();
    else
        txtValue->setFocus();
}

} // namespace

frmExifEditAttribute::frmExifEditAttribute(const AttributeValue& current, QWidget* owner)
        : QDialog(owner), current_(current)
{
    setObjectName(QStringLiteral("frmExifEditAttribute"));
    setWindowTitle(QStringLiteral(" Edit Attribute"));
    lblAttribute = new QLabel(QStringLiteral("Attribute"), this);
    txtAttribute = named<QLineEdit>(this, "txtAttribute");
    txtAttribute->setReadOnly(true);
    lblValue = new QLabel(QStringLiteral("Value"), this);
    txtValue = named<QLineEdit>(this, "txtValue");
    ucDateTime = makePicker(this);
    cmdOK = named<QPushButton>(this, "cmdOK");
    cmdOK->setText(QStringLiteral("OK"));
    cmdCancel = named<QPushButton>(this, "cmdCancel");
    cmdCancel->setText(QStringLiteral("Cancel"));
    lblDateFormat = layOut(this, lblAttribute, txtAttribute, lblValue, txtValue, ucDateTime, cmdOK, cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    txtAttribute->setText(current_.Name);
    txtValue->setText(current_.Value);
    datePicked_ = fncIsIPTCDate(current_.Name) || fncIsEXIFDate(current_.Name);
    // The row's own date wins over its text, which is parsed only when that date is invalid. An
    // empty value leaves old_ invalid, and cmdOK_Click then counts whatever day is picked as a
    // change.
    if (datePicked_) {
        if (!current_.Value.isEmpty())
            old_ = current_.Date.isValid() ? current_.Date : fncMetadataTextToDate(current_.Value);
        // A value that is no date starts from today, as an empty one does.
        if (old_.isValid()) {
            ucDateTime->setDateSelected(old_.date());
            TimePart = fncAttributeTimeText(old_.time());
        } else {
            ucDateTime->setDateSelected(QDate::currentDate());
        }
    } else {
        subCaretToEnd(txtValue);
    }
    // The name cannot be changed: typing goes to the value.
    showValueBox(datePicked_, txtValue, ucDateTime, lblDateFormat);
}

void frmExifEditAttribute::cmdOK_Click()
{
    // changed_ is emptied first, so an OK that finds no difference closes the dialog with no
    // result.
    changed_.reset();
    if (!datePicked_) {
        const QString value = txtValue->text().trimmed();
        if (value != current_.Value)
            changed_ = AttributeValue{current_.Name, value, current_.Date};
    } else {
        const QDate picked = ucDateTime->DateSelected().date();
        // Only the day is compared, since the picker does not change the time of day here. With an
        // old value of March 5, 2024, 14:30:00, picking March 5 gives no change, while March 6
        // gives "3/6/2024 2:30:00 PM" and the same moment as a QDateTime.
        if (!(old_.isValid() && old_.date() == picked))
            changed_ = AttributeValue{current_.Name, fncAttributeDateText(picked) + QLatin1Char(' ') + TimePart,
                                      dategrid::wallClock(picked, old_.time())};
    }
    accept();
}

void frmExifEditAttribute::cmdCancel_Click()
{
    changed_.reset();
    reject();
}

frmExifNewAttribute::frmExifNewAttribute(const QTreeWidget* list, QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmExifNewAttribute"));
    setWindowTitle(QStringLiteral("Add New Attribute"));
    lblAttribute = new QLabel(QStringLiteral("Select an Attribute"), this);
    cmbAttribute = named<QComboBox>(this, "cmbAttribute");
    lblValue = new QLabel(QStringLiteral("Value"), this);
    txtValue = named<QLineEdit>(this, "txtValue");
    ucDateTime = makePicker(this);
    cmdOK = named<QPushButton>(this, "cmdOK");
    cmdOK->setText(QStringLiteral("OK"));
    cmdCancel = named<QPushButton>(this, "cmdCancel");
    cmdCancel->setText(QStringLiteral("Cancel"));
    lblDateFormat = layOut(this, lblAttribute, cmbAttribute, lblValue, txtValue, ucDateTime, cmdOK, cmdCancel);
    // A new date has no time of day of its own: the one it gets is said.
    lblTimeOfDay = named<QLabel>(this, "lblTimeOfDay");
    lblTimeOfDay->hide();
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(lblTimeOfDay, 4, 1);

    // Attributes the list already holds are left out, so the choice cannot add one of them a
    // second time.
    for (const QString& name : EditableEXIFNames)
        if (fncAttributeNotInList(list, name))
            cmbAttribute->addItem(name);
    // The notice is an ordinary entry of the box. With the box disabled no choice can be made, so
    // OK stays disabled and the notice cannot be returned as a name.
    if (cmbAttribute->count() == 0) {
        cmbAttribute->addItem(QStringLiteral("No editable attribute to add!"));
        cmbAttribute->setCurrentIndex(0);
        cmbAttribute->setEnabled(false);
    } else {
        // No entry is preselected: the value controls and OK wait until the user has chosen a
        // name.
        cmbAttribute->setCurrentIndex(-1);
    }
    txtValue->setEnabled(false);
    ucDateTime->setEnabled(false);
    cmdOK->setEnabled(false);
    txtValue->show();
    ucDateTime->hide();

    // activated comes only from the user's choice, also when the same entry is chosen again;
    // setCurrentIndex in code does not send it.
    connect(cmbAttribute, &QComboBox::activated, this, [this] { cmbAttribute_Click(); });
    // Text of nothing but spaces counts as empty, matching the trimming in cmdOK_Click.
    connect(txtValue, &QLineEdit::textChanged, this,
            [this] { cmdOK->setEnabled(!txtValue->text().trimmed().isEmpty()); });
    connect(ucDateTime, &ucDateTimePicker::DateChanged, this, [this] { ucDateTime_DateChanged(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

void frmExifNewAttribute::cmbAttribute_Click()
{
    datePicked_ = fncIsEXIFDate(cmbAttribute->currentText());
    if (datePicked_) {
        ucDateTime->setDateSelected(QDateTime::currentDateTime());
        // Called directly so that the time and its label are filled in even if setting the date
        // sends no DateChanged.
        ucDateTime_DateChanged();
        ucDateTime->setEnabled(true);
        cmdOK->setEnabled(true);
    } else {
        txtValue->setEnabled(true);
        // Text typed earlier survives a detour to a date attribute, so the state of OK is worked
        // out again from what the box holds now.
        cmdOK->setEnabled(!txtValue->text().trimmed().isEmpty());
    }
    showValueBox(datePicked_, txtValue, ucDateTime, lblDateFormat);
    lblTimeOfDay->setVisible(datePicked_);
}

void frmExifNewAttribute::ucDateTime_DateChanged()
{
    // The clock is read at each date change. timeOfDay_ and TimePart must be set together, because
    // the result takes its QDateTime from the first and its text from the second: 14:05:09 is
    // shown as "2:05:09 PM".
    timeOfDay_ = QTime::currentTime();
    TimePart = fncAttributeTimeText(timeOfDay_);
    lblTimeOfDay->setText(QStringLiteral("Stored with the time of day %1").arg(TimePart));
}

void frmExifNewAttribute::cmdOK_Click()
{
    AttributeValue chosen;
    chosen.Name = cmbAttribute->currentText();
    if (!datePicked_) {
        chosen.Value = txtValue->text().trimmed();
    } else {
        // An empty TimePart means no time has been taken yet, so it is taken now, before either
        // form of the date is built.
        if (TimePart.isEmpty())
            ucDateTime_DateChanged();
        const QDate picked = ucDateTime->DateSelected().date();
        chosen.Value = fncAttributeDateText(picked) + QLatin1Char(' ') + TimePart;
        chosen.Date = dategrid::wallClock(picked, timeOfDay_);
    }
    // The result is stored before accept(), which ends the dialog and lets the caller read it.
    chosen_ = std::move(chosen);
    accept();
}

void frmExifNewAttribute::cmdCancel_Click()
{
    chosen_.reset();
    reject();
}
