/*
 * Runs the modal open and save, colour and folder dialogs and turns what the user did into plain
 * values. The open and save calls share one routine that builds a Qt dialog from the request, runs
 * it through ui().execDialog and reads the choice back. Each dialog is held by a guarded pointer,
 * because events run while it is open and its owner window may take it down; the pointer is
 * therefore tested again before a result is read. Between calls the file keeps the last filter
 * pair, the last colour and the custom colours. The folder to start in is kept only for the length
 * of one browse.
 */
#include "foundation/CommonDialogs.h"

#include "foundation/ErrorHandling.h"
#include "engine/FileNames.h"
#include "platform/UiService.h"

#include <QColorDialog>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTreeView>
#include <cmath>

namespace {

// Owns a dialog for one call; the dialog may already be gone if its owner
// window was destroyed while it ran.
template <typename D>
struct DialogHolder {
    // QPointer turns null when the dialog is destroyed elsewhere, for instance by its parent
    // window. The destructor then deletes a null pointer, which does nothing, instead of deleting
    // the dialog a second time.
    QPointer<D> dialog;
    explicit DialogHolder(D* d) : dialog(d) {}
    ~DialogHolder() { delete dialog.data(); }
    DialogHolder(const DialogHolder&) = delete;
    DialogHolder& operator=(const DialogHolder&) = delete;
};

// Start folder of the folder browser, set only for the length of one browse.
QString g_browseStartFolder;

// The filter pair the last confirmed file dialog left selected; the next one shows it again.
int32_t g_lastFilterIndex = 0;

} // namespace

QStringList fncDialogNameFilters(const QString& filter)
{
    // The text is cut at "|" and read two parts at a time, so a last description without masks is
    // dropped. For example "Pictures|*.png;*.jpg" becomes "Pictures (*.png *.jpg)". The result
    // stays in step with the pairs, which lets showFileDialog use positions in it as filter
    // indexes.
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& m : masks)
            m = m.trimmed();
        const QString patterns = masks.join(QLatin1Char(' '));
        // The dialog reads the masks from the last parentheses of a filter.
        static const QRegularExpression trailing(QStringLiteral("\\(([^()]*)\\)\\s*$"));
        // The masks already shown in the description are compared with the real ones in order.
        // "Pictures (*.png;*.jpg)" with the masks *.png;*.jpg is rewritten as "Pictures (*.png
        // *.jpg)", while a description listing them in another order keeps its text and gets a
        // second pair of parentheses, which is the one Qt reads.
        const auto match = trailing.match(description);
        QStringList shown;
        if (match.hasMatch())
            shown = match.captured(1).split(QRegularExpression(QStringLiteral("[ ;]+")), Qt::SkipEmptyParts);
        // Qt splits the masks in parentheses at blanks only: a description
        // that lists them with ";" is rewritten with blanks.
        if (shown == masks)
            out << description.left(match.capturedStart()) + QLatin1Char('(') + patterns + QLatin1Char(')');
        else
            out << (description.isEmpty() ? patterns
                                          : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return out;
}

void fncFitFileDialogColumns(QFileDialog* dialog)
{
    // The file list is looked up by the object name Qt gives it inside its own dialog. When there
    // is no such view, or no dialog, nothing is changed.
    auto* view = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
    if (!view)
        return;
    QHeaderView* header = view->header();
    // Without this the last column would also stretch and share the spare width meant for the
    // names in column 0.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

namespace {

// Common body of the open and save dialogs; the mode decides the object name and whether an
// existing file can be demanded. An empty result means that the user cancelled, the dialog was
// destroyed while it ran, or no name was chosen.
std::optional<FileDialogResult> showFileDialog(QFileDialog::AcceptMode mode, const FileDialogRequest& request)
{
    DialogHolder<QFileDialog> holder(new QFileDialog(request.Owner));
    // A reference to the guarded pointer, not a copy of the raw one, so the test after execDialog
    // sees null if the dialog has gone.
    QPointer<QFileDialog>& dlg = holder.dialog;
    dlg->setObjectName(mode == QFileDialog::AcceptOpen ? QStringLiteral("dlgOpenFile") : QStringLiteral("dlgSaveFile"));
    dlg->setAcceptMode(mode);
    dlg->setWindowTitle(request.Title);
    dlg->resize(720, 480);
    fncFitFileDialogColumns(dlg);
    // A typed name need not exist unless the caller asks for it.
    dlg->setFileMode((request.Flags & OFN_FILEMUSTEXIST) && mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                                                            : QFileDialog::AnyFile);
    dlg->setOption(QFileDialog::DontConfirmOverwrite, !(request.Flags & OFN_OVERWRITEPROMPT));
    dlg->setOption(QFileDialog::ReadOnly, false);
    const QStringList filters = fncDialogNameFilters(request.Filter);
    if (!filters.isEmpty()) {
        dlg->setNameFilters(filters);
        // A pair asked for by the caller wins over the remembered one. Indexes are 1-based, so
        // with three filters a wanted 2 selects filters[1]; 0, a negative number or 5 falls back
        // to filters[0]. A remembered index may come from a dialog with a longer filter list,
        // hence the range check.
        const int32_t wanted = request.FilterIndex != 0 ? request.FilterIndex : g_lastFilterIndex;
        const int index = wanted >= 1 && wanted <= filters.size() ? wanted - 1 : 0;
        dlg->selectNameFilter(filters[index]);
    }
    if (!request.InitialFolder.isEmpty())
        dlg->setDirectory(request.InitialFolder);

    const int result = ui().execDialog(dlg);
    if (!dlg || result != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dlg->selectedFiles();
    // A file whose name is not UTF-8 shows with U+FFFD: the file it stands for is opened.
    const QString chosen = files.isEmpty() ? QString() : fncReachableFromShown(files.first().trimmed());
    if (chosen.isEmpty())
        return std::nullopt;
    FileDialogResult out;
    out.FileName = QDir::toNativeSeparators(chosen);
    out.FileTitle = QFileInfo(fncShownPath(chosen)).fileName();
    // The selected filter is found again by its full text, so of two identical filters the first
    // is reported. When it is not in the list, as when the request had no filters, the caller's
    // own index goes back and the remembered one is left alone.
    const qsizetype filterIndex = filters.indexOf(dlg->selectedNameFilter());
    out.FilterIndex = filterIndex >= 0 ? static_cast<int32_t>(filterIndex + 1) : request.FilterIndex;
    if (filterIndex >= 0)
        g_lastFilterIndex = out.FilterIndex;
    return out;
}

} // namespace

std::optional<FileDialogResult> fncShowOpenDialog(const FileDialogRequest& request)
{
    return showFileDialog(QFileDialog::AcceptOpen, request);
}

std::optional<FileDialogResult> fncShowSaveDialog(const FileDialogRequest& request)
{
    return showFileDialog(QFileDialog::AcceptSave, request);
}

QString fncOpenFileName(const FileDialogRequest& request)
{
    const auto chosen = fncShowOpenDialog(request);
    return chosen ? chosen->FileName : QString();
}

QString fncSaveFileName(const FileDialogRequest& request)
{
    const auto chosen = fncShowSaveDialog(request);
    return chosen ? chosen->FileName : QString();
}

// Zero means that nothing is remembered: the next dialog without a wanted pair opens on its first
// filter.
void resetFileDialogState() { g_lastFilterIndex = 0; }

// ---- colour dialog --------------------------------------------------------

namespace {

// What the colour dialog keeps between calls. customColorsSet tells whether the 16 slots have had
// their first fill; resetting the state clears it, so the next call fills them again.
struct ColorDialogState {
    bool customColorsSet = false;
    QColor customColors[16];
    QColor result = Qt::black;
};

ColorDialogState& colorState()
{
    static ColorDialogState state;
    return state;
}

// Moves the dialog once, when it is first shown.
class CentreOnce : public QObject {
public:
    // The dialog is the parent, so a filter whose dialog is never shown is deleted with it. The
    // owner is held by a QPointer because it can go before the dialog does.
    CentreOnce(QWidget* dialog, QWidget* owner) : QObject(dialog), m_dialog(dialog), m_owner(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The move waits for the Show event, when the dialog has its size. With an owner the area
        // is the frame of its top-level window, otherwise the screen; with neither, the area stays
        // invalid and the dialog is not moved.
        if (watched == m_dialog && event->type() == QEvent::Show) {
            QRect area;
            if (m_owner) {
                area = m_owner->window()->frameGeometry();
            } else if (const QScreen* screen =
                           m_dialog->screen() ? m_dialog->screen() : QGuiApplication::primaryScreen()) {
                area = screen->geometry();
            }
            if (area.isValid())
                m_dialog->move(fncCentredTopLeft(area, m_dialog->frameGeometry().size()));
            // Later Show events must not move the dialog back from where the user put it. The
            // object is still running its own eventFilter here, so deletion is left to the event
            // loop.
            m_dialog->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_dialog;
    QPointer<QWidget> m_owner;
};

// Red goes into the lowest byte, the reverse of the usual RGB order: QColor(255, 128, 0) gives
// 0x000080FF. Alpha is dropped.
int32_t toOleColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

} // namespace

QPoint fncCentredTopLeft(const QRect& area, const QSize& size)
{
    // Halves are kept in floating point until the end, so rounding happens once. With the left
    // edge at 0 and a size 50 wide, an area 101 wide gives 25.5 and so 26, while one 99 wide gives
    // 24.5 and so 24.
    const double x = area.width() / 2.0 + area.left() - size.width() / 2.0;
    const double y = area.height() / 2.0 + area.top() - size.height() / 2.0;
    return QPoint(static_cast<int>(std::nearbyint(x)), static_cast<int>(std::nearbyint(y)));
}

void resetColorDialogState() { colorState() = ColorDialogState(); }

ColorDialogResult fncShowColorDialog(QWidget* owner, bool centreOnOwner)
{
    ColorDialogState& state = colorState();
    if (!state.customColorsSet) {
        for (QColor& c : state.customColors)
            c = QColor(254, 254, 254);
        state.customColorsSet = true;
    }
    // Qt keeps the custom colours in slots shared by the colour dialogs of the whole program, so
    // this state is loaded into them before the dialog is built and read back after it closes.
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, state.customColors[i]);

    DialogHolder<QColorDialog> holder(new QColorDialog(state.result, owner));
    QPointer<QColorDialog>& dlg = holder.dialog;
    dlg->setObjectName(QStringLiteral("dlgColor"));
    // Our own dialog, so that it can be placed.
    dlg->setOption(QColorDialog::DontUseNativeDialog, true);
    dlg->installEventFilter(new CentreOnce(dlg, centreOnOwner ? owner : nullptr));

    const int result = ui().execDialog(dlg);
    // The custom colours are kept as the user left them, even on cancel.
    for (int i = 0; i < 16; ++i)
        state.customColors[i] = QColorDialog::customColor(i);
    // On cancel state.result is not touched, so the next dialog still opens on the colour last
    // confirmed.
    if (!dlg || result != QDialog::Accepted)
        return {0, true};
    state.result = dlg->currentColor();
    return {toOleColor(state.result), false};
}

// ---- folder browser -------------------------------------------------------

QString Folder_Browse(QWidget* owner, const QString& title, int32_t /*flags*/)
{
    // An exception inside the body goes to the error sink and an empty string comes back, so the
    // caller sees it as a cancel. TrappingString is set before each stage so that a report can
    // name the stage that failed.
    return trapErrors(QStringLiteral("modBrowseForFolder.Folder_Browse"), [&]() -> QString {
        TrappingString = QStringLiteral("Calling the Folder for Browse dialog");
        DialogHolder<QFileDialog> holder(new QFileDialog(owner));
        QPointer<QFileDialog>& dlg = holder.dialog;
        dlg->setObjectName(QStringLiteral("dlgBrowseFolder"));
        dlg->setWindowTitle(title);
        dlg->setFileMode(QFileDialog::Directory);
        dlg->setOption(QFileDialog::ShowDirsOnly, true);
        fncFitFileDialogColumns(dlg);
        if (!g_browseStartFolder.isEmpty()) {
            const QFileInfo start(g_browseStartFolder);
            if (start.isDir()) {
                // Opened on the folder's parent with the folder picked, so that Choose
                // at once takes the start folder itself.
                const QDir folder(start.absoluteFilePath());
                QDir parent = folder;
                // For "/data/pics" the dialog opens on "/data" with "pics" selected. The root has
                // no parent, so cdUp fails and the folder itself is opened.
                if (parent.cdUp()) {
                    dlg->setDirectory(parent.absolutePath());
                    dlg->selectFile(folder.dirName());
                } else {
                    dlg->setDirectory(folder.absolutePath());
                }
            }
        }
        const int result = ui().execDialog(dlg);
        TrappingString = QStringLiteral("Returning selected folder from the Browse dialog");
        if (!dlg || result != QDialog::Accepted)
            return QString();
        const QStringList chosen = dlg->selectedFiles();
        if (chosen.isEmpty())
            return QString();
        // Only a real folder has a path to give back.
        const QFileInfo folder(chosen.first());
        return folder.isDir() ? QDir::toNativeSeparators(folder.absoluteFilePath()) : QString();
    });
}

QString fncBrowseForFolder(QWidget* form, const QString& startFolder)
{
    // Folder_Browse has no parameter for a start folder, so it travels in this variable. It is
    // cleared after the call so that a later direct Folder_Browse does not start there.
    g_browseStartFolder = startFolder;
    const QString chosen =
        Folder_Browse(form, QStringLiteral("Please select a destination folder to save all the files!"), 0x44);
    g_browseStartFolder.clear();
    return chosen.trimmed().isEmpty() ? QString() : chosen;
}
