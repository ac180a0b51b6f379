/*
 * Builds a panel that edits a multipage options record in place. The constructor fills the lists
 * and the check box from the record, and only then connects their change signals, each of which
 * writes one field back at once; there is no separate step that stores the choices. List positions
 * are the stored values, so the order of the entries is part of the record's meaning. An event
 * filter on the lists and their labels changes the help line at the bottom without holding back
 * any event.
 */
#include "basket/SaveOptionsPanel.h"

#include "foundation/SettingsRecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The help texts are plain char literals shown through QLatin1String, so they must stay within
// Latin-1. eventFilter picks one by widget, and a list shares its text with its label.
const char* const kColourHelp = "Choose a color format (color depth) to use in all the pages (images) in the basket.";
const char* const kCompressionHelp = "Choose a compression method to apply in all the pages (images) in the basket.";
const char* const kAppendHelp =
    "Specify either to write all the pages/images in the basket to the beginning or end of the existing file.";
const char* const kOutputHelp = "Specify either to output the file to a new file or replace the existing one";

// An index outside the list falls back to the first entry, so a damaged record still shows a
// choice: with three entries 2 is kept, while 3 and -1 select 0. The parent owns the list.
QComboBox* makeList(QWidget* parent, const char* name, const QStringList& items, int selected)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    box->setCurrentIndex(selected >= 0 && selected < items.size() ? selected : 0);
    return box;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

// Shown until the first label is entered or the first list gets the focus; after that eventFilter
// replaces it.
QString frmDialogExtension::initialMessage()
{
    return QStringLiteral("Move mouse to the label or focus the drop down box to know more about it.");
}

frmDialogExtension::frmDialogExtension(MultiPageOptionsType& options, QWidget* parent)
        : QWidget(parent), options_(options)
{
    setObjectName(QStringLiteral("frmDialogExtension"));

    lblColorFormat = makeLabel(this, "lblColorFormat", QStringLiteral("Color Format:"));
    // The position is what ColorFormat stores: 0 is "24 bit", 6 is "Mono BW". A new entry anywhere
    // but at the end would change what stored values stand for.
    cboColorFormat = makeList(this, "cboColorFormat",
                              {QStringLiteral("24 bit"), QStringLiteral("256 Color"), QStringLiteral("256 Grayscale"),
                               QStringLiteral("16 Color"), QStringLiteral("16 Grayscale"), QStringLiteral("Mono"),
                               QStringLiteral("Mono BW")},
                              options.ColorFormat);

    // The compression label and list sit in a widget of their own, so hiding or disabling picTIFF
    // acts on both together. picAppendMode groups the append choices in the same way.
    picTIFF = new QWidget(this);
    picTIFF->setObjectName(QStringLiteral("picTIFF"));
    Label1 = makeLabel(picTIFF, "Label1", QStringLiteral("Compression:"));
    cboTIFFCompression =
        makeList(picTIFF, "cboTIFFCompression",
                 {QStringLiteral("None"), QStringLiteral("PackBits (RLE)"), QStringLiteral("CCITT Group 4")},
                 options.TIFFCompression);
    auto* tiffRow = new QHBoxLayout(picTIFF);
    tiffRow->setContentsMargins(0, 0, 0, 0);
    tiffRow->addWidget(Label1);
    tiffRow->addWidget(cboTIFFCompression, 1);

    picAppendMode = new QWidget(this);
    picAppendMode->setObjectName(QStringLiteral("picAppendMode"));
    Label2 = makeLabel(picAppendMode, "Label2", QStringLiteral("Append mode:"));
    // AppendMode 0 puts the pages at the beginning and 1 at the end; OutputMode below stores 0 for
    // "Overwrite" and 1 for "New File".
    cboAppendMode = makeList(picAppendMode, "cboAppendMode",
                             {QStringLiteral("Beginning of file"), QStringLiteral("End of file")}, options.AppendMode);
    Label3 = makeLabel(picAppendMode, "Label3", QStringLiteral("Output mode:"));
    cboOutputMode = makeList(picAppendMode, "cboOutputMode", {QStringLiteral("Overwrite"), QStringLiteral("New File")},
                             options.OutputMode);
    auto* appendGrid = new QGridLayout(picAppendMode);
    appendGrid->setContentsMargins(0, 0, 0, 0);
    appendGrid->addWidget(Label2, 0, 0);
    appendGrid->addWidget(cboAppendMode, 0, 1);
    appendGrid->addWidget(Label3, 1, 0);
    appendGrid->addWidget(cboOutputMode, 1, 1);

    chkProcessEditingList = new QCheckBox(QStringLiteral("Process Tasks Basket"), this);
    chkProcessEditingList->setObjectName(QStringLiteral("chkProcessEditingList"));
    // Just the value 1 counts as on; any other stored value shows an empty box. Toggling writes 1
    // or 0.
    chkProcessEditingList->setChecked(options.ProcessEditingList == 1);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    lblMessage = makeLabel(this, "lblMessage", initialMessage());
    lblMessage->setWordWrap(true);

    // Colour and compression on the left, the append box on the right, the
    // check box below, the help line along the bottom.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(lblColorFormat);
    colourRow->addWidget(cboColorFormat, 1);
    auto* left = new QVBoxLayout;
    left->addLayout(colourRow);
    left->addWidget(picTIFF);
    grid->addLayout(left, 0, 0);
    grid->addWidget(picAppendMode, 0, 1);
    grid->addWidget(chkProcessEditingList, 1, 0, 1, 2);
    auto* help = new QHBoxLayout;
    help->addWidget(Image1);
    help->addWidget(lblMessage, 1);
    grid->addLayout(help, 2, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // Stored at once: the choices stay even when the dialog is cancelled.
    connect(cboColorFormat, &QComboBox::currentIndexChanged, this,
            [this](int i) { options_.ColorFormat = static_cast<qint16>(i); });
    // The connections are made after the lists have their entries and selection. Connected
    // earlier, filling a list would itself change the index and write to the record.
    connect(cboTIFFCompression, &QComboBox::currentIndexChanged, this,
            [this](int i) { options_.TIFFCompression = static_cast<qint16>(i); });
    connect(cboAppendMode, &QComboBox::currentIndexChanged, this,
            [this](int i) { options_.AppendMode = static_cast<quint8>(i); });
    connect(cboOutputMode, &QComboBox::currentIndexChanged, this,
            [this](int i) { options_.OutputMode = static_cast<quint8>(i); });
    connect(chkProcessEditingList, &QCheckBox::toggled, this,
            [this](bool on) { options_.ProcessEditingList = on ? 1 : 0; });

    // The casts give the braced list one element type, without which the loop cannot deduce it. A
    // new list with help needs its label and itself added here and a branch in eventFilter.
    for (QObject* o : {static_cast<QObject*>(cboColorFormat), static_cast<QObject*>(lblColorFormat),
                       static_cast<QObject*>(cboTIFFCompression), static_cast<QObject*>(Label1),
                       static_cast<QObject*>(cboAppendMode), static_cast<QObject*>(Label2),
                       static_cast<QObject*>(cboOutputMode), static_cast<QObject*>(Label3)})
        o->installEventFilter(this);
}

bool frmDialogExtension::eventFilter(QObject* watched, QEvent* event)
{
    // A list answers to focus and a label to the mouse, as labels here take no focus. Moving the
    // mouse over a list therefore changes nothing.
    const bool focus = event->type() == QEvent::FocusIn && qobject_cast<QComboBox*>(watched);
    const bool hover = event->type() == QEvent::Enter && qobject_cast<QLabel*>(watched);
    if (focus || hover) {
        const char* text = nullptr;
        if (watched == cboColorFormat || watched == lblColorFormat)
            text = kColourHelp;
        else if (watched == cboTIFFCompression || watched == Label1)
            text = kCompressionHelp;
        else if (watched == cboAppendMode || watched == Label2)
            text = kAppendHelp;
        else if (watched == cboOutputMode || watched == Label3)
            text = kOutputHelp;
        // Leaving a label or losing the focus is not handled, so the last help text stays until
        // another one replaces it.
        if (text)
            lblMessage->setText(QLatin1String(text));
    }
    // The event is passed on in every case; returning true here would keep focus and mouse events
    // from the widgets themselves.
    return QWidget::eventFilter(watched, event);
}
