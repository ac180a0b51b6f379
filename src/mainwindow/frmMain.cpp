#include "mainwindow/frmMain.h"

#include "AppInfo.h"
#include "controls/PicturedButtons.h"
#include "controls/Splitter.h"
#include "editing/EditSession.h"
#include "engine/AppPaths.h"
#include "engine/FileReplace.h"
#include "foundation/ErrorHandling.h"
#include "foundation/PictureLoaders.h"
#include "foundation/SettingsRecord.h"
#include "foundation/XPLooks.h"
#include "mainwindow/AcquireCommands.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/InstanceChannel.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/PaneLinks.h"
#include "mainwindow/PaneParts.h"
#include "mainwindow/StatusText.h"
#include "platform/ImageBox.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <map>
#include <vector>

namespace {

// A status text that may be longer than its panel (a deep folder, a long file
// name): shortened where it is drawn and whole in text(), so the bar never
// runs past the window at a large font.
class ElidingLabel : public QLabel {
public:
    ElidingLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent) : QLabel(text, parent), mode_(mode) {}
    QSize minimumSizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QStringLiteral("M\u2026M")), QLabel::minimumSizeHint().height()};
    }

    // A note ending the text stays whole when the text is shortened.
    void setTextWithNote(const QString& text, const QString& note)
    {
        note_ = note;
        setText(text + note);
    }
    QString shownText() const
    {
        const QString whole = text();
        const int noteLength = !note_.isEmpty() && whole.endsWith(note_) ? int(note_.size()) : 0;
        return fncElideStatusText(fontMetrics(), whole, contentsRect().width(), mode_, noteLength);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
    }

private:
    Qt::TextElideMode mode_;
    QString note_;
};

frmMain* g_mainForm = nullptr;

// Hidden picture boxes that hold the pictures of the buttons and panels.
std::map<QString, QLabel*> g_pictureBoxes;

const char* const kPictureNames[] = {"picSaveMultiPage",  "picDetailFolder", "picThumbnailFolder", "picAddToQueue",
                                     "picBrowseSettings", "picBrowseAbout",  "picPreviewView",     "picPreviewPrevious",
                                     "picPreviewNext",    "picPreviewType",  "picPreviewSave",     "IconReset",
                                     "IconOriginalImage", "picBatchPrint",   "IconEditbar0",       "IconEditbar1",
                                     "IconEditbar2",      "IconEditbar3",    "picMetadataEdit",    "picMetadataAdd",
                                     "picPreviewEdit",    "picPreviewPrint", "picTwainAcquire",    "picCapture",
                                     "picSaveAppend",     "imgQueue",        "imgMetadata",        "imgFolder"};

} // namespace

frmMain* MainForm() { return g_mainForm; }

QString frmMain::instanceLockPath()
{
    const QString folder = fncInstanceFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), AppPath());
    if (folder.isEmpty())
        return {};
    // One lock per program folder, so that test runs in their own folders do not meet.
    const QString id = QString::number(qHash(AppPath()), 16);
    return folder + QStringLiteral("/zeraduvir-") + id + QStringLiteral(".lock");
}

QString frmMain::instanceSocketPath()
{
    QString path = instanceLockPath();
    path.chop(5);
    return path + QStringLiteral(".socket");
}

frmMain::frmMain(QWidget* parent, const QStringList& startPaths) : QWidget(parent), startPaths_(startPaths)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral(APP_TITLE));
    editPane_ = std::make_unique<EditPane>();
    links_ = std::make_unique<PaneLinks>(*this);
    previewPane_ = std::make_unique<PreviewPane>(*links_, *editPane_);
    basketPane_ = std::make_unique<BasketPane>(links_.get());
    metadataPane_ = std::make_unique<MetadataPane>(links_.get());
    folderPane_ = std::make_unique<FolderPane>(links_.get());
    acquireCommands_ = std::make_unique<AcquireCommands>(this);
    Form_Initialize();
    Form_Load();
    // After the settings are applied: the handlers start from the checked zoom and type.
    if (!refused_) {
        folderPane_->subWireFolder();
        previewPane_->subWirePreview();
        basketPane_->subWireBasket();
    }
}

frmMain::~frmMain()
{
    // The keys leave the window while it is whole: the lists answer a focus
    // change, and once this body ends they would find half a window (a session
    // that ends the event loop leaves the window shown).
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    if (g_mainForm == this)
        g_mainForm = nullptr;
    // The picture boxes are children of this window and go with it.
    g_pictureBoxes.clear();
}

void frmMain::Form_Initialize()
{
    InitXPLooks();
    subBuildControls();
    folderPane_->subBuildCommands();
}

void frmMain::Form_Load()
{
    trapErrors(QStringLiteral("FrmMain.Form_Load"), [&] {
        TrappingString = QStringLiteral("Loading all controls and settings");
        const QString lockPath = instanceLockPath();
        if (lockPath.isEmpty())
            qWarning().noquote() << QStringLiteral("No private folder for the instance lock (XDG_RUNTIME_DIR is not "
                                                   "this user's own, nor is %1/run): more than one instance may run.")
                                        .arg(AppPath());
        else
            instanceLock_ = std::make_unique<InstanceLock>(lockPath);
        // A lock left by a crashed instance is not held: its process is gone.
        if (instanceLock_ && instanceLock_->heldElsewhere()) {
            refused_ = true;
            instanceLock_.reset();
            // Files to open go to the running window, which shows them; the refusal is for a start without.
            if (!startPaths_.isEmpty() && fncForwardToRunningInstance(instanceSocketPath(), startPaths_))
                return;
            MsgBox(QStringLiteral("There is already an instance of ") + QStringLiteral(APP_TITLE) +
                       QStringLiteral(" running!\r\nMultiple instance is unsupported."),
                   vbCritical | vbOKOnly, AppCaption, this);
            return;
        }
        g_mainForm = this;
        auto* server = new InstanceServer(lockPath.isEmpty() ? QString() : instanceSocketPath(), this);
        connect(server, &InstanceServer::pathsReceived, this, [this](const QStringList& paths) {
            // From the event loop: the sender may have arrived in the middle of a listing.
            QTimer::singleShot(0, this, [this, paths] {
                if (ended_)
                    return;
                // Not shown yet: opened with the window's own start paths.
                if (firstResize_) {
                    startPaths_ += paths;
                    return;
                }
                if (isMinimized())
                    showNormal();
                raise();
                activateWindow();
                subOpenPaths(paths);
            });
        });
        // Work files of an earlier run that ended without cleaning up go now.
        filereplace::startWorkSession(AppTempFolder());
        std::srand(static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch()));
        gdiPlusToken_ = fncStartGDIPlus();
        subSetup();
        previewPane_->bSuppressPreview = true;
    });
}

namespace {

// The status bar with its keyed panels, hidden until the first show.
QStatusBar* makeStatusBar(QWidget* window, std::vector<StatusPanel>& panels)
{
    auto* bar = new QStatusBar(window);
    bar->setObjectName(QStringLiteral("sbMain"));
    bar->setSizeGripEnabled(false);
    bar->hide();
    struct PanelDef {
        const char* key;
        const char* text;
        const char* tip;
        bool stretch;
    };
    const PanelDef defs[] = {
        {"filename", "No file selected", "Filename of the previewed image", true},
        {"pages", "", "Total number of pages", false},
        {"resolution", "", "Width, Height, Depth, Type of the previewed image", false},
        {"queue", "", "", false},
        {"metadata", "", "", false},
        {"folder", "", "Path of the current working folder", true},
        {"status", "", "", false},
    };
    for (const PanelDef& d : defs) {
        auto* box = new QWidget(bar);
        box->setObjectName(QStringLiteral("sbPanel_") + QLatin1String(d.key));
        auto* lay = new QHBoxLayout(box);
        lay->setContentsMargins(2, 0, 2, 0);
        lay->setSpacing(3);
        auto* icon = new QLabel(box);
        icon->setObjectName(QStringLiteral("sbIcon_") + QLatin1String(d.key));
        icon->hide();
        // A folder keeps its last part in view, a file name its extension.
        const QString shown = QString::fromUtf8(d.text);
        QLabel* text =
            !d.stretch ? new QLabel(shown, box)
                       : new ElidingLabel(shown, qstrcmp(d.key, "folder") == 0 ? Qt::ElideLeft : Qt::ElideMiddle, box);
        text->setObjectName(QStringLiteral("sbText_") + QLatin1String(d.key));
        lay->addWidget(icon);
        lay->addWidget(text, 1);
        box->setToolTip(QString::fromUtf8(d.tip));
        bar->addWidget(box, d.stretch ? 1 : 0);
        panels.push_back({QLatin1String(d.key), text});
    }

    return bar;
}

// The four splitters that tile the window.
frmMain::Splitters makeSplitters(QWidget* window)
{
    frmMain::Splitters s;
    s.splMain = new Splitter(window);
    s.splMain->setObjectName(QStringLiteral("splMain"));
    s.splMain->setOrientation(1);
    s.splRight = new Splitter(window);
    s.splRight->setObjectName(QStringLiteral("splRight"));
    s.splLeft = new Splitter(window);
    s.splLeft->setObjectName(QStringLiteral("splLeft"));
    s.splView = new Splitter(window);
    s.splView->setObjectName(QStringLiteral("splView"));
    return s;
}

// The bars take their sizes from their captions in the window's font;
// relayoutWindow runs when a title's bar is shown or hidden.
void fitPaneBars(QWidget* window, FolderPane& folder, BasketPane& basket, PreviewPane& preview, MetadataPane& metadata,
                 EditPane& editing, std::function<void()> relayoutWindow)
{
    const int h = buttonRowHeight(basket.cmdSaveAs);
    auto captions = [](std::initializer_list<const char*> texts) {
        QStringList out;
        for (const char* t : texts)
            out << QLatin1String(t);
        return out;
    };
    fitBarButtons(folder.PicToolbarFolder, 2, h,
                  {{folder.cmdThumbnailFolder, captions({"Thumbnails"})},
                   {folder.cmdDetailFolder, captions({"Details"})},
                   {folder.cmdBrowseSettings, captions({"     Settings"})},
                   {folder.cmdBrowseAbout, captions({"      Help"})}});
    fitBarButtons(basket.PicToolBarQueue, 2, h,
                  {{basket.cmdSaveAs, captions({"Save As"})},
                   {basket.cmdsaveAppend, captions({"Append"})},
                   {basket.cmdBatchPrint, captions({"Print"})},
                   {basket.cmdTwainAcquire, captions({"Scan"})},
                   {basket.cmdCapture, captions({"Capture"})}});
    // Every caption these buttons take later, with the blanks they are given.
    fitBarButtons(
        preview.picToolbarPreview, 1, h,
        {{preview.cmdPreviewSave, {}},
         {preview.cmdPreviewType, captions({"     Original", "    Original", "     Optimized", "    Optimized"})},
         {preview.cmdPreviewPrint, {}},
         {preview.cmdPreviewView,
          captions({"     Best Fit", "    Best Fit", "  Best Fit", "    Actual Size", "  Actual Size"})},
         {preview.cmdPreviewPrevious, {}},
         {preview.cmdPreviewNext, {}},
         {preview.CmdPreviewEdit, captions({"     Edit", "     Finish"})}});
    std::vector<BarButton> exif, iptc, edit;
    for (QPushButton* b : metadata.cmdEXIFBar)
        exif.push_back({b, {}});
    for (QPushButton* b : metadata.cmdIPTCBar)
        iptc.push_back({b, {}});
    for (QPushButton* b : editing.cmdEditBar)
        edit.push_back({b, {}});
    fitBarButtons(metadata.picEXIFBar, 2, h, exif);
    fitBarButtons(metadata.picIPTCBar, 2, h, iptc);
    fitBarButtons(editing.picEditBar, 2, h, edit);
    for (QWidget* bar : {folder.PicToolbarFolder, basket.PicToolBarQueue, preview.picToolbarPreview,
                         metadata.picEXIFBar, metadata.picIPTCBar, editing.picEditBar})
        flowBar(bar, QWIDGETSIZE_MAX);
    // Between and beside their buttons the titles show through.
    for (QWidget* bar : {folder.PicToolbarFolder, basket.PicToolBarQueue, metadata.picEXIFBar, metadata.picIPTCBar,
                         editing.picEditBar})
        bar->setAutoFillBackground(false);
    // Shown or hidden (a tab switch), a title's bar may need the title laid out again.
    auto* relayout = new BarVisibilityWatch(window, std::move(relayoutWindow));
    for (QWidget* bar : {editing.picEditBar, metadata.picEXIFBar, metadata.picIPTCBar})
        bar->installEventFilter(relayout);
}

} // namespace

void frmMain::subBuildControls()
{
    setMinimumSize(minimumWindowSize(Splitter::twipsPerPixelX(), Splitter::twipsPerPixelY()));
    sbMain_ = makeStatusBar(this, panels_);

    // The pictures are decoded beside the building of the panes; the hidden
    // boxes holding them come last. Not before the first text: that sets up
    // the accessibility bridge, whose D-Bus connection may fork (autolaunch),
    // and a child forked while another thread allocates can hang on its lock.
    QStringList pictureNames;
    for (const char* name : kPictureNames)
        pictureNames << QLatin1String(name);
    std::future<QHash<QString, QImage>> pictures = fncDecodeControlPictures(pictureNames);

    splitters_ = makeSplitters(this);

    // Browse pane.
    folderPane_->subBuildBrowsePane(this);
    editPane_->subBuildTaskListView(folderPane_->picBrowse);

    // Metadata pane.
    QWidget* const metadata = metadataPane_->PicMetadata = makePane(this, "PicMetadata");
    metadataPane_->lblMetadata = makeTitle(metadata, "lblMetadata", QStringLiteral(" Metadata"));
    metadataPane_->tbsMetadata =
        makeTabs(metadata, "tbsMetadata", {QStringLiteral("EXIF Tags"), QStringLiteral("IPTC File Info")});
    metadataPane_->subBuildMetadataPane();

    // Folder pane.
    folderPane_->subBuildFolderPane(this);

    // Basket pane.
    basketPane_->PicQueue = makePane(this, "PicQueue");
    basketPane_->lblQueue = makeTitle(basketPane_->PicQueue, "lblQueue", QStringLiteral(" Basket"));
    basketPane_->subBuildBasketPane(this, kTitleHeight);

    // Preview pane.
    previewPane_->subBuildPreviewPane(this);

    // Task pane with its hosted panels.
    editPane_->subBuildTaskPane(this, previewPane_->picView);

    // Preview menu, popped up only.
    previewPane_->subBuildPreviewMenu(this);

    fitPaneBars(this, *folderPane_, *basketPane_, *previewPane_, *metadataPane_, *editPane_, [this] { subResize(); });

    connect(basketPane_->cmdAddToQueue, &QPushButton::clicked, this, [this] { basketPane_->cmdAddToQueue_Click(); });
    connect(previewPane_->CmdPreviewEdit, &QPushButton::clicked, this, [this] { CmdPreviewEdit_Click(); });
    basketPane_->subBuildBasketOutput();
    subGuardCloseDuringJobs();
    acquireCommands_->subWireCapture();
    metadataPane_->subWireMetadata();
    acquireCommands_->subWireScanner();
    // The end of a drag lays the window out again. The layout places the panes from
    // the stored percentage, so the bar goes there too: left where the mouse let go,
    // it would lie up to one percent away from the gap it is seen in.
    for (Splitter* s : {splitters_.splMain, splitters_.splRight, splitters_.splLeft, splitters_.splView})
        connect(s, &Splitter::SplitComplete, this, [this, s] {
            s->setSplitterPosition(s->SplitterPosition());
            subResize();
        });

    const QHash<QString, QImage> decoded = pictures.get();
    for (const QString& name : pictureNames)
        g_pictureBoxes[name] = makePictureBox(this, name, decoded.value(name));
}

QLabel* frmMain::pictureBox(const QString& name) const
{
    auto it = g_pictureBoxes.find(name);
    return it == g_pictureBoxes.end() ? nullptr : it->second;
}

void frmMain::subSetup()
{
    trapErrors(QStringLiteral("FrmMain.subSetup"), [&] {
        TrappingString = QStringLiteral("Setting up Main Application");
        subApplySettings();
        firstResize_ = true;
        folderPane_->bCancelListing = false;
        subInitErrorHandling();
        subInitSelectionDrawing();
        folderPane_->FolderThumbWidth = SettingsRecord.FolderViewOptions.ThumbWidth;
        folderPane_->FolderThumbHeight = SettingsRecord.FolderViewOptions.ThumbHeight;
        previewPane_->ibMain->setTwainAppName(QStringLiteral(APP_TITLE));
        // Status-bar pictures.
        const char* const pictured[][2] = {
            {"queue", "imgQueue"}, {"metadata", "imgMetadata"}, {"folder", "imgFolder"}, {"status", "picPreviewView"}};
        for (const auto& pair : pictured) {
            if (auto* icon = sbMain_->findChild<QLabel*>(QStringLiteral("sbIcon_") + QLatin1String(pair[0]))) {
                if (const QLabel* box = pictureBox(QLatin1String(pair[1])))
                    icon->setPixmap(box->pixmap());
                icon->show();
            }
        }
        // Splitter wiring.
        splitters_.splMain->setLeftOrTopControl(splitters_.splRight);
        splitters_.splMain->setRightOrBottomControl(splitters_.splLeft);
        splitters_.splRight->setLeftOrTopControl(folderPane_->picBrowse);
        splitters_.splRight->setRightOrBottomControl(splitters_.splView);
        splitters_.splLeft->setLeftOrTopControl(folderPane_->picFolder);
        splitters_.splLeft->setRightOrBottomControl(basketPane_->PicQueue);
        splitters_.splView->setLeftOrTopControl(previewPane_->picView);
        splitters_.splView->setRightOrBottomControl(metadataPane_->PicMetadata);
        subAttachPictures();
        setPanelText(QStringLiteral("queue"), QStringLiteral("No files in basket"));
    });
}

void frmMain::subInitSelectionDrawing()
{
    if (!editPane_->session()) {
        editPane_->subStartSession(previewPane_->ibMain, this);
        connect(editPane_->session(), &EditSession::relayout, this, [this] { subResize(); });
        connect(editPane_->session(), &EditSession::finishRequested, this, [this] { CmdPreviewEdit_Click(); });
    }
    editPane_->session()->subClearSelection();
    previewPane_->ibMain->setOutlineDrawMode(15);
    previewPane_->ibMain->setOutlineStyle(1);
    previewPane_->ibMain->setSelectionActive(true);
    previewPane_->ibMain->setSelectionOption(true);
}

void frmMain::subAttachPictures()
{
    struct Pair {
        QPushButton* button;
        const char* picture;
    };
    const Pair singles[] = {{basketPane_->cmdSaveAs, "picSaveMultiPage"},
                            {folderPane_->cmdDetailFolder, "picDetailFolder"},
                            {folderPane_->cmdThumbnailFolder, "picThumbnailFolder"},
                            {basketPane_->cmdAddToQueue, "picAddToQueue"},
                            {folderPane_->cmdBrowseSettings, "picBrowseSettings"},
                            {folderPane_->cmdBrowseAbout, "picBrowseAbout"},
                            {previewPane_->cmdPreviewView, "picPreviewView"},
                            {previewPane_->cmdPreviewPrevious, "picPreviewPrevious"},
                            {previewPane_->cmdPreviewNext, "picPreviewNext"},
                            {previewPane_->cmdPreviewType, "picPreviewType"},
                            {previewPane_->cmdPreviewSave, "picPreviewSave"},
                            {editPane_->cmdReset, "IconReset"},
                            {editPane_->cmdOriginalImage, "IconOriginalImage"},
                            {basketPane_->cmdBatchPrint, "picBatchPrint"}};
    for (const Pair& p : singles)
        subAttachButtonPicture(p.button, pictureBox(QLatin1String(p.picture)));
    const QString editIcon = QStringLiteral("IconEditbar");
    for (int i = 0; i < 4; ++i) {
        subAttachButtonPicture(editPane_->cmdEditBar[i], pictureBox(editIcon + QString::number(i)));
        subAttachButtonPicture(editPane_->cmdEditPreview[i], pictureBox(editIcon + QString::number(i)));
    }
    metadataPane_->subAttachBarPictures();
    const Pair tail[] = {
        {basketPane_->cmdPagesNew, "IconEditbar0"},        {basketPane_->cmdPagesOpen, "IconEditbar1"},
        {basketPane_->cmdPagesSave, "IconEditbar2"},       {basketPane_->cmdPagesDelete, "IconEditbar3"},
        {previewPane_->CmdPreviewEdit, "picPreviewEdit"},  {previewPane_->cmdPreviewPrint, "picPreviewPrint"},
        {basketPane_->cmdTwainAcquire, "picTwainAcquire"}, {basketPane_->cmdCapture, "picCapture"},
        {basketPane_->cmdsaveAppend, "picSaveAppend"}};
    for (const Pair& p : tail)
        subAttachButtonPicture(p.button, pictureBox(QLatin1String(p.picture)));
}

void frmMain::subDetachPictures()
{
    for (QPushButton* b : findChildren<QPushButton*>())
        if (buttonPictureAttached(b))
            subDetachButtonPicture(b);
}

void frmMain::setPanelText(const QString& key, const QString& text)
{
    if (QLabel* label = panel(key))
        label->setText(text);
}

QString frmMain::panelText(const QString& key) const
{
    const QLabel* label = panel(key);
    return label ? label->text() : QString();
}

QString frmMain::panelShownText(const QString& key) const
{
    const QLabel* label = panel(key);
    if (const auto* eliding = dynamic_cast<const ElidingLabel*>(label))
        return eliding->shownText();
    return label ? label->text() : QString();
}

void frmMain::setPanelTextWithNote(const QString& key, const QString& text, const QString& note)
{
    if (auto* eliding = dynamic_cast<ElidingLabel*>(panel(key)))
        eliding->setTextWithNote(text, note);
    else
        setPanelText(key, text + note);
}

void frmMain::subShowUnreadableFiles(const QString& folderPath, const QString& description)
{
    const QString count = description.section(QLatin1Char('\n'), 0, 0);
    setPanelTextWithNote(
        QStringLiteral("folder"), QStringLiteral("Current Folder - ") + folderPath,
        QStringLiteral(" (%1 point here for the names)").arg(count.left(count.size() - 1) + QLatin1Char(';')));
    panel(QStringLiteral("folder"))
        ->setToolTip(description + QStringLiteral("\nA damaged file, or one of a kind this program does not "
                                                  "read, cannot be previewed or added to the basket."));
}

QLabel* frmMain::panel(const QString& key) const
{
    for (const StatusPanel& p : panels_)
        if (p.key == key)
            return p.label;
    return nullptr;
}

bool frmMain::inEditMode() const
{
    return !splitters_.splView->LeftOrTopControl() && !splitters_.splMain->LeftOrTopControl();
}

void frmMain::subEnd()
{
    if (ended_)
        return;
    storeSettings(QStringLiteral("FrmMain.subEnd"));
    ended_ = true;
    trapErrors(QStringLiteral("FrmMain.subEnd"), [&] {
        TrappingString = QStringLiteral("Trying to stop Graphic Engine");
        subStopGDIPlus(gdiPlusToken_);
        if (editPane_->session())
            editPane_->session()->ImageSnapshot = {};
        TrappingString = QStringLiteral("UnSubclass all controls");
        subDetachPictures();
    });
}

void frmMain::Form_Unload()
{
    subEnd();
    // From here on nothing is reported: other windows go, then the page files.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && !w->inherits("QMenu"))
            w->close();
    basketPane_->subDeletePageFiles();
    filereplace::endWorkSession();
}

void frmMain::subEndSession()
{
    // A folder listing in progress ends here: it adds no rows and reports nothing more.
    folderPane_->subStopListing();
    basketPane_->pbQueue->hide();
    if (!refused_ && !ended_)
        Form_Unload();
    instanceLock_.reset();
}

void frmMain::subEndRequested()
{
    if (ended_ || refused_)
        return;
    endWithoutAsking_ = true;
    // On disk first: the system may not wait for a job or a dialog to end.
    subStoreSettings();
    // A dialog's own loop is left first; the close comes once it has unwound.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        QTimer::singleShot(0, this, [this] { subEndRequested(); });
        return;
    }
    close();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    subEndSession();
    event->accept();
}
