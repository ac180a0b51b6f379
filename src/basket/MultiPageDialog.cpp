#include "basket/MultiPageDialog.h"

#include "AppInfo.h"
#include "basket/SaveOptionsPanel.h"
#include "engine/AppPaths.h"
#include "engine/FileNames.h"
#include "foundation/CommonDialogs.h"
#include "foundation/FileSystem.h"
#include "foundation/SettingsRecord.h"
#include "platform/ScreenFit.h"
#include "platform/UiService.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>

namespace {

// The folder the next dialog opens in: where the last one ended, else home.
QString g_lastFolder;

// The save dialog asks through ui() before replacing a file, so that the
// question can be answered in tests like every other message box.
class MultiPageFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        if (acceptMode() == QFileDialog::AcceptSave) {
            const QStringList files = selectedFiles();
            if (!files.isEmpty() && QFileInfo(files.first()).isFile()) {
                const QString prompt = QFileInfo(files.first()).fileName() +
                                       QStringLiteral(" already exists.\nDo you want to replace it?");
                // The program's short name: the dialog's long title, with the
                // name the desktop adds, is cut short on a narrow question.
                if (MsgBox(prompt, vbYesNo | vbExclamation, QStringLiteral(APP_TITLE), this) != vbYes)
                    return;
            }
        }
        QFileDialog::accept();
    }
};

QStringList filterFields(const QString& filterText) { return filterText.split(QLatin1Char('|')); }

// The dialog's name filters, one per entry. The dialog splits the patterns in
// parentheses at blanks only, so a description's "(*.a;*.b)" is shown as "(*.a *.b)".
QStringList nameFilters(const QString& filterText)
{
    QStringList out;
    const QStringList fields = filterFields(filterText);
    static const QRegularExpression trailing(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        QString description = fields[i].trimmed();
        description.remove(trailing);
        QStringList masks = fields[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& m : masks)
            m = m.trimmed();
        out << description + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

} // namespace

QString fncMultiPageFilterText(int filter)
{
    switch (filter) {
    case 0:
        return QStringLiteral("Tag Image format (*.tif;*.tiff)|*.tif;*.tiff");
    case 1:
        return QStringLiteral("Portable document (*.pdf)|*.pdf");
    default:
        return QStringLiteral("All multipage formats (*.tif;*.tiff;*.pdf)|*.tif;*.tiff;*.pdf|"
                              "Tag Image format (*.tif;*.tiff)|*.tif;*.tiff|Portable document (*.pdf)|*.pdf");
    }
}

int fncFilterIndexFromExtension(const QString& name, const QString& filterText)
{
    const QString ext = fncGetExtension(name);
    if (ext.isEmpty())
        return 0;
    const QStringList fields = filterFields(filterText);
    const QString wanted = QStringLiteral("*.") + ext;
    for (qsizetype i = 1, entry = 1; i < fields.size(); i += 2, ++entry) {
        if (fields[i].trimmed().startsWith(wanted, Qt::CaseInsensitive))
            return static_cast<int>(entry);
    }
    return 0;
}

QString fncCurrentFilterPattern(const QString& filterText, int entry)
{
    const QStringList fields = filterFields(filterText);
    const qsizetype at = 2 * qsizetype(entry < 0 ? 0 : entry) + 1;
    if (at >= fields.size())
        return QString();
    return fields[at].section(QLatin1Char(';'), 0, 0).trimmed();
}

QString fncCutTypedExtension(const QString& name)
{
    if (name.size() <= 4)
        return name;
    const qsizetype dot = name.indexOf(QLatin1Char('.'), name.size() - 5);
    return dot < 0 ? name : name.left(dot);
}

QString fncFileDialog(const QString& initialName, const QString& filterText, int& filterIndex, const QString& title,
                      int openFlag, frmDialogExtension* panel, int showAppend, QWidget* owner)
{
    if (!initialName.isEmpty() && filterIndex == 0)
        filterIndex = fncFilterIndexFromExtension(initialName, filterText);

    QPointer<MultiPageFileDialog> dlg = new MultiPageFileDialog(owner);
    // Room for the file columns above the options panel, as far as the screen has it.
    dlg->resize(fncSizeOnScreen(dlg, QSize(760, 560)));
    dlg->setObjectName(openFlag ? QStringLiteral("dlgMultiPageOpen") : QStringLiteral("dlgMultiPageSave"));
    // Our own dialog: the system one cannot hold the options panel.
    dlg->setOption(QFileDialog::DontUseNativeDialog, true);
    dlg->setOption(QFileDialog::DontConfirmOverwrite, true); // asked by accept() above
    fncFitFileDialogColumns(dlg);
    dlg->setAcceptMode(openFlag ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg->setFileMode(openFlag ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dlg->setWindowTitle(title);
    const QStringList filters = nameFilters(filterText);
    dlg->setNameFilters(filters);
    const int start = filterIndex >= 1 && filterIndex <= filters.size() ? filterIndex - 1 : 0;
    if (!filters.isEmpty())
        dlg->selectNameFilter(filters[start]);
    dlg->setDirectory(fncDialogStartFolder(g_lastFolder));
    if (!initialName.isEmpty())
        dlg->selectFile(initialName);

    // The selected type's extension is added to a name typed without one.
    auto applyType = [dlg, filters, filterText, panel](const QString& nameFilter) {
        const int entry = static_cast<int>(filters.indexOf(nameFilter));
        const QString pattern = fncCurrentFilterPattern(filterText, entry < 0 ? 0 : entry);
        if (panel)
            panel->picTIFF->setVisible(pattern.compare(QStringLiteral("*.tif"), Qt::CaseInsensitive) == 0);
        if (pattern.size() > 2)
            dlg->setDefaultSuffix(pattern.mid(2));
    };
    applyType(filters.value(start));

    QPointer<QWidget> previousParent;
    if (panel) {
        previousParent = panel->parentWidget();
        panel->picAppendMode->setVisible(showAppend == -1);
        if (auto* grid = qobject_cast<QGridLayout*>(dlg->layout()))
            grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
        else
            panel->setParent(dlg);
        panel->show();
    }

    QLineEdit* nameBox = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // A change of type drops the typed extension; the new type's is added on
    // confirming. The type box reports every change, also one made by the program.
    auto typeChanged = [dlg, nameBox, applyType](const QString& nameFilter) {
        applyType(nameFilter);
        if (nameBox && dlg->acceptMode() == QFileDialog::AcceptSave)
            nameBox->setText(fncCutTypedExtension(nameBox->text()));
    };
    if (auto* typeBox = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        QObject::connect(typeBox, &QComboBox::currentIndexChanged, dlg,
                         [typeChanged, filters](int index) { typeChanged(filters.value(index)); });
    else
        QObject::connect(dlg, &QFileDialog::filterSelected, dlg, typeChanged);
    QObject::connect(dlg, &QFileDialog::directoryEntered, dlg, [nameBox] {
        if (nameBox)
            nameBox->clear();
    });

    const int result = ui().execDialog(dlg);

    QString chosen;
    if (dlg) {
        if (result == QDialog::Accepted) {
            const QStringList files = dlg->selectedFiles();
            // A file whose name is not UTF-8 shows with U+FFFD: the file it stands for is used.
            chosen = files.isEmpty() ? QString() : fncReachableFromShown(files.first().trimmed());
            if (!chosen.isEmpty()) {
                if (QFileInfo(chosen).isDir())
                    chosen.clear();
                else if (fncGetExtension(chosen).isEmpty() && !dlg->defaultSuffix().isEmpty())
                    chosen += QLatin1Char('.') + dlg->defaultSuffix();
            }
            const qsizetype type = filters.indexOf(dlg->selectedNameFilter());
            if (type >= 0)
                filterIndex = static_cast<int>(type + 1);
            if (!chosen.isEmpty())
                g_lastFolder = QFileInfo(fncShownPath(chosen)).absolutePath();
        }
        // The panel outlives the dialog.
        if (panel) {
            panel->hide();
            panel->setParent(previousParent);
        }
        delete dlg.data();
    }
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen);
}

QString fncMultiPageFileDialog(int filter, const QString& title, int openFlag, int showAppend, QWidget* owner)
{
    // On the heap: should the dialog go with the panel inside, the pointer knows.
    QPointer<frmDialogExtension> panel = new frmDialogExtension(SettingsRecord.MultiPageOptions);
    int filterIndex = 0;
    const QString path = fncFileDialog(QString(), fncMultiPageFilterText(filter), filterIndex, title, openFlag, panel,
                                       showAppend, owner);
    delete panel.data();
    return path;
}
