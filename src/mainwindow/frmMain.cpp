#include "mainwindow/frmMain.h"

#include "AppInfo.h"
#include "basket/BasketList.h"
#include "controls/FontList.h"
#include "controls/ListViewHelpers.h"
#include "controls/PicturedButtons.h"
#include "controls/Splitter.h"
#include "controls/isExplorerBar.h"
#include "editing/EditSession.h"
#include "editing/TaskList.h"
#include "editing/TaskListViews.h"
#include "editing/TaskPanels.h"
#include "engine/AppPaths.h"
#include "engine/FileNames.h"
#include "engine/FileReplace.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileInfo.h"
#include "foundation/FileSystem.h"
#include "foundation/PictureLoaders.h"
#include "foundation/SettingsRecord.h"
#include "foundation/XPLooks.h"
#include "mainwindow/AcquireCommands.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/BasketView.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/FolderListing.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/InstanceChannel.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/PaneLinks.h"
#include "mainwindow/PaneParts.h"
#include "mainwindow/StatusText.h"
#include "metadata/ExifValueTexts.h"
#include "metadata/MetadataLists.h"
#include "metadata/MetadataServices.h"
#include "platform/FolderTreeview.h"
#include "platform/ImageBox.h"
#include "platform/ScreenFit.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
#include <QWindowStateChangeEvent>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

qint32 FolderThumbWidth = 40;
qint32 FolderThumbHeight = 40;
qint32 BasketThumbWidth = 40;
qint32 BasketThumbHeight = 40;
QString ToolTipTexts[6];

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

constexpr int kStatusBarHeight = 22;
constexpr int kPictureWidth = 16;
// Work the first window does not need waits this long after it is shown.
constexpr int kAfterFirstShowMs = 500;

const char* const kPictureNames[] = {"picSaveMultiPage",  "picDetailFolder", "picThumbnailFolder", "picAddToQueue",
                                     "picBrowseSettings", "picBrowseAbout",  "picPreviewView",     "picPreviewPrevious",
                                     "picPreviewNext",    "picPreviewType",  "picPreviewSave",     "IconReset",
                                     "IconOriginalImage", "picBatchPrint",   "IconEditbar0",       "IconEditbar1",
                                     "IconEditbar2",      "IconEditbar3",    "picMetadataEdit",    "picMetadataAdd",
                                     "picPreviewEdit",    "picPreviewPrint", "picTwainAcquire",    "picCapture",
                                     "picSaveAppend",     "imgQueue",        "imgMetadata",        "imgFolder"};

// The height at which the style's button holds a line of its font, a pixel
// to spare above and below; never below the designed 24.
int buttonRowHeight(const QPushButton* probe)
{
    QStyleOptionButton opt;
    opt.initFrom(probe);
    opt.rect = QRect(0, 0, 100, 24);
    opt.text = QStringLiteral("X");
    const QRect contents = probe->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, probe);
    return std::max(24, probe->fontMetrics().height() + 2 + (24 - contents.height()));
}

// Calls back from the event loop when a watched widget is shown or hidden.
class BarVisibilityWatch : public QObject {
public:
    BarVisibilityWatch(QObject* parent, std::function<void()> changed) : QObject(parent), changed_(std::move(changed))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) && !pending_) {
            pending_ = true;
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                changed_();
            });
        }
        return false;
    }

private:
    std::function<void()> changed_;
    bool pending_ = false;
};

struct BarButton {
    QPushButton* button;
    QStringList captions; // every caption it shows; none for a picture alone
};

// Each button as wide as its captions and picture need (at least as designed).
void fitBarButtons(QWidget* bar, int spacing, int height, const std::vector<BarButton>& buttons)
{
    bar->setProperty("barSpacing", spacing);
    for (const BarButton& b : buttons) {
        const int width = b.captions.isEmpty()
                              ? b.button->width()
                              : fncPicturedButtonWidth(b.button, b.captions, kPictureWidth, b.button->width());
        b.button->setFixedSize(width, height);
    }
}

// Lays the bar's buttons out left to right, starting a new row where the next
// would pass maxWidth; the bar takes their size. Returns the rows taken.
int flowBar(QWidget* bar, int maxWidth)
{
    const int spacing = bar->property("barSpacing").toInt();
    const int margin = 1;
    int x = 0, y = margin, rows = 1, right = 0, bottom = 0;
    for (QPushButton* b : bar->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        if (x > 0 && x + b->width() > maxWidth) {
            x = 0;
            y = bottom + spacing;
            ++rows;
        }
        b->move(x, y);
        right = std::max(right, x + b->width());
        bottom = std::max(bottom, y + b->height());
        x += b->width() + spacing;
    }
    bar->resize(right, bottom + margin);
    return rows;
}

// Where a pane title's parts go: one row when its text, its buttons and the
// progress bar (if any) fit across the pane side by side, else the buttons in
// a second row.
struct TitlePlan {
    int height = 0;
    QPoint bar;
    QRect progress;
};

// Lays the bar out for the pane (a hidden bar counts for nothing).
TitlePlan planTitle(const QLabel* label, QWidget* bar, int designX, int paneWidth, int rowHeight, bool withProgress)
{
    constexpr int gap = 8, progressMin = 60, progressMax = 120, progressHeight = 16;
    const int textRight = QFontMetrics(label->font()).horizontalAdvance(label->text());
    flowBar(bar, QWIDGETSIZE_MAX);
    const QSize barSize = bar->isHidden() ? QSize(0, 0) : bar->size();
    const int x = std::max(designX, textRight + gap);
    TitlePlan plan;
    const int progressTop = (rowHeight - progressHeight) / 2;
    if (x + barSize.width() + (withProgress ? 4 + progressMin : 0) <= paneWidth - 2) {
        plan.height = rowHeight;
        plan.bar = QPoint(x, (rowHeight - bar->height()) / 2);
        const int px = x + barSize.width() + 4;
        if (withProgress)
            plan.progress = QRect(px, progressTop, std::min(progressMax, paneWidth - px - 4), progressHeight);
    } else {
        // Under the text, in as many rows as the pane's width needs.
        flowBar(bar, paneWidth - 4);
        plan.height = rowHeight + bar->height() + 1;
        plan.bar = QPoint(2, rowHeight);
        const int px = textRight + gap;
        if (withProgress)
            plan.progress = QRect(px, progressTop, std::clamp(paneWidth - px - 4, 0, progressMax), progressHeight);
    }
    return plan;
}

// Widens a column for the window's font. Until the user sizes it, the column
// keeps its setting: the next start widens it again for the font of then.
void widenColumn(QTreeView* list, int column, int width)
{
    const int set = list->columnWidth(column);
    if (width <= set)
        return;
    QVariantMap widened = list->property("widenedColumns").toMap();
    const QString key = QString::number(column);
    if (!widened.contains(key))
        widened[key] = set;
    list->setProperty("widenedColumns", widened);
    list->setColumnWidth(column, width);
    list->setProperty(("widenedTo" + key).toLatin1().constData(), width);
}

// The width to store: the setting the column had while it stays as widened.
int settingWidth(const QTreeView* list, int column)
{
    const QString key = QString::number(column);
    const QVariantMap widened = list->property("widenedColumns").toMap();
    const int now = list->columnWidth(column);
    if (widened.contains(key) && list->property(("widenedTo" + key).toLatin1().constData()).toInt() == now)
        return widened[key].toInt();
    return now;
}

} // namespace

frmMain* MainForm() { return g_mainForm; }

QString fncAppFolder()
{
    QString folder = AppPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void subInitToolTips()
{
    ToolTipTexts[0] = QStringLiteral("Browse for a particular folder where image files are placed.");
    ToolTipTexts[1] = QStringLiteral("List all supported image formats from the selected folder.");
    ToolTipTexts[2] = QStringLiteral("Container for the preview file.");
    ToolTipTexts[3] = QStringLiteral("List all added files or pages for creating/editing multipage TIFF and PDF.");
    ToolTipTexts[4] = QStringLiteral("List all available EXIF attributes from JPEG/TIFF files.");
    ToolTipTexts[5] = QStringLiteral("List all available EXIF attributes from JPEG/TIFF files.");
}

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
    basketPane_ = std::make_unique<BasketPane>(this, links_.get());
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

void frmMain::subBuildControls()
{
    setMinimumSize(minimumWindowSize(Splitter::twipsPerPixelX(), Splitter::twipsPerPixelY()));

    sbMain_ = new QStatusBar(this);
    sbMain_->setObjectName(QStringLiteral("sbMain"));
    sbMain_->setSizeGripEnabled(false);
    sbMain_->hide();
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
        auto* box = new QWidget(sbMain_);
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
        sbMain_->addWidget(box, d.stretch ? 1 : 0);
        panels_.push_back({QLatin1String(d.key), text});
    }

    // The pictures are decoded beside the building of the panes; the hidden
    // boxes holding them come last. Not before the first text: that sets up
    // the accessibility bridge, whose D-Bus connection may fork (autolaunch),
    // and a child forked while another thread allocates can hang on its lock.
    QStringList pictureNames;
    for (const char* name : kPictureNames)
        pictureNames << QLatin1String(name);
    std::future<QHash<QString, QImage>> pictures = fncDecodeControlPictures(pictureNames);

    splitters_.splMain = new Splitter(this);
    splitters_.splMain->setObjectName(QStringLiteral("splMain"));
    splitters_.splMain->setOrientation(1);
    splitters_.splRight = new Splitter(this);
    splitters_.splRight->setObjectName(QStringLiteral("splRight"));
    splitters_.splLeft = new Splitter(this);
    splitters_.splLeft->setObjectName(QStringLiteral("splLeft"));
    splitters_.splView = new Splitter(this);
    splitters_.splView->setObjectName(QStringLiteral("splView"));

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

    // The bars take their sizes from their captions in the window's font.
    {
        const int h = buttonRowHeight(basketPane_->cmdSaveAs);
        auto captions = [](std::initializer_list<const char*> texts) {
            QStringList out;
            for (const char* t : texts)
                out << QLatin1String(t);
            return out;
        };
        fitBarButtons(folderPane_->PicToolbarFolder, 2, h,
                      {{folderPane_->cmdThumbnailFolder, captions({"Thumbnails"})},
                       {folderPane_->cmdDetailFolder, captions({"Details"})},
                       {folderPane_->cmdBrowseSettings, captions({"     Settings"})},
                       {folderPane_->cmdBrowseAbout, captions({"      Help"})}});
        fitBarButtons(basketPane_->PicToolBarQueue, 2, h,
                      {{basketPane_->cmdSaveAs, captions({"Save As"})},
                       {basketPane_->cmdsaveAppend, captions({"Append"})},
                       {basketPane_->cmdBatchPrint, captions({"Print"})},
                       {basketPane_->cmdTwainAcquire, captions({"Scan"})},
                       {basketPane_->cmdCapture, captions({"Capture"})}});
        // Every caption these buttons take later, with the blanks they are given.
        fitBarButtons(previewPane_->picToolbarPreview, 1, h,
                      {{previewPane_->cmdPreviewSave, {}},
                       {previewPane_->cmdPreviewType,
                        captions({"     Original", "    Original", "     Optimized", "    Optimized"})},
                       {previewPane_->cmdPreviewPrint, {}},
                       {previewPane_->cmdPreviewView,
                        captions({"     Best Fit", "    Best Fit", "  Best Fit", "    Actual Size", "  Actual Size"})},
                       {previewPane_->cmdPreviewPrevious, {}},
                       {previewPane_->cmdPreviewNext, {}},
                       {previewPane_->CmdPreviewEdit, captions({"     Edit", "     Finish"})}});
        std::vector<BarButton> exif, iptc, edit;
        for (QPushButton* b : metadataPane_->cmdEXIFBar)
            exif.push_back({b, {}});
        for (QPushButton* b : metadataPane_->cmdIPTCBar)
            iptc.push_back({b, {}});
        for (QPushButton* b : editPane_->cmdEditBar)
            edit.push_back({b, {}});
        fitBarButtons(metadataPane_->picEXIFBar, 2, h, exif);
        fitBarButtons(metadataPane_->picIPTCBar, 2, h, iptc);
        fitBarButtons(editPane_->picEditBar, 2, h, edit);
        for (QWidget* bar : {folderPane_->PicToolbarFolder, basketPane_->PicToolBarQueue, previewPane_->picToolbarPreview, metadataPane_->picEXIFBar,
                             metadataPane_->picIPTCBar, editPane_->picEditBar})
            flowBar(bar, QWIDGETSIZE_MAX);
        // Between and beside their buttons the titles show through.
        for (QWidget* bar : {folderPane_->PicToolbarFolder, basketPane_->PicToolBarQueue, metadataPane_->picEXIFBar, metadataPane_->picIPTCBar,
                             editPane_->picEditBar})
            bar->setAutoFillBackground(false);
        // Shown or hidden (a tab switch), a title's bar may need the title laid out again.
        auto* relayout = new BarVisibilityWatch(this, [this] { subResize(); });
        for (QWidget* bar : {editPane_->picEditBar, metadataPane_->picEXIFBar, metadataPane_->picIPTCBar})
            bar->installEventFilter(relayout);
    }

    connect(basketPane_->cmdAddToQueue, &QPushButton::clicked, this, [this] { basketPane_->cmdAddToQueue_Click(); });
    connect(previewPane_->CmdPreviewEdit, &QPushButton::clicked, this, [this] { CmdPreviewEdit_Click(); });
    basketPane_->subBuildBasketOutput();
    subGuardCloseDuringJobs();
    basketPane_->subWireBatchPrint();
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
        FolderThumbWidth = SettingsRecord.FolderViewOptions.ThumbWidth;
        FolderThumbHeight = SettingsRecord.FolderViewOptions.ThumbHeight;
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

namespace {
// Settings values that a control must be able to take.
void checkApplicable()
{
    const QString bad = SettingsRangeError(SettingsRecord);
    if (!bad.isEmpty())
        throw RuntimeError(kErrInvalidProperty, QStringLiteral("Invalid property value (") + bad + QLatin1Char(')'));
}
} // namespace

void frmMain::applySettingsOnce()
{
    checkApplicable();
    const auto& sp = SettingsRecord.SplitterOptions;
    splitters_.splMain->setSplitterPosition(sp.MainPosition);
    splitters_.splRight->setSplitterPosition(sp.RightPosition);
    splitters_.splLeft->setSplitterPosition(sp.LeftPosition);
    splitters_.splView->setSplitterPosition(sp.ViewPosition);
    const int type = SettingsRecord.PreviewOptions.ViewType;
    previewPane_->mnuPreviewType[type]->setChecked(true);
    previewPane_->cmdPreviewType->setText(QStringLiteral("    ") + previewPane_->mnuPreviewType[type]->text());
    previewPane_->bPreviewOptimized = type != 0;
    const int fit = SettingsRecord.PreviewOptions.FitMode;
    previewPane_->mnuPreviewFit[fit]->setChecked(true);
    previewPane_->cmdPreviewView->setText(QStringLiteral("  ") + previewPane_->mnuPreviewFit[fit]->text());
    for (int i = 0; i < 8; ++i)
        folderPane_->lvFolder->setColumnWidth(i, SettingsRecord.FolderViewOptions.ColumnWidth[i]);
    for (int i = 0; i < 5; ++i)
        basketPane_->lvPages->setColumnWidth(i, SettingsRecord.BasketViewOptions.ColumnWidth[i]);
    for (int i = 0; i < 2; ++i) {
        metadataPane_->lvExif->setColumnWidth(i, SettingsRecord.MetadataViewOptions.ExifColumnWidth[i]);
        metadataPane_->lvIPTC->setColumnWidth(i, SettingsRecord.MetadataViewOptions.IPTCColumnWidth[i]);
    }
    // A column is never narrower than its heading in the window's font.
    for (QTreeView* list : {static_cast<QTreeView*>(folderPane_->lvFolder), basketPane_->lvPages,
                            static_cast<QTreeView*>(metadataPane_->lvExif), static_cast<QTreeView*>(metadataPane_->lvIPTC)})
        for (int i = 0; i < list->header()->count(); ++i)
            widenColumn(list, i, list->header()->sectionSizeHint(i));
    // Left at its default width, a column whose values the default cuts takes
    // the width of the widest of its samples, after the row's picture: the
    // longer IPTC names; the EXIF names a user edits (cut, the three dates read
    // alike, "Date/Tim..."); a phone's photo name, a photo's resolution and a
    // file's time (cut, a day's photos read alike).
    const SettingsRecordType defaults = DefaultSettings();
    const auto& shown = SettingsRecord;
    QStringList iptcNames, exifNames;
    for (int f = 0; f < kIptcListedFields; ++f)
        iptcNames << QString::fromUtf8(IPTCFieldTable[f].Text);
    for (const QString& name : EditableEXIFNames)
        exifNames << fncFormattedAttributed(name);
    const QString name = QStringLiteral("IMG_88888888_888888");
    const QStringList resolution{QStringLiteral("8888 x 8888 x 24")};
    const QStringList date{clsFileInfo::FormatFileDate(QDateTime(QDate(2088, 8, 28), QTime(20, 58, 58)))};
    const auto smallIcon = [](QTreeView* list) {
        return list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list);
    };
    QTreeWidget* const lvFolder = folderPane_->lvFolder;
    const auto& folder = shown.FolderViewOptions.ColumnWidth;
    const auto& folderDefault = defaults.FolderViewOptions.ColumnWidth;
    const auto& basket = shown.BasketViewOptions.ColumnWidth;
    const auto& basketDefault = defaults.BasketViewOptions.ColumnWidth;
    const struct {
        QTreeView* list;
        int column;
        bool atDefault;
        QStringList samples;
        int picture; // with the gap after it
    } typical[] = {
        {metadataPane_->lvIPTC, 0,
         shown.MetadataViewOptions.IPTCColumnWidth[0] == defaults.MetadataViewOptions.IPTCColumnWidth[0], iptcNames, 0},
        {metadataPane_->lvExif, 0,
         shown.MetadataViewOptions.ExifColumnWidth[0] == defaults.MetadataViewOptions.ExifColumnWidth[0], exifNames,
         smallIcon(metadataPane_->lvExif) + 4},
        {lvFolder, 0, folder[0] == folderDefault[0], {name + QStringLiteral(".jpg")}, smallIcon(lvFolder)},
        {lvFolder, 1, folder[1] == folderDefault[1], resolution, 0},
        {lvFolder, 5, folder[5] == folderDefault[5], date, 0},
        {lvFolder, 6, folder[6] == folderDefault[6], date, 0},
        {lvFolder, 7, folder[7] == folderDefault[7], date, 0},
        {basketPane_->lvPages, 0, basket[0] == basketDefault[0], {name}, shown.BasketViewOptions.ThumbWidth},
        {basketPane_->lvPages, 1, basket[1] == basketDefault[1], resolution, 0},
    };
    for (const auto& t : typical) {
        if (!t.atDefault)
            continue;
        const QFontMetrics fm(t.list->font());
        int widest = 0;
        for (const QString& sample : t.samples)
            widest = std::max(widest, fm.horizontalAdvance(sample));
        widenColumn(t.list, t.column, widest + t.picture + 16);
    }
    subUpdateForm();
}

void frmMain::subApplySettings()
{
    // A file that cannot be applied is replaced by the defaults, once; if the
    // file cannot even be deleted, the defaults are used from memory.
    for (int attempt = 0;; ++attempt) {
        LoadSettings();
        const auto& sp = SettingsRecord.SplitterOptions;
        if (sp.MainPosition == 10 && sp.RightPosition == 10) {
            DeleteSettingsFile();
            if (attempt == 0)
                continue;
            SettingsRecord = DefaultSettings();
        }
        if (attempt > 0) {
            // A file that could not be deleted is read again: use the defaults instead.
            if (!SettingsValuesValid(SettingsRecord))
                SettingsRecord = DefaultSettings();
            applySettingsOnce(); // a second failure goes to the caller
            return;
        }
        try {
            applySettingsOnce();
            return;
        } catch (const RuntimeError&) {
            // A value a control refuses comes from a damaged file: the next round reads the defaults.
            DeleteSettingsFile();
        }
    }
}

void frmMain::subUpdateForm()
{
    trapErrors(QStringLiteral("FrmMain.subUpdateForm"), [&] {
        TrappingString = QStringLiteral("Updating settings to controls");
        FolderThumbWidth = SettingsRecord.FolderViewOptions.ThumbWidth;
        FolderThumbHeight = SettingsRecord.FolderViewOptions.ThumbHeight;
        BasketThumbWidth = SettingsRecord.BasketViewOptions.ThumbWidth;
        BasketThumbHeight = SettingsRecord.BasketViewOptions.ThumbHeight;
        fncListViewFullRowSelect(folderPane_->lvFolder, SettingsRecord.FolderViewOptions.FullRowSelect, false);
        fncListViewFullRowSelect(basketPane_->lvPages, SettingsRecord.BasketViewOptions.FullRowSelect, false);
        QWidget* const tipped[6] = {folderPane_->ftvBrowse, folderPane_->lvFolder, metadataPane_->lvExif, metadataPane_->lvIPTC,
                                    basketPane_->lvPages,   previewPane_->PicViewImage};
        const int textIndex[6] = {0, 1, 4, 5, 3, 2};
        const bool show = SettingsRecord.GeneralOptions.ShowTips == 1;
        if (show)
            subInitToolTips();
        for (int i = 0; i < 6; ++i)
            tipped[i]->setToolTip(show ? ToolTipTexts[textIndex[i]] : QString());
        // The preview background follows the settings.
        QPalette pal = previewPane_->PicViewImage->palette();
        pal.setColor(QPalette::Window,
                     Splitter::oleColorToQColor(static_cast<quint32>(SettingsRecord.PreviewOptions.BackColor), pal));
        previewPane_->PicViewImage->setPalette(pal);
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
    const Pair tail[] = {{basketPane_->cmdPagesNew, "IconEditbar0"},
                         {basketPane_->cmdPagesOpen, "IconEditbar1"},
                         {basketPane_->cmdPagesSave, "IconEditbar2"},
                         {basketPane_->cmdPagesDelete, "IconEditbar3"},
                         {previewPane_->CmdPreviewEdit, "picPreviewEdit"},
                         {previewPane_->cmdPreviewPrint, "picPreviewPrint"},
                         {basketPane_->cmdTwainAcquire, "picTwainAcquire"},
                         {basketPane_->cmdCapture, "picCapture"},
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

bool frmMain::inEditMode() const { return !splitters_.splView->LeftOrTopControl() && !splitters_.splMain->LeftOrTopControl(); }

void frmMain::subResize()
{
    if (refused_ || inResize_)
        return;
    if (isMinimized())
        return;
    // Applying rectangles resizes splitters, whose own resize passes would call back in.
    inResize_ = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{inResize_};

    const QSize minimum =
        fncMinimumWindowSizeForFont(minimumWindowSize(Splitter::twipsPerPixelX(), Splitter::twipsPerPixelY()),
                                    QFontInfo(font()).pointSizeF(), fncRoomOnScreen(this));
    if (minimumSize() != minimum)
        setMinimumSize(minimum);
    if (width() < minimum.width() || height() < minimum.height())
        resize(std::max(width(), minimum.width()), std::max(height(), minimum.height()));

    LayoutInput in;
    in.clientWidth = width();
    in.clientHeight = height();
    // As tall as its text needs in the window's font.
    const int statusBarHeight = std::max(kStatusBarHeight, sbMain_->sizeHint().height());
    in.statusBarHeight = statusBarHeight;
    in.twipsPerPixelX = Splitter::twipsPerPixelX();
    in.twipsPerPixelY = Splitter::twipsPerPixelY();
    in.mainPosition = splitters_.splMain->SplitterPosition();
    in.rightPosition = splitters_.splRight->SplitterPosition();
    in.leftPosition = splitters_.splLeft->SplitterPosition();
    in.viewPosition = splitters_.splView->SplitterPosition();
    in.splitterWidth = splitters_.splMain->SplitterWidth();
    in.browseTabHeight = folderPane_->browseTabHeight();
    in.metadataTabHeight = metadataPane_->metadataTabHeight();
    if (inEditMode())
        in.arrangement = Arrangement::EditMode;
    else if (!splitters_.splView->LeftOrTopControl() && !splitters_.splView->RightOrBottomControl())
        in.arrangement = Arrangement::PreviewAlone;

    const std::pair<const char*, QWidget*> controls[] = {{"splMain", splitters_.splMain},
                                                         {"splRight", splitters_.splRight},
                                                         {"splLeft", splitters_.splLeft},
                                                         {"splView", splitters_.splView},
                                                         {"picBrowse", folderPane_->picBrowse},
                                                         {"picView", previewPane_->picView},
                                                         {"PicMetadata", metadataPane_->PicMetadata},
                                                         {"picFolder", folderPane_->picFolder},
                                                         {"PicQueue", basketPane_->PicQueue},
                                                         {"lblBrowse", folderPane_->lblBrowse},
                                                         {"tbsBrowse", folderPane_->tbsBrowse},
                                                         {"picFileSystem", folderPane_->picFileSystem},
                                                         {"ftvBrowse", folderPane_->ftvBrowse},
                                                         {"lvEdit", editPane_->lvEdit},
                                                         {"lblMetadata", metadataPane_->lblMetadata},
                                                         {"tbsMetadata", metadataPane_->tbsMetadata},
                                                         {"lvExif", metadataPane_->lvExif},
                                                         {"lvIPTC", metadataPane_->lvIPTC},
                                                         {"picEXIFBar", metadataPane_->picEXIFBar},
                                                         {"picIPTCBar", metadataPane_->picIPTCBar},
                                                         {"lblFolder", folderPane_->lblFolder},
                                                         {"lvFolder", folderPane_->lvFolder},
                                                         {"PicViewImage", previewPane_->PicViewImage},
                                                         {"vsbView", previewPane_->vsbView},
                                                         {"hsbView", previewPane_->hsbView},
                                                         {"eb", editPane_->eb},
                                                         {"picToolbarPreview", previewPane_->picToolbarPreview},
                                                         {"lblQueue", basketPane_->lblQueue},
                                                         {"picLiveBar", basketPane_->picLiveBar},
                                                         {"lvPages", basketPane_->lvPages}};
    LayoutRects current;
    for (const auto& [name, w] : controls)
        current[QLatin1String(name)] = w->geometry();
    // The titles take one or two rows by the widths of their panes; the panes
    // below them are then placed again under the titles' heights.
    const LayoutRects first = computeMainLayout(in, current);
    const int rowHeight = std::max(kTitleHeight, std::max(buttonRowHeight(basketPane_->cmdSaveAs) + 2,
                                                          QFontMetrics(folderPane_->lblBrowse->font()).height() + 4));
    struct Title {
        QLabel* label;
        const char* name;
        const char* pane;
        QWidget* bar;
        int designX;
        QProgressBar* progress;
    };
    QWidget* const exifBar = metadataPane_->picEXIFBar;
    QWidget* const iptcBar = metadataPane_->picIPTCBar;
    QWidget* metadataBar = exifBar->isHidden() ? iptcBar : exifBar;
    QWidget* otherMetadataBar = metadataBar == exifBar ? iptcBar : exifBar;
    const Title titles[] = {
        {folderPane_->lblBrowse, "lblBrowse", "picBrowse", editPane_->picEditBar, 150, nullptr},
        {metadataPane_->lblMetadata, "lblMetadata", "PicMetadata", metadataBar, 90, nullptr},
        {folderPane_->lblFolder, "lblFolder", "picFolder", folderPane_->PicToolbarFolder, 100, nullptr},
        {basketPane_->lblQueue, "lblQueue", "PicQueue", basketPane_->PicToolBarQueue, 70, basketPane_->pbQueue}};
    std::vector<TitlePlan> plans;
    for (const Title& t : titles) {
        plans.push_back(planTitle(t.label, t.bar, t.designX, first.at(QLatin1String(t.pane)).width(), rowHeight,
                                  t.progress != nullptr));
        current[QLatin1String(t.name)].setHeight(plans.back().height);
    }
    // The basket's side buttons wrap into more columns where the pane is low.
    const std::vector<QRect> sidePlaces =
        fncSideButtonPlaces(5, first.at(QStringLiteral("PicQueue")).height() - plans.back().height - 2, 28, 26);
    {
        QPushButton* const side[] = {basketPane_->cmdAddToQueue, basketPane_->cmdPagesNew, basketPane_->cmdPagesOpen,
                                     basketPane_->cmdPagesSave, basketPane_->cmdPagesDelete};
        for (size_t i = 0; i < 5; ++i)
            side[i]->setGeometry(sidePlaces[i]);
    }
    current[QStringLiteral("picLiveBar")].setSize(sidePlaces.back().size());
    current[QStringLiteral("picLiveBar")].moveTop(plans.back().height);
    // The preview's bar keeps to its pane, in rows if it must.
    flowBar(previewPane_->picToolbarPreview, first.at(QStringLiteral("picView")).width() - 2);
    current[QStringLiteral("picToolbarPreview")].setSize(previewPane_->picToolbarPreview->size());
    const LayoutRects result = computeMainLayout(in, current);

    sbMain_->setGeometry(0, height() - statusBarHeight, width(), statusBarHeight);
    // Parents before children, so that splitters pass their sizes down first.
    for (const auto& [name, w] : controls) {
        const QRect r = result.at(QLatin1String(name));
        if (w->geometry() != r)
            w->setGeometry(r);
    }
    folderPane_->lvFolderThumbs->setGeometry(folderPane_->lvFolder->geometry());
    for (size_t i = 0; i < plans.size(); ++i) {
        const Title& t = titles[i];
        t.label->setContentsMargins(0, (rowHeight - QFontMetrics(t.label->font()).height()) / 2, 0, 0);
        t.bar->move(plans[i].bar);
        t.bar->raise();
        if (t.progress) {
            t.progress->setGeometry(plans[i].progress);
            t.progress->raise();
        }
    }
    otherMetadataBar->move(plans[1].bar);
    const bool edit = in.arrangement == Arrangement::EditMode;
    if (edit) {
        splitters_.splRight->raise();
        splitters_.splView->raise();
        previewPane_->picView->raise();
        editPane_->eb->show();
        editPane_->eb->raise();
    } else if (in.arrangement == Arrangement::Normal) {
        editPane_->eb->hide();
    } else {
        // Alone, the preview covers its splitter, bar included.
        previewPane_->picView->raise();
    }
    previewPane_->picToolbarPreview->raise();
    previewPane_->vsbView->show();
    previewPane_->hsbView->show();

    trapErrors(QStringLiteral("FrmMain.subResize"), [&] {
        subFitImageBox(previewPane_->PicViewImage, previewPane_->ibMain, previewPane_->ibMain, previewPane_->hsbView,
                       previewPane_->vsbView);
    });
    const bool loaded = previewPane_->ibMain->ImageLoaded();
    previewPane_->ibMain->setVisible(loaded);
    previewPane_->CmdPreviewEdit->setEnabled(loaded);
    previewPane_->cmdPreviewPrint->setEnabled(loaded);
    previewPane_->cmdPreviewSave->setEnabled(loaded);
    previewPane_->PicViewImage->show();
    setPanelText(QStringLiteral("status"),
                 QString::number(roundHalfEven(previewPane_->ibMain->Zoom())) + QLatin1Char('%'));
    // Every task run on the preview (a rotation, a crop) ends here.
    previewPane_->subShowPreviewSize();
    for (QWidget* panel : editPane_->taskPanels)
        panel->move(0, 0);
}

void frmMain::firstResizeSteps()
{
    firstResize_ = false;
    sbMain_->show();
    // Links to files whose names are not UTF-8 go once their files are gone; thousands of
    // them into a disk not plugged in take long to check, so not before the window is up.
    QTimer::singleShot(kAfterFirstShowMs, this, [] {
        QThreadPool::globalInstance()->start([names = fncNamesFolder()] { fncForgetDeadNames(names); });
    });
    // The window is mapped and drawn first; the last folder is listed from the event loop after that.
    QTimer::singleShot(0, this, [this] {
        if (ended_)
            return;
        const QStringList opened = std::exchange(startPaths_, {});
        QStringList problems;
        if (opened.isEmpty() || !subOpenPathsQuietly(opened, problems)) {
            QString last = SettingsRecord.LastFolder.Path.trimmed();
            // A folder that went away falls back to the home folder.
            if (last.isEmpty() || !QDir(last).exists())
                last = QDir::homePath();
            folderPane_->ftvBrowse->setSelectedFolder(last);
        }
        // Told over the window once its folder is listed, not over an empty window.
        subTellOpenProblems(problems);
    });
}

void frmMain::subShowFirst()
{
    const QSize room = fncRoomOnScreen(this);
    resize(QSize(1024, 700).boundedTo(room).expandedTo(minimumSize()));
    if (const QScreen* s = screen()) {
        // Centred with the frame the window manager is expected to add.
        const QRect area = s->availableGeometry();
        const QSize frame = area.size() - room;
        const QSize outer = size() + frame;
        move(area.left() + std::max(0, (area.width() - outer.width()) / 2),
             area.top() + std::max(0, (area.height() - outer.height()) / 2));
    }
    show();
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (refused_)
        return;
    subResize();
    if (firstResize_ && isVisible())
        firstResizeSteps();
}

void frmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!refused_ && firstResize_) {
        subResize();
        firstResizeSteps();
    }
}

void frmMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && folderPane_ && folderPane_->lblBrowse)
        for (QLabel* title : {folderPane_->lblBrowse, metadataPane_->lblMetadata, folderPane_->lblFolder, basketPane_->lblQueue})
            colourTitle(title);
    if (event->type() == QEvent::WindowStateChange && !refused_)
        subResize();
}

void frmMain::subStoreSettings() { storeSettings(QStringLiteral("FrmMain.subStoreSettings")); }

void frmMain::storeSettings(const QString& routineName)
{
    if (ended_ || refused_)
        return;
    trapErrors(routineName, [&] {
        TrappingString = QStringLiteral("Saving Settings before termination");
        auto& s = SettingsRecord;
        s.SplitterOptions.MainPosition = static_cast<qint16>(splitters_.splMain->SplitterPosition());
        s.SplitterOptions.RightPosition = static_cast<qint16>(splitters_.splRight->SplitterPosition());
        s.SplitterOptions.LeftPosition = static_cast<qint16>(splitters_.splLeft->SplitterPosition());
        s.SplitterOptions.ViewPosition = static_cast<qint16>(splitters_.splView->SplitterPosition());
        s.PreviewOptions.FitMode = previewPane_->mnuPreviewFit[0]->isChecked() ? 0 : 1;
        s.PreviewOptions.ViewType = previewPane_->mnuPreviewType[0]->isChecked() ? 0 : 1;
        // Ended before the tree had a folder (a signal at start-up): the last one stays.
        const QString folder = folderPane_->ftvBrowse->SelectedFolder();
        if (!folder.isEmpty())
            s.LastFolder.Path = folder;
        auto width16 = [](int w) { return static_cast<qint16>(std::clamp(w, 0, 32767)); };
        for (int i = 0; i < 8; ++i)
            s.FolderViewOptions.ColumnWidth[i] = width16(settingWidth(folderPane_->lvFolder, i));
        s.FolderViewOptions.ThumbWidth = static_cast<qint16>(FolderThumbWidth);
        s.FolderViewOptions.ThumbHeight = static_cast<qint16>(FolderThumbHeight);
        for (int i = 0; i < 5; ++i)
            s.BasketViewOptions.ColumnWidth[i] = width16(settingWidth(basketPane_->lvPages, i));
        s.BasketViewOptions.ThumbWidth = static_cast<qint16>(BasketThumbWidth);
        s.BasketViewOptions.ThumbHeight = static_cast<qint16>(BasketThumbHeight);
        for (int i = 0; i < 2; ++i) {
            s.MetadataViewOptions.ExifColumnWidth[i] = width16(settingWidth(metadataPane_->lvExif, i));
            s.MetadataViewOptions.IPTCColumnWidth[i] = width16(settingWidth(metadataPane_->lvIPTC, i));
        }
        SaveSettings();
    });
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
