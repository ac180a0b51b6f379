/*
 * Builds two dialogs that edit lists of texts, and turns the urgency text of one of them into a
 * number. subSetup copies values from the image box into the widgets, and the add and delete
 * buttons then work on the widgets alone. Nothing here writes to the image box, so Cancel has
 * nothing to undo, and after OK the widgets themselves are the result to read. Both dialogs go
 * through the same two helpers for adding and deleting, so a change there affects keywords and
 * categories alike.
 */
#include "metadata/IptcListDialogs.h"

#include "foundation/ErrorHandling.h"
#include "metadata/MetadataServices.h"
#include "engine/ImageCore.h"
#include "platform/UiService.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cmath>

namespace {

// Makes a child of parent, which then owns it, and gives it an object name. Text has an effect for
// QPushButton only; for other widget types it is ignored.
template <typename T>
T* named(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    // The test must be made at compile time: QListWidget has no setText, so an ordinary if would
    // not compile for it.
    if constexpr (std::is_same_v<T, QPushButton>)
        w->setText(text);
    return w;
}

// An exact empty text adds nothing; a blank counts as text.
void addFromBox(QLineEdit* box, QListWidget* list)
{
    if (box->text().isEmpty())
        return;
    list->addItem(box->text());
    box->clear();
}

// An item can be current without being selected, for instance after Ctrl+click, so both are
// checked and such an item stays. takeItem gives up the list's ownership, which is why the item is
// deleted by hand.
void deleteSelected(QListWidget* list)
{
    const int row = list->currentRow();
    if (row >= 0 && list->currentItem() && list->currentItem()->isSelected())
        delete list->takeItem(row);
}

} // namespace

frmIPTCCategory::frmIPTCCategory(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmIPTCCategory"));
    setWindowTitle(QStringLiteral("Add Supplementaty Categories"));
    lblSupCat = new QLabel(QStringLiteral("Supplemental Categories:"), this);
    lstSupCats = named<QListWidget>(this, "lstSupCats");
    txtSupCatAdd = named<QLineEdit>(this, "txtSupCatAdd");
    cmdAddSupCat = named<QPushButton>(this, "cmdAddSupCat", QStringLiteral("Add"));
    cmdDelSupCat = named<QPushButton>(this, "cmdDelSupCat", QStringLiteral("Delete"));
    lblUrgency = new QLabel(QStringLiteral("Urgency:"), this);
    cboUrgency = named<QComboBox>(this, "cboUrgency");
    // Editable, so that setCurrentText can show a text that is not among the entries. The entries
    // end at 8; a stored urgency of 9 would otherwise not appear.
    cboUrgency->setEditable(true);
    cmdOK = named<QPushButton>(this, "cmdOK", QStringLiteral("OK"));
    cmdCancel = named<QPushButton>(this, "cmdCancel", QStringLiteral("Cancel"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(lblSupCat, 0, 0, 1, 2);
    // The list spans rows 1 to 3, which lets Delete sit beside its top while the input line and
    // Add follow in row 4.
    grid->addWidget(lstSupCats, 1, 0, 3, 1);
    grid->addWidget(txtSupCatAdd, 4, 0);
    grid->addWidget(cmdAddSupCat, 4, 1);
    grid->addWidget(cmdDelSupCat, 1, 1);
    grid->addWidget(lblUrgency, 5, 0);
    grid->addWidget(cboUrgency, 5, 1);
    grid->addWidget(cmdOK, 6, 0);
    grid->addWidget(cmdCancel, 6, 1);
    connect(cmdAddSupCat, &QPushButton::clicked, this, [this] { cmdAddSupCat_Click(); });
    connect(cmdDelSupCat, &QPushButton::clicked, this, [this] { cmdDelSupCat_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Both widgets are emptied first, so repeated calls do not pile up entries. Without a loaded image
// the dialog ends up with no categories and the urgency "None".
void frmIPTCCategory::subSetup(ImageCore* box)
{
    trapErrors(QStringLiteral("subSetup"), [&] {
        cboUrgency->clear();
        lstSupCats->clear();
        for (int i = 1; i <= 8; ++i)
            cboUrgency->addItem(QString::number(i));
        cboUrgency->addItem(QStringLiteral("None"));
        cboUrgency->setCurrentText(QStringLiteral("None"));
        if (box->ImageLoaded()) {
            for (int i = 0; i < box->IptcSupplementalCategoryCount(); ++i)
                lstSupCats->addItem(box->IptcSupplementalCategory(i));
            const int urgency = box->IptcUrgency();
            // The image box reports a missing urgency as 0, which is shown as "None";
            // fncUrgencyFromText maps that text back to 0.
            cboUrgency->setCurrentText(urgency != 0 ? QString::number(urgency) : QStringLiteral("None"));
        }
    });
}

void frmIPTCCategory::cmdAddSupCat_Click() { addFromBox(txtSupCatAdd, lstSupCats); }
void frmIPTCCategory::cmdDelSupCat_Click() { deleteSelected(lstSupCats); }

const QString kUrgencyRangeMessage = QStringLiteral("The urgency must be None or a number from 1 to 9.");

// Reads only the leading run of digits and points, with a minus sign allowed in first place. "5
// high" gives "5" and so 5; "-1" is read whole and refused. A text without a leading number, the
// empty one included, converts to 0 and is accepted as no urgency. After a refusal *urgency is 0,
// so the result must be tested, not the number.
bool fncUrgencyFromText(const QString& text, int* urgency)
{
    *urgency = 0;
    if (text == QLatin1String("None"))
        return true;
    qsizetype n = 0;
    const QString t = text.trimmed();
    while (n < t.size() && (t[n].isDigit() || t[n] == QLatin1Char('.') || (n == 0 && t[n] == QLatin1Char('-'))))
        ++n;
    // Rounding comes before the range test: 9.4 becomes 9 and passes, 9.6 becomes 10 and is
    // refused. In the default rounding mode a half goes to the even neighbour, so 2.5 gives 2 and
    // 3.5 gives 4.
    const double number = std::nearbyint(t.left(n).toDouble());
    if (number < 0 || number > 9)
        return false;
    *urgency = int(number);
    return true;
}

// The urgency is checked here, while the user's category edits are still open.
void frmIPTCCategory::cmdOK_Click()
{
    // Only the verdict matters here; the number is dropped, and whoever needs it converts the
    // box's text again.
    int urgency = 0;
    if (!fncUrgencyFromText(cboUrgency->currentText(), &urgency)) {
        MsgBox(kUrgencyRangeMessage, vbOKOnly | vbExclamation, AppTitle);
        cboUrgency->setFocus();
        // Returning without accept keeps the dialog open with the focus on the text to correct.
        return;
    }
    hide();
    accept();
}

frmIPTCKeywords::frmIPTCKeywords(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmIPTCKeywords"));
    setWindowTitle(QStringLiteral("Keywords"));
    lstKeywords = named<QListWidget>(this, "lstKeywords");
    txtKeywordAdd = named<QLineEdit>(this, "txtKeywordAdd");
    cmdAddKeyword = named<QPushButton>(this, "cmdAddKeyword", QStringLiteral("Add"));
    cmdDelKeyword = named<QPushButton>(this, "cmdDelKeyword", QStringLiteral("Delete"));
    cmdOK = named<QPushButton>(this, "cmdOK", QStringLiteral("OK"));
    cmdCancel = named<QPushButton>(this, "cmdCancel", QStringLiteral("Cancel"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(lstKeywords, 0, 0, 3, 1);
    grid->addWidget(cmdDelKeyword, 0, 1);
    grid->addWidget(txtKeywordAdd, 3, 0);
    grid->addWidget(cmdAddKeyword, 3, 1);
    grid->addWidget(cmdOK, 4, 0);
    grid->addWidget(cmdCancel, 4, 1);
    connect(cmdAddKeyword, &QPushButton::clicked, this, [this] { cmdAddKeyword_Click(); });
    connect(cmdDelKeyword, &QPushButton::clicked, this, [this] { cmdDelKeyword_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Without a loaded image the list keeps what it held, unlike the category dialog, which empties
// its widgets first.
void frmIPTCKeywords::subSetup(ImageCore* box)
{
    trapErrors(QStringLiteral("subSetup"), [&] {
        if (!box->ImageLoaded())
            return;
        lstKeywords->clear();
        for (int i = 0; i < box->IptcKeywordCount(); ++i)
            lstKeywords->addItem(box->IptcKeyword(i));
    });
}

void frmIPTCKeywords::cmdAddKeyword_Click() { addFromBox(txtKeywordAdd, lstKeywords); }
void frmIPTCKeywords::cmdDelKeyword_Click() { deleteSelected(lstKeywords); }

void frmIPTCKeywords::cmdOK_Click()
{
    hide();
    accept();
}
