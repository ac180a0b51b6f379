/*
 * Builds two option dialogs in code, one for screensavers and slide shows and one for greetings,
 * and copies their choices into shared records. Each constructor creates the widgets, lays them
 * out, connects the signals and loads the stored values from SettingsRecord last, so loading
 * already runs through the connected slots. While a dialog is open, edits live only in its
 * widgets. The accepting button writes them to SettingsRecord, and the package options to
 * SaverOptions or EffectsOptions, before it calls accept(). Cancelling writes to none of these
 * records.
 */
#include "packages/PackageDialogs.h"

#include "AppInfo.h"
#include "controls/Hyperlink.h"
#include "foundation/CommonDialogs.h"
#include "foundation/DigitsBox.h"
#include "foundation/GenericFunctions.h"
#include "foundation/SettingsRecord.h"
#include "packages/PlayerPackages.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The style list as the list widget it was made.
QListWidget* styleList(QListView* view) { return static_cast<QListWidget*>(view); }

} // namespace

namespace {

QString noteText()
{
    return QStringLiteral("NOTE: This option offers a basic set of features. Dedicated slideshow, screensaver "
                          "and greeting card programs offer many more.");
}

QPushButton* colorButton(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(36, 22);
    return b;
}

// Returns the widget with its own type, so a member can be created, named and assigned in one
// expression. Names need not be unique: both buttons of an option pair get the same one, so a
// lookup by name cannot tell them apart.
template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

Hyperlink* learnMoreLink(QWidget* parent)
{
    auto* link = named(new Hyperlink(parent), "lblDrumlin");
    link->setCaption(QStringLiteral("Click here to learn more.."));
    link->setFixedHeight(link->fontMetrics().height() + 4);
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

// The colour dialog over owner; the button takes a chosen colour.
void pickColor(QWidget* owner, QPushButton* button)
{
    // A cancelled dialog or a negative colour leaves the button as it was. Even a chosen colour
    // changes only the button; it reaches the stored options when the dialog is accepted.
    const ColorDialogResult r = fncShowColorDialog(owner, true);
    if (!r.Cancelled && r.Color >= 0)
        subSetButtonBackColor(button, r.Color);
}

} // namespace

// Reads the number kept in the button's dynamic property, not the style sheet. A button that was
// never given a colour has no such property and yields 0, which is black.
qint32 fncButtonBackColor(const QPushButton* button) { return button->property("BackColor").toInt(); }

void subSetButtonBackColor(QPushButton* button, qint32 color)
{
    // The property keeps the exact number for fncButtonBackColor, while the style sheet only
    // paints it. Both are set here together so that the colour shown and the colour stored stay
    // the same.
    button->setProperty("BackColor", color);
    // Red sits in the lowest byte, so the bytes are picked out in reverse of the usual web order:
    // 0x00804020 gives red 0x20, green 0x40 and blue 0x80, and c.name() returns "#204080".
    const QColor c(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; border: 1px solid #808080; }").arg(c.name()));
}

// ---- frmScreenSaverOptions

frmScreenSaverOptions::frmScreenSaverOptions(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmScreenSaverOptions"));
    setWindowTitle(QStringLiteral("Generate Screen saver/Slide"));

    Frame1 = named(new QGroupBox(QStringLiteral("Select an option"), this), "Frame1");
    OptType[0] = named(new QRadioButton(QStringLiteral("Screen saver"), Frame1), "OptType");
    OptType[1] = named(new QRadioButton(QStringLiteral("Slide Show"), Frame1), "OptType");
    auto* frameLayout = new QHBoxLayout(Frame1);
    frameLayout->addWidget(OptType[0]);
    frameLayout->addWidget(OptType[1]);

    Label5 = named(new QLabel(QStringLiteral("Background Color :"), this), "Label5");
    cmdPageBackgroundColor = colorButton(this, "cmdPageBackgroundColor");
    Label7 = named(new QLabel(QStringLiteral("Interval ( in secs) :"), this), "Label7");
    txtInterval = named(new DigitsBox([this](DigitsBox*) { txtInterval_LostFocus(); }, this), "txtInterval");
    // One character is enough because the interval runs from 1 to 9, the same range the scroll bar
    // gets below.
    txtInterval->setMaxLength(1);
    txtInterval->setFixedWidth(28);
    vsInterval = named(new QScrollBar(Qt::Vertical, this), "vsInterval");
    vsInterval->setRange(1, 9);
    vsInterval->setFixedHeight(txtInterval->sizeHint().height());
    // An up-down spin for the number beside it: the upper arrow raises it. A
    // scroll bar counts down that way, so its steps are turned round.
    vsInterval->setInvertedAppearance(true);
    vsInterval->setInvertedControls(true);
    Label2 = named(new QLabel(QStringLiteral("Image Quality :"), this), "Label2");
    sldQuality = named(new QSlider(Qt::Horizontal, this), "sldQuality");
    sldQuality->setRange(1, 100);
    sldQuality->setSingleStep(1);
    sldQuality->setPageStep(5);
    lblQuality = named(new QLabel(this), "lblQuality");
    lblQuality->setMinimumWidth(28);
    Label4 = named(new QLabel(QStringLiteral("NOTE: Choosing a higher quality will result in bigger file size."), this),
                   "Label4");
    chkProcessEditingList = named(new QCheckBox(QStringLiteral("Process Tasks Basket"), this), "chkProcessEditingList");
    cmdCreate = named(new QPushButton(QStringLiteral("&Generate"), this), "cmdCreate");
    // Enter presses this button. Cancel gives up autoDefault below, so it does not take over as
    // the default button when it gets the focus.
    cmdCreate->setDefault(true);
    cmdCreate->setAutoDefault(true);
    cmdCancel = named(new QPushButton(QStringLiteral("C&ancel"), this), "cmdCancel");
    cmdCancel->setAutoDefault(false);
    lblNote = named(new QLabel(noteText(), this), "lblNote");
    lblNote->setWordWrap(true);
    lblDrumlin = learnMoreLink(this);

    auto* options = new QGridLayout;
    options->addWidget(Frame1, 0, 0, 1, 4);
    options->addWidget(Label5, 1, 0);
    options->addWidget(cmdPageBackgroundColor, 1, 1, Qt::AlignLeft);
    auto* interval = new QHBoxLayout;
    interval->setSpacing(0);
    interval->addWidget(txtInterval);
    interval->addWidget(vsInterval);
    interval->addStretch();
    options->addWidget(Label7, 2, 0);
    options->addLayout(interval, 2, 1);
    options->addWidget(Label2, 3, 0);
    options->addWidget(sldQuality, 3, 1, 1, 2);
    options->addWidget(lblQuality, 3, 3);
    options->addWidget(Label4, 4, 0, 1, 4);
    options->addWidget(chkProcessEditingList, 5, 0, 1, 4);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdCreate);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(options, 1);
    top->addLayout(buttons);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(lblNote);
    all->addWidget(lblDrumlin);

    connect(cmdPageBackgroundColor, &QPushButton::clicked, this, [this] { cmdPageBackgroundColor_Click(); });
    connect(txtInterval, &QLineEdit::textChanged, this, [this] { txtInterval_Change(); });
    // Qt emits actionTriggered after moving the slider position but before updating the value, so
    // value() is still the old number and a new position set here replaces Qt's own. With the
    // value at 4, the upper arrow sends a single step Sub; Qt has moved the position to 3, and
    // this handler sets it to 5. The value then follows and valueChanged updates the box.
    connect(vsInterval, &QScrollBar::actionTriggered, this, [this](int action) {
        const int v = vsInterval->value();
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            vsInterval->setSliderPosition(v - vsInterval->singleStep());
            break;
        case QAbstractSlider::SliderSingleStepSub:
            vsInterval->setSliderPosition(v + vsInterval->singleStep());
            break;
        // The page step is left at Qt's default of 10, wider than the whole range, and
        // setSliderPosition keeps the result within bounds. A page step therefore jumps straight
        // to 1 or 9.
        case QAbstractSlider::SliderPageStepAdd:
            vsInterval->setSliderPosition(v - vsInterval->pageStep());
            break;
        case QAbstractSlider::SliderPageStepSub:
            vsInterval->setSliderPosition(v + vsInterval->pageStep());
            break;
        default:
            break;
        }
    });
    connect(vsInterval, &QScrollBar::valueChanged, this, [this] { vsInterval_Change(); });
    connect(sldQuality, &QSlider::valueChanged, this, [this] { sldQuality_Change(); });
    connect(cmdCreate, &QPushButton::clicked, this, [this] { cmdCreate_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(lblDrumlin, &Hyperlink::Click, this, [this] { lblDrumlin_Click(); });

    // Loading comes last because it touches widgets created above and relies on the connections to
    // keep the box and the scroll bar in step.
    subLoadSaverSettings();
}

void frmScreenSaverOptions::subLoadSaverSettings()
{
    const ScreenSaverOptionsType& o = SettingsRecord.ScreenSaverOptions;
    subSetButtonBackColor(cmdPageBackgroundColor, o.BackColor);
    txtInterval->setText(QString::number(o.Interval));
    // The scroll bar limits the number to its range, and its change signal writes the result back
    // to the box. A stored interval of 12 becomes 9 here, and vsInterval_Change then puts "9" into
    // the box.
    vsInterval->setValue(o.Interval);
    sldQuality->setValue(o.Quality);
    // The label is set directly because setValue emits nothing when the value does not change. The
    // slider already stands at 1 after setRange, so a stored quality of 1 would otherwise leave
    // the label empty.
    lblQuality->setText(QString::number(o.Quality));
    // The stored type is the index into the button pair. A number above 1 checks neither button,
    // and Generate then stores 1, since it tests only the first one.
    if (o.PackageType <= 1)
        OptType[o.PackageType]->setChecked(true);
    chkProcessEditingList->setChecked(o.ProcessEditingList == 1);
}

// textChanged also fires for text set from code, so this runs when the scroll bar rewrites the box
// as well as while the user types.
void frmScreenSaverOptions::txtInterval_Change() { subDefaultIfEmpty(txtInterval, QStringLiteral("3")); }

// Typed digits reach the scroll bar here, not on each keystroke. Setting the bar calls
// vsInterval_Change, which writes the same number back; a line edit given the text it already
// holds emits no textChanged, so the exchange ends there.
void frmScreenSaverOptions::txtInterval_LostFocus()
{
    subClampValue(txtInterval, 1, 9);
    vsInterval->setValue(txtInterval->text().toInt());
}

void frmScreenSaverOptions::vsInterval_Change() { txtInterval->setText(QString::number(vsInterval->value())); }

void frmScreenSaverOptions::sldQuality_Change() { lblQuality->setText(QString::number(sldQuality->value())); }

void frmScreenSaverOptions::cmdPageBackgroundColor_Click() { pickColor(this, cmdPageBackgroundColor); }

void frmScreenSaverOptions::cmdCreate_Click()
{
    hide();
    // Enter can press Generate while the box still has the focus.
    subClampValue(txtInterval, 1, 9);
    const qint16 interval = static_cast<qint16>(txtInterval->text().toInt());
    // SaverOptions receives only the colour and the interval, the two values that go into the
    // package's options record. The other choices are kept in SettingsRecord alone.
    SaverOptions.BackColor = fncButtonBackColor(cmdPageBackgroundColor);
    SaverOptions.Interval = interval;
    ScreenSaverOptionsType& o = SettingsRecord.ScreenSaverOptions;
    o.BackColor = SaverOptions.BackColor;
    o.Interval = interval;
    o.ProcessEditingList = chkProcessEditingList->isChecked() ? 1 : 0;
    o.Quality = static_cast<qint16>(sldQuality->value());
    // The two radio buttons share one parent and exclude each other, so testing the first is
    // enough: 0 is the screen saver, 1 the slide show.
    o.PackageType = OptType[0]->isChecked() ? 0 : 1;
    accept();
}

void frmScreenSaverOptions::cmdCancel_Click() { reject(); }

void frmScreenSaverOptions::lblDrumlin_Click()
{
    subOpenWithShell(QStringLiteral(APP_HOME_URL) + QStringLiteral("screensavers/"));
}

// ---- frmExecutable

frmExecutable::frmExecutable(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmExecutable"));
    setWindowTitle(QStringLiteral("Greeting Image"));

    lblStyle = named(new QLabel(QStringLiteral("Select a greeting style"), this), "lblStyle");
    auto* styleWidget = named(new QListWidget(this), "lstStyles");
    styleWidget->setFixedWidth(130);
    // The member has the base type QListView, and styleList casts it back without a check. That
    // cast holds only as long as a QListWidget is assigned here.
    lstStyles = styleWidget;

    FrameNothing = named(new QGroupBox(QStringLiteral("No Options"), this), "FrameNothing");

    frameRollingText = named(new QGroupBox(QStringLiteral("Options"), this), "frameRollingText");
    Label1 = named(new QLabel(QStringLiteral("Enter you magic Text "), frameRollingText), "Label1");
    txtRaining = named(new QLineEdit(frameRollingText), "txtRaining");
    lblRollingColor = named(new QLabel(QStringLiteral("Text Color"), frameRollingText), "lblRollingColor");
    cmdRollingTextColor = colorButton(frameRollingText, "cmdRollingTextColor");
    auto* rolling = new QGridLayout(frameRollingText);
    rolling->addWidget(Label1, 0, 0, 1, 2);
    rolling->addWidget(txtRaining, 1, 0, 1, 2);
    rolling->addWidget(lblRollingColor, 2, 0);
    rolling->addWidget(cmdRollingTextColor, 2, 1, Qt::AlignLeft);
    rolling->setRowStretch(3, 1);

    frameClock = named(new QGroupBox(QStringLiteral("Options"), this), "frameClock");
    optClock[0] = named(new QRadioButton(QStringLiteral("Analog Clock"), frameClock), "optClock");
    optClock[1] = named(new QRadioButton(QStringLiteral("Digital Clock"), frameClock), "optClock");
    chkDate = named(new QCheckBox(QStringLiteral("Display Date"), frameClock), "chkDate");
    cmdDateColor = colorButton(frameClock, "cmdDateColor");
    lblDigitalClockColor = named(new QLabel(QStringLiteral("Digital Clock Color"), frameClock), "lblDigitalClockColor");
    cmdDigitalClockColor = colorButton(frameClock, "cmdDigitalClockColor");
    // The three hand colours sit in a widget of their own, so the whole group can be shown or
    // hidden with one call when the clock type changes.
    picClock = named(new QWidget(frameClock), "picClock");
    Label2 = named(new QLabel(QStringLiteral("Hour"), picClock), "Label2");
    Label3 = named(new QLabel(QStringLiteral("Minute"), picClock), "Label3");
    Label4 = named(new QLabel(QStringLiteral("Second"), picClock), "Label4");
    cmdHour = colorButton(picClock, "cmdHour");
    cmdMinute = colorButton(picClock, "cmdMinute");
    cmdSecond = colorButton(picClock, "cmdSecond");
    auto* hands = new QGridLayout(picClock);
    hands->setContentsMargins(0, 0, 0, 0);
    hands->addWidget(Label2, 0, 0);
    hands->addWidget(cmdHour, 0, 1, Qt::AlignLeft);
    hands->addWidget(Label3, 1, 0);
    hands->addWidget(cmdMinute, 1, 1, Qt::AlignLeft);
    hands->addWidget(Label4, 2, 0);
    hands->addWidget(cmdSecond, 2, 1, Qt::AlignLeft);
    auto* clock = new QGridLayout(frameClock);
    clock->addWidget(optClock[0], 0, 0);
    clock->addWidget(optClock[1], 0, 1);
    clock->addWidget(chkDate, 1, 0);
    clock->addWidget(cmdDateColor, 1, 1, Qt::AlignLeft);
    clock->addWidget(lblDigitalClockColor, 2, 0);
    clock->addWidget(cmdDigitalClockColor, 2, 1, Qt::AlignLeft);
    clock->addWidget(picClock, 3, 0, 1, 2);
    clock->setRowStretch(4, 1);

    cmdCreate = named(new QPushButton(QStringLiteral("Create"), this), "cmdCreate");
    cmdCreate->setDefault(true);
    cmdCreate->setAutoDefault(true);
    cmdCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    cmdCancel->setAutoDefault(false);
    lblNote = named(new QLabel(noteText(), this), "lblNote");
    lblNote->setWordWrap(true);
    lblDrumlin = learnMoreLink(this);

    // The three option frames share one place; one shows at a time.
    auto* frames = new QGridLayout;
    frames->addWidget(FrameNothing, 0, 0);
    frames->addWidget(frameRollingText, 0, 0);
    frames->addWidget(frameClock, 0, 0);
    auto* styles = new QVBoxLayout;
    styles->addWidget(lblStyle);
    styles->addWidget(lstStyles);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdCreate);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(styles);
    top->addLayout(frames, 1);
    top->addLayout(buttons);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(lblNote);
    all->addWidget(lblDrumlin);
    // A starting size only: a fixed minimum would stop the layout from growing
    // the dialog for the clock's options in a larger font.
    resize(520, 300);

    // currentRowChanged also fires when the row is set from code, which lets subSetup switch the
    // option frame just by selecting the stored style.
    connect(styleList(lstStyles), &QListWidget::currentRowChanged, this, [this] { lstStyles_Click(); });
    // clicked, unlike the list's signal, fires for user action and not for setChecked, so subSetup
    // has to bring the dependent widgets into line itself.
    for (int i = 0; i < 2; ++i)
        connect(optClock[size_t(i)], &QRadioButton::clicked, this, [this, i] { optClock_Click(i); });
    connect(chkDate, &QCheckBox::clicked, this, [this] { chkDate_Click(); });
    for (QPushButton* b : {cmdRollingTextColor, cmdDateColor, cmdDigitalClockColor, cmdHour, cmdMinute, cmdSecond})
        connect(b, &QPushButton::clicked, this, [this, b] { colorButton_Click(b); });
    connect(cmdCreate, &QPushButton::clicked, this, [this] { cmdCreate_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lblDrumlin, &Hyperlink::Click, this, [this] { lblDrumlin_Click(); });

    subSetup();
}

void frmExecutable::subSetup()
{
    const GreetingOptionsType& g = SettingsRecord.GreetingOptions;
    styleList(lstStyles)->addItems(
        {QStringLiteral("Simple"), QStringLiteral("Watery"), QStringLiteral("Raining Text"), QStringLiteral("Clock")});
    // No row is current yet, so this call hides all three frames. Without it they would overlap in
    // their shared grid cell whenever the stored style selects no row.
    lstStyles_Click();
    // A style outside the list selects nothing, and Create then ends in a rejection unless the
    // user picks one.
    if (g.Style >= 0 && g.Style < styleList(lstStyles)->count())
        styleList(lstStyles)->setCurrentRow(g.Style);
    txtRaining->setText(g.RollingText);
    subSetButtonBackColor(cmdRollingTextColor, g.RollingTextColor);
    if (g.ClockType <= 1) {
        optClock[g.ClockType]->setChecked(true);
        optClock_Click(g.ClockType);
    }
    // This must follow the checking of the radio buttons. With the stored style at Clock,
    // selecting the row ran lstStyles_Click while neither button was checked, which hid the hand
    // colours; an analog clock gets them back here. A stored type above 1 leaves both colour
    // groups hidden.
    picClock->setVisible(g.ClockType == 0);
    cmdDigitalClockColor->setVisible(g.ClockType == 1);
    lblDigitalClockColor->setVisible(g.ClockType == 1);
    subSetButtonBackColor(cmdDigitalClockColor, g.DigitalClockColor);
    chkDate->setChecked(g.ShowDate == 1);
    cmdDateColor->setVisible(chkDate->isChecked());
    subSetButtonBackColor(cmdDateColor, g.DateColor);
    subSetButtonBackColor(cmdHour, g.HourColor);
    subSetButtonBackColor(cmdMinute, g.MinuteColor);
    subSetButtonBackColor(cmdSecond, g.SecondColor);
}

// Everything is hidden before one frame is shown, so two frames never show at once in the shared
// cell. The first two styles have no settings and share the empty frame; with no current row,
// nothing is shown.
void frmExecutable::lstStyles_Click()
{
    FrameNothing->hide();
    frameClock->hide();
    frameRollingText->hide();
    picClock->hide();
    switch (styleList(lstStyles)->currentRow()) {
    case 0:
    case 1:
        FrameNothing->show();
        break;
    case 2:
        frameRollingText->show();
        break;
    case 3:
        frameClock->show();
        // The clock's frame may come back after another style was shown, so the hand colours are
        // restored from the checked button, not from the stored type.
        picClock->setVisible(optClock[0]->isChecked());
        break;
    default:
        break;
    }
}

// Takes the index of the clicked button, 0 for analog and 1 for digital. The digital colour and
// the hand colours exclude each other.
void frmExecutable::optClock_Click(int index)
{
    const bool digital = index == 1;
    cmdDigitalClockColor->setVisible(digital);
    lblDigitalClockColor->setVisible(digital);
    picClock->setVisible(!digital);
}

void frmExecutable::chkDate_Click() { cmdDateColor->setVisible(chkDate->isChecked()); }

void frmExecutable::colorButton_Click(QPushButton* button) { pickColor(this, button); }

void frmExecutable::cmdCreate_Click()
{
    const int style = styleList(lstStyles)->currentRow();
    GreetingOptionsType& g = SettingsRecord.GreetingOptions;
    // Only the chosen style's options are written, so text or colours edited under another style
    // are dropped and the fields of both records keep their earlier values. Each chained
    // assignment fills EffectsOptions first and passes the same value on to the settings.
    if (style == kGreetingRainingText) {
        g.RollingText = EffectsOptions.RollingText = txtRaining->text();
        g.RollingTextColor = EffectsOptions.RollingTextColor = fncButtonBackColor(cmdRollingTextColor);
    } else if (style == kGreetingClock) {
        g.ShowDate = EffectsOptions.ShowDate = chkDate->isChecked() ? 1 : 0;
        g.ClockType = EffectsOptions.ClockType = optClock[0]->isChecked() ? 0 : 1;
        g.DateColor = EffectsOptions.DateColor = fncButtonBackColor(cmdDateColor);
        g.DigitalClockColor = EffectsOptions.DigitalClockColor = fncButtonBackColor(cmdDigitalClockColor);
        g.HourColor = EffectsOptions.HourColor = fncButtonBackColor(cmdHour);
        g.MinuteColor = EffectsOptions.MinuteColor = fncButtonBackColor(cmdMinute);
        g.SecondColor = EffectsOptions.SecondColor = fncButtonBackColor(cmdSecond);
    }
    hide();
    if (style < 0) {
        // Nothing chosen: nothing to make.
        reject();
        return;
    }
    // The row number itself is the stored style, so the order of the items added in subSetup is
    // part of the settings format; inserting a style in between would change the meaning of stored
    // numbers.
    g.Style = static_cast<qint16>(style);
    chosenStyle_ = static_cast<qint16>(style);
    accept();
}

void frmExecutable::lblDrumlin_Click()
{
    subOpenWithShell(QStringLiteral(APP_HOME_URL) + QStringLiteral("greetings/"));
}
