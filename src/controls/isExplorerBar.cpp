/*
 * Runs a task pane of collapsible groups with clickable items and hosted panels. Calls that change
 * groups or items edit the model and then run UserControl_Paint, which sizes an off-screen
 * surface, computes the layout, paints it and places the panels; paintEvent merely copies that
 * surface. Mouse handling tests the pointer against the rectangles left by the last layout, so a
 * layout must have run before a click can hit anything. Signal handlers may change the structure
 * or delete the pane, so code that goes on after a signal compares m_generation and holds a
 * QPointer to itself. Positions of groups, items and icons count from 1.
 */
#include "controls/isExplorerBar.h"

#include "AppInfo.h"
#include "controls/ExplorerBarLayout.h"
#include "controls/ReadableColours.h"
#include "engine/RuntimeError.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QUrl>
#include <QWheelEvent>

using namespace explorerbar;

namespace {

const QString BoxTitle = QStringLiteral("isExplorerBar");

// Never returns, so callers can use an index straight after the check that guards it.
[[noreturn]] void raiseOutOfRange(SourcePlace where = SourcePlace::current())
{
    throw RuntimeError(kErrSubscript, QStringLiteral("Subscript out of range"), where);
}

// Mouse pointer numbers a host may give a hosted panel.
Qt::CursorShape pointerShape(int pointer)
{
    // Numbers not listed give the arrow. SetGroupChild treats 0 separately, by removing the
    // panel's own cursor, so 0 does not arrive here from it.
    switch (pointer) {
    case 2:
        return Qt::CrossCursor;
    case 3:
        return Qt::IBeamCursor;
    case 11:
        return Qt::WaitCursor;
    case 12:
        return Qt::ForbiddenCursor;
    case 99:
        return Qt::PointingHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

isExplorerBar::isExplorerBar(QWidget* parent) : QWidget(parent), m_painter(m_model)
{
    setObjectName(QStringLiteral("isExplorerBar"));
    // Without tracking, Qt sends move events only while a button is held, and the hover states
    // would not follow the pointer.
    setMouseTracking(true);
    // Tells Qt not to erase the background first, so paintEvent has to cover the whole area
    // itself. It does so with the surface, or with a plain fill while there is none.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    m_ScrollBar = new QScrollBar(Qt::Vertical, this);
    m_ScrollBar->setObjectName(QStringLiteral("m_ScrollBar"));
    m_ScrollBar->hide();
    // The wheel over the scroll bar goes through eventFilter too, so it scrolls by the same step
    // as the wheel over the pane.
    m_ScrollBar->installEventFilter(this);
    connect(m_ScrollBar, &QScrollBar::valueChanged, this, &isExplorerBar::onScroll);
    // Headers and items are also drawn one at a time, outside a full paint pass. This hook lets
    // the painter queue a screen update for just the rectangle it touched.
    m_painter.invalidate = [this](const QRect& r) { update(r); };
    // Reading an empty bag runs the default path, so the painter's record and the tooltip fields
    // are set even if no host ever supplies properties.
    ReadProperties(PropertyBag());
}

isExplorerBar::~isExplorerBar()
{
    // Panels that are children of the pane are destroyed later, by the QWidget destructor, when
    // m_pChild no longer exists. The filter has to be off by then.
    for (auto& [g, c] : m_pChild)
        if (c.panel)
            c.panel->removeEventFilter(this);
}

// ---- Property bag -------------------------------------------------------------

void isExplorerBar::ReadProperties(const PropertyBag& bag)
{
    // Each property on its own: one unreadable value does not stop the others.
    const QString ambient = parentWidget() ? parentWidget()->font().family() : QApplication::font().family();
    const QVariant name = bag.ReadProperty(QStringLiteral("FontName"), ambient);
    // A value that is not a string, or an empty one, leaves the current family alone.
    if (name.typeId() == QMetaType::QString && !name.toString().isEmpty())
        m_painter.font.setFamily(name.toString());
    bool ok = false;
    // The default is an invalid QVariant, for which toInt reports failure. A bag without a
    // character set therefore leaves m_fontCharset as it was instead of setting it to 0.
    const int charset = bag.ReadProperty(QStringLiteral("FontCharset"), QVariant()).toInt(&ok);
    if (ok)
        m_fontCharset = charset; // kept for writing back; Qt fonts carry no character set
    const QVariant ux = bag.ReadProperty(QStringLiteral("UxThemeText"), true);
    // Only a real boolean counts. A text such as "False" is not converted and the current setting
    // stays.
    if (ux.typeId() == QMetaType::Bool)
        m_painter.UseUxThemeText = ux.toBool();
    const QVariant acc = bag.ReadProperty(QStringLiteral("EnableVBAcIml"), false);
    if (acc.typeId() == QMetaType::Bool)
        EnableVBAcIml = acc.toBool();

    m_painter.record.TargetDC = &m_painter.surface();
    m_painter.record.width = 120;
    m_painter.record.height = 24;
    m_painter.record.TextFlags = DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS;
    ToolTipIcon = 1;
    ToolTipTitle = QStringLiteral(APP_TITLE);
}

void isExplorerBar::WriteProperties(PropertyBag& bag) const
{
    bag.WriteProperty(QStringLiteral("FontName"), m_painter.font.family(), QStringLiteral("Verdana"));
    bag.WriteProperty(QStringLiteral("FontCharset"), m_fontCharset, QVariant());
    bag.WriteProperty(QStringLiteral("UxThemeText"), m_painter.UseUxThemeText, true);
}

// ---- Lookups ----------------------------------------------------------------------

void isExplorerBar::ShowError(const QString& message)
{
    MsgBox(QStringLiteral("An Error has ocurred!\r\n") + message, vbOKOnly | vbCritical, BoxTitle, this);
}

// Turns a key or a number into a group number. A key of the wrong type is reported in a box here,
// yet the lookup's result is still returned, so callers must test it: they handle NoGroupNumber
// and 0 as failures and the special and details numbers as groups of their own.
int isExplorerBar::GetGroupsByKeyN(const QVariant& sGroupKey)
{
    bool typeError = false;
    const int n = findGroupNumber(m_model, sGroupKey, &typeError);
    if (typeError)
        ShowError(QStringLiteral("GetGroupsByKeyN: sGroupKey not of required Type (String or Integer)!"));
    return n;
}

// Finds an item by key or by position and returns its position from 1, or 0 after showing an
// error. With the keys "a" and "b", the text "b" and the number 2 both give 2. Key comparison is
// case-sensitive, and of two equal keys the first wins. Callers must subtract 1 before indexing
// Items.
int isExplorerBar::GetItemIndex(const ExplorerGroup& group, const QVariant& Item)
{
    if (group.Items.empty()) {
        ShowError(QStringLiteral("GetItemIndex: There are no Items in this group!"));
        return 0;
    }
    switch (keyKind(Item)) {
    case KeyKind::Text: {
        const QString key = Item.toString();
        for (int i = 0; i < group.ItemCount(); ++i)
            if (group.Items[size_t(i)].Key == key)
                return i + 1;
        ShowError(QStringLiteral("GetItemIndex/String: Item specified not found!"));
        return 0;
    }
    case KeyKind::Number: {
        const int n = Item.value<qint16>();
        if (n >= 1 && n <= group.ItemCount())
            return n;
        ShowError(QStringLiteral("GetItemIndex/Integer: Item specified not found!"));
        return 0;
    }
    case KeyKind::Other:
        break;
    }
    ShowError(QStringLiteral("GetItemIndex: Item must contain String or Integer!"));
    return 0;
}

// Returns the position of an icon from 1, or -1 for none. Which list is asked depends on
// IconListKind, set by the latest SetImageList. Without a list the count stays 0, so a number is
// logged and a key is reported in a box, both giving -1.
int isExplorerBar::GetIconIndex(const QVariant& iIcon)
{
    const KeyKind kind = keyKind(iIcon);
    if (kind == KeyKind::Other) {
        ShowError(QStringLiteral("GetIconIndex: iIcon not of required Type (String or Integer)!"));
        return -1;
    }
    int count = 0;
    if (m_painter.IconListKind == 1 && m_listImages)
        count = int(m_listImages->ListImages.size());
    else if (m_painter.IconListKind == 2 && m_indexedImages)
        count = m_indexedImages->ImageCount();
    if (kind == KeyKind::Text) {
        const QString key = iIcon.toString();
        // After this test a count above 0 can only come from the keyed list. That is what allows
        // the loop below to dereference m_listImages without a check: with an empty indexed list
        // or no list at all it does not run.
        if (m_painter.IconListKind == 2 && count > 0) {
            LogMessage(QStringLiteral("No Defined Imagelist")); // an indexed list has no keys
            return -1;
        }
        for (int i = 1; i <= count; ++i)
            if (m_listImages->ListImages[size_t(i - 1)].Key == key)
                return i;
        ShowError(QStringLiteral("GetIconIndex: icon with key ") + key + QStringLiteral(" doesn't exist!"));
        return -1;
    }
    const int n = iIcon.value<qint16>();
    if (n >= 1 && n <= count)
        return n;
    LogMessage(QStringLiteral("GetIconIndex: invalid Image Index!"));
    return -1;
}

// Gives a reference to the stored group or raises the subscript error. The reference points into
// the model, so don't keep it across a call that adds or clears groups.
ExplorerGroup& isExplorerBar::groupOrRaise(int number)
{
    ExplorerGroup* g = m_model.group(number);
    if (!g)
        raiseOutOfRange();
    return *g;
}

// ---- Groups and items --------------------------------------------------------------

void isExplorerBar::AddGroup(const QString& sKey, const QString& sCaption, qint16, const QImage&, const QImage&,
                             OleColor)
{
    ExplorerGroup g;
    g.Key = sKey;
    g.Caption = sCaption;
    g.Expanded = true;
    m_model.Groups.push_back(std::move(g));
    // Tells a hover walk or click in progress, whose signal handler may have led here, that its
    // positions no longer hold. Every change to the set of groups or items must do this.
    ++m_generation;
    UserControl_Paint();
}

// Works on a copy, so the caller's value stays as it was; the pointer overload writes the resolved
// index back.
void isExplorerBar::AddItem(const QVariant& Group, const QString& sKey, const QString& sCaption, const QVariant& iIcon)
{
    QVariant icon = iIcon;
    AddItem(Group, sKey, sCaption, &icon);
}

// Appends an item to a normal or the special group. iIcon is both input and output: a key that
// belongs to the third image comes back as 3, an unknown one as -1. A null pointer or an invalid
// variant means no icon and is left untouched.
void isExplorerBar::AddItem(const QVariant& Group, const QString& sKey, const QString& sCaption, QVariant* iIcon)
{
    int icon = -1;
    if (iIcon && iIcon->isValid()) {
        icon = GetIconIndex(*iIcon);
        *iIcon = ebNumber(icon);
    }
    // The group is looked up after the icon, so *iIcon has already been rewritten when the call
    // gives up for want of a group.
    const int g = GetGroupsByKeyN(Group);
    if (g == NoGroupNumber) {
        LogMessage(QStringLiteral("Can't assign items to the Especified group"));
        return;
    }
    if (g == 0) {
        LogMessage(QStringLiteral("The group '") + keyText(Group) + QStringLiteral("' doesn't exist"));
        return;
    }
    // A missing group was logged and dropped above. What remains must be the special group or lie
    // within 1 to GroupCount; g = 4 with three groups raises. The unchecked index into Groups
    // below depends on this.
    if (g != SpecialGroupNumber && (g < 1 || g > m_model.GroupCount()))
        raiseOutOfRange();
    ExplorerGroup& grp = g == SpecialGroupNumber ? m_model.SpecialGroup : m_model.Groups[size_t(g - 1)];
    ExplorerItem item;
    item.GroupKey = g == SpecialGroupNumber ? SpecialGroupKey : keyText(Group);
    item.Key = sKey;
    item.Caption = sCaption;
    // Taken before the item is appended, so the first item gets 1 and Index matches the position
    // GetItemIndex returns.
    item.Index = grp.ItemCount() + 1;
    item.IconIndex = icon;
    grp.Items.push_back(std::move(item));
    ++m_generation;
    UserControl_Paint();
}

// The two kinds of list exclude each other: setting one drops the other, both here and in the
// painter, and IconListKind says which is live (1 keyed, 2 indexed, 0 none). Icon numbers already
// stored in items are not looked up again, so they now refer to positions in the new list. Nothing
// is repainted here.
void isExplorerBar::SetImageList(std::shared_ptr<const ExplorerImageList> ImageListObj)
{
    m_listImages = std::move(ImageListObj);
    m_indexedImages.reset();
    m_painter.IconListKind = m_listImages ? 1 : 0;
    m_painter.listImages = m_listImages;
    m_painter.indexedImages.reset();
}

void isExplorerBar::SetImageList(std::shared_ptr<const vbalImageList> ImageListObj)
{
    m_indexedImages = std::move(ImageListObj);
    m_listImages.reset();
    m_painter.IconListKind = m_indexedImages ? 2 : 0;
    m_painter.indexedImages = m_indexedImages;
    m_painter.listImages.reset();
}

// A bare nullptr would fit both shared_ptr overloads equally and not compile. This one settles it
// as an empty list, which leaves IconListKind at 0.
void isExplorerBar::SetImageList(std::nullptr_t) { SetImageList(std::shared_ptr<const ExplorerImageList>()); }

// Shows the special group and gives it a caption. There is only one, so a second call renames it,
// and items it already holds stay in place.
void isExplorerBar::AddSpecialGroup(const QString& Caption, const QImage& Icon, const QImage& background)
{
    m_model.SpecialGroupVisible = true;
    m_model.SpecialGroup.Caption = Caption;
    m_model.SpecialGroup.Key = SpecialGroupKey;
    m_model.SpecialGroup.Expanded = true;
    // A null image keeps the picture of an earlier call; it does not remove it.
    if (!Icon.isNull())
        m_model.SpecialIcon = Icon;
    if (!background.isNull())
        m_model.SpecialBackground = background;
    UserControl_Paint();
}

void isExplorerBar::HideSpecialGroup()
{
    // Only the flag changes. The items are kept and come back with the next AddSpecialGroup,
    // unless ClearStructure empties them first.
    m_model.SpecialGroupVisible = false;
    UserControl_Paint();
    update();
}

void isExplorerBar::AddDetailsGroup(const QString& Caption, const QString& sTittle, const QString& sDetails)
{
    m_model.DetailsGroupVisible = true;
    m_model.DetailsGroup.Caption = Caption;
    m_model.DetailsGroup.Key = DetailsGroupKey;
    m_model.DetailsGroup.Expanded = true;
    m_model.DetailsTitle = sTittle;
    m_model.DetailsText = sDetails;
    UserControl_Paint();
}

// Replaces the text and opens the group so that the text can be seen. It does not make a hidden
// details group visible; AddDetailsGroup does that.
void isExplorerBar::SetDetailsText(const QString& sDetails)
{
    m_model.DetailsText = sDetails;
    m_model.DetailsGroup.Expanded = true;
    UserControl_Paint();
}

void isExplorerBar::HideDetailsGroup()
{
    m_model.DetailsGroupVisible = false;
    UserControl_Paint();
}

void isExplorerBar::SetDetailsImage(const QImage& detailsImage)
{
    m_model.DetailsImage = detailsImage;
    UserControl_Paint();
}

int isExplorerBar::OpenLink(const QString& sLink)
{
    // Shell convention: a result above 32 means the document was opened.
    return ui().openUrl(QUrl::fromUserInput(sLink, QStringLiteral("1"))) ? 33 : 2;
}

void isExplorerBar::About()
{
    MsgBox(QStringLiteral("isExplorerBar %1\nA task pane of collapsible groups with clickable items and hosted "
                          "panels.")
               .arg(GetControlVersion()),
           vbOKOnly | vbInformation, BoxTitle, this);
}

// Empties the pane: hides the special and details groups, hides the hosted panels and forgets all
// normal groups. Panels are released, not deleted, and stay children of whatever parent they have.
// The details text and the special group's pictures are kept.
void isExplorerBar::ClearStructure()
{
    m_model.SpecialGroupVisible = false;
    m_model.SpecialGroup.Items.clear();
    m_model.DetailsGroupVisible = false;
    // Controls carrying a panel's name are searched for throughout the pane's parent, or in the
    // pane itself when it has no parent.
    QWidget* container = parentWidget() ? parentWidget() : this;
    for (auto& [g, c] : m_pChild) {
        if (c.panel) {
            c.panel->hide();
            c.panel->removeEventFilter(this);
        }
        // An unnamed panel must not hide every unnamed control of the container.
        if (!c.tag.isEmpty())
            for (QWidget* w : container->findChildren<QWidget*>(c.tag))
                w->hide();
    }
    m_pChild.clear();
    m_model.Groups.clear();
    ++m_generation;
    // The header or item that switched the hand on may just have been removed, and nothing else
    // would switch it off before the next pointer move.
    unsetCursor();
    // The emptied pane must be drawn even while DisableUpdates(true) is in force, since the old
    // surface still shows the removed groups. The host's setting is put back afterwards.
    const bool previous = m_UpdatesEnabled;
    m_UpdatesEnabled = true;
    UserControl_Paint();
    update();
    m_UpdatesEnabled = previous;
}

// Removes the items but keeps the group, its caption and its hosted panel. An unknown group
// raises.
void isExplorerBar::ClearGroup(const QVariant& Group)
{
    const int g = GetGroupsByKeyN(Group);
    if (g != SpecialGroupNumber && (g < 1 || g > m_model.GroupCount()))
        raiseOutOfRange();
    groupOrRaise(g).Items.clear();
    ++m_generation;
    UserControl_Paint();
}

// Hosts a widget below a group's header. The model's Child says what the group shows, while the
// companion in m_pChild, keyed by group number, holds what the pane needs to place, paint and
// filter the panel. m_pChild_Paint needs both, so they must be set together.
void isExplorerBar::SetGroupChild(const QVariant& Group, QWidget* pChild, qint16 pChildPointer)
{
    const int g = GetGroupsByKeyN(Group);
    if (g != SpecialGroupNumber && (g < 1 || g > m_model.GroupCount()))
        raiseOutOfRange();
    if (!pChild)
        RAISE_ERROR(kErrObjectNotSet, QStringLiteral("Object variable not set"));
    // The pane cannot host itself or a window that contains it.
    if (pChild == this || pChild->isAncestorOf(this))
        RAISE_ERROR(kErrInvalidCall, QStringLiteral("Invalid procedure call or argument"));
    // The special group gets the Child pointer alone; the companion, the new parent and the event
    // filter are for normal groups.
    if (g == SpecialGroupNumber) {
        m_model.SpecialGroup.Child = pChild;
    } else {
        m_model.Groups[size_t(g - 1)].Child = pChild;
        // A second panel for the same group replaces the companion instead of failing.
        auto old = m_pChild.find(g);
        // The replaced panel stays a child of the pane but is hidden and no longer filtered.
        // Setting the same panel again skips this, so it does not flicker.
        if (old != m_pChild.end() && old->second.panel && old->second.panel != pChild) {
            old->second.panel->hide();
            old->second.panel->removeEventFilter(this);
        }
        ChildCompanion c;
        // The name is taken now. ClearStructure searches by it, so renaming the panel later has no
        // effect there.
        c.tag = pChild->objectName();
        c.panel = pChild;
        m_pChild[g] = c;
        // Hidden explicitly, since otherwise the panel could appear together with the pane before
        // m_pChild_Paint has given it a place.
        if (pChild->parentWidget() != this) {
            pChild->setParent(this);
            pChild->hide();
        }
        // Lets eventFilter see moves over the panel without a button held. Installing the same
        // filter twice is harmless: Qt drops the earlier entry, so events are not handled twice.
        pChild->setMouseTracking(true);
        pChild->installEventFilter(this);
        // A newly parented widget lies above its siblings and would cover the scroll bar.
        m_ScrollBar->raise();
    }
    // With 0 the panel has no cursor of its own and takes the one of the pane.
    if (pChildPointer == 0)
        pChild->unsetCursor();
    else
        pChild->setCursor(pointerShape(pChildPointer));
    ++m_generation;
    UserControl_Paint();
}

// Without a value the state is toggled. The panel is not touched here: the paint pass that follows
// shows or hides it through its two callbacks. An unknown group raises.
void isExplorerBar::ExpandGroup(const QVariant& Group, std::optional<bool> bExpand)
{
    ExplorerGroup& g = groupOrRaise(GetGroupsByKeyN(Group));
    g.Expanded = bExpand ? *bExpand : !g.Expanded;
    UserControl_Paint();
}

void isExplorerBar::SetGroupCaption(const QVariant& Group, const QString& sNewCaption)
{
    const int g = GetGroupsByKeyN(Group);
    if (g == NoGroupNumber)
        return;
    groupOrRaise(g).Caption = sNewCaption;
    UserControl_Paint();
}

void isExplorerBar::EnsureGroupVisible(const QVariant& Group)
{
    const int number = GetGroupsByKeyN(Group);
    if (number == NoGroupNumber)
        return;
    // The rectangles may be out of date, for instance while updates are disabled, so they are
    // computed anew before being read.
    CalculateLayout();
    const ExplorerGroup& g = groupOrRaise(number);
    // The rectangles are in the pane's scrolled coordinates; a little of the
    // pane's background shows below the group.
    constexpr int below = 8;
    const int bottom = g.HeaderRect.Bottom + (g.Expanded ? g.BodyHeight : 0) + below;
    const int over = bottom - height();
    if (over <= 0 || m_ScrollBar->isHidden())
        return;
    // Scrolls just far enough to show the group's end, but never so far that its header leaves the
    // top. In a pane 400 high, a header from 350 to 375 with a body of 100 ends at 483 including
    // the margin, so the shift is 83. A header from 50 to 75 with a body of 500 ends at 583; 183
    // would be needed, but the shift stops at 50. A header already above the top gives 0.
    const int shift = std::min(over, std::max(0, g.HeaderRect.Top));
    // Signals are not blocked here, so a changed value runs onScroll, which stores the offset and
    // repaints.
    m_ScrollBar->setValue(std::min(m_ScrollBar->maximum(), m_ScrollBar->value() + shift));
}

void isExplorerBar::SetItemIcon(const QVariant& Group, const QVariant& Item, const QVariant& iNewIcon, bool bUpdate)
{
    QVariant icon = iNewIcon;
    SetItemIcon(Group, Item, &icon, bUpdate);
}

// The item of a normal or special group; a group that is missing or has no
// items is reported in the pane's box, an unknown item is dropped silently.
ExplorerItem* isExplorerBar::itemOf(const QVariant& Group, const QVariant& Item)
{
    const int g = GetGroupsByKeyN(Group);
    // Tested first because the details group is a valid group that holds text, not items, and
    // deserves its own message.
    if (g == DetailsGroupNumber) {
        ShowError(QStringLiteral("Details Group hasn't Child Items!"));
        return nullptr;
    }
    if (g == NoGroupNumber || !m_model.IsValidGroup(g)) {
        ShowError(QStringLiteral("The Group '") + keyText(Group) + QStringLiteral("' doesn't exist"));
        return nullptr;
    }
    // The pointer returned below leads into the group's Items, so use it at once and don't keep it
    // past a change to the items or groups.
    ExplorerGroup& grp = *m_model.group(g);
    const int i = GetItemIndex(grp, Item);
    return i > 0 ? &grp.Items[size_t(i - 1)] : nullptr;
}

// Changes an item's icon and writes the resolved index back. A null pointer, like an icon that is
// not found, gives -1 and so takes away the icon the item had. The write-back happens before the
// item is looked up, hence also when there is no such item.
void isExplorerBar::SetItemIcon(const QVariant& Group, const QVariant& Item, QVariant* iNewIcon, bool)
{
    const int icon = iNewIcon ? GetIconIndex(*iNewIcon) : -1;
    if (iNewIcon)
        *iNewIcon = ebNumber(icon);
    if (ExplorerItem* item = itemOf(Group, Item)) {
        item->IconIndex = icon;
        UserControl_Paint();
    }
}

void isExplorerBar::SetItemText(const QVariant& Group, const QVariant& Item, const QString& sNewCaption)
{
    if (ExplorerItem* item = itemOf(Group, Item)) {
        item->Caption = sNewCaption;
        UserControl_Paint();
    }
}

// With true, the repaint below returns at once and the old picture stays on screen; with false, it
// catches up on whatever changed meanwhile. Showing the pane switches updates on again as well.
void isExplorerBar::DisableUpdates(bool bDisable)
{
    m_UpdatesEnabled = !bDisable;
    UserControl_Paint();
}

void isExplorerBar::Refresh() { UserControl_Paint(); }

QFont isExplorerBar::Font() const { return m_painter.font; }

// Pane width at which a caption fits its header. A text 100 pixels wide in bold needs 101 + 12 +
// 25 = 138, plus the header's margins and the scroll bar. The bar is counted even when hidden, so
// the caption still fits once it appears.
int isExplorerBar::WidthForCaption(const QString& caption) const
{
    QFont bold = m_painter.font;
    bold.setBold(true);
    // The caption runs from 12 pixels into the header to 25 before its right end (the button).
    const int text = QFontMetrics(bold).horizontalAdvance(caption) + 1;
    return text + 12 + 25 + ExplorerLayoutMetrics::HeaderLeft + ExplorerLayoutMetrics::HeaderRightMargin +
           m_ScrollBar->sizeHint().width();
}

int isExplorerBar::WidthForChild(int childWidth) const
{
    return childWidth + ExplorerLayoutMetrics::HeaderLeft + ExplorerLayoutMetrics::HeaderRightMargin +
           m_ScrollBar->sizeHint().width();
}

// The reverse of WidthForChild: if margins and scroll bar take 40 pixels, a pane of 200 leaves 160
// for the child. A pane narrower than those margins gives a negative number.
int isExplorerBar::ChildWidthAt(int paneWidth) const { return paneWidth - WidthForChild(0); }

// Takes over the family only; size and weight of the given font are ignored. Nothing is repainted
// here, so the new family shows at the next paint pass.
void isExplorerBar::SetFont(const QFont& newFont) { m_painter.font.setFamily(newFont.family()); }

bool isExplorerBar::UseUxThemeText() const { return m_painter.UseUxThemeText; }

void isExplorerBar::setUseUxThemeText(bool bNewUseUxThemeText)
{
    m_painter.UseUxThemeText = bNewUseUxThemeText;
    UserControl_Paint();
}

QVariant isExplorerBar::EnablevbAcceleratorImagelist(bool) { return QVariant(); }

bool isExplorerBar::DoGradient(OleColor FromColor, OleColor ToColor, int DrawHorVer, int left, int top, int width,
                               int height)
{
    // The gradient is drawn into the surface, which must have the widget's size first; before the
    // first paint pass it may not exist at all.
    m_painter.resize(size());
    const bool ok = m_painter.DoGradient(FromColor, ToColor, DrawHorVer, left, top, width, height);
    update(left, top, width, height);
    return ok;
}

void isExplorerBar::SetHandCur(bool Hand)
{
    if (Hand)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// ---- Layout and painting --------------------------------------------------------------

void isExplorerBar::CalculateLayout()
{
    // Feeds the widget's state to the layout, which fills in the model's rectangles, and then
    // applies the result to the scroll bar. It draws nothing, so it can also be called just to get
    // fresh rectangles.
    ExplorerLayoutInput in;
    in.scaleWidth = width();
    in.scaleHeight = height();
    in.scrollBarWidth = m_ScrollBar->sizeHint().width();
    // isHidden tells the bar's own state. isVisible would also be false whenever the pane itself
    // is not on screen.
    in.scrollBarVisible = !m_ScrollBar->isHidden();
    in.scrollOffset = m_model.ScrollOffset;
    in.controlVisible = isVisible();
    in.updatesEnabled = m_UpdatesEnabled;
    m_painter.bold = false;
    const ExplorerLayoutResult r = CalculateExplorerLayout(m_model, in, FontTextMeasurer(m_painter.font));

    // Our own changes of the bar must not run the scroll handler (and a repaint) again.
    const QSignalBlocker block(m_ScrollBar);
    m_ScrollBar->setGeometry(width() - in.scrollBarWidth, 0, in.scrollBarWidth, height());
    m_ScrollBar->setSingleStep(r.scrollSmallChange);
    m_ScrollBar->setPageStep(std::max(1, r.scrollLargeChange));
    // The range must come before the value: QScrollBar clamps a value to its current range, so a
    // larger offset set first would be cut to the old maximum.
    m_ScrollBar->setRange(0, r.scrollMaximum);
    m_ScrollBar->setValue(r.scrollOffset);
    m_ScrollBar->setVisible(r.scrollBarVisible);
}

// The one path to a new picture: size the surface, lay out, paint, place the panels, then queue a
// paint event. It does nothing while updates are disabled.
void isExplorerBar::UserControl_Paint()
{
    if (!m_UpdatesEnabled)
        return;
    // Moving panels or showing them can lead back here in the middle of a pass. The inner call
    // only leaves a note, and the outer loop runs another pass with the newest state instead of
    // nesting.
    if (m_inPaint) {
        m_repaintAgain = true;
        return;
    }
    m_inPaint = true;
    int runs = 0;
    // At most three passes: runs is 1 after the first and 2 after the second, and after the third
    // it reaches 3 and stops. A handler that asks for a repaint each time therefore cannot keep
    // the loop going for ever.
    do {
        m_repaintAgain = false;
        m_painter.resize(size());
        CalculateLayout();
        m_painter.paintPass([this](int g) { m_pChild_Paint(g); }, [this](int g) { hideChild(g); });
    } while (m_repaintAgain && ++runs < 3);
    m_inPaint = false;
    update();
}

// Places the panel of an expanded normal group and gives its labels and buttons colours to match.
// The paint pass calls it with the group's number. Groups that are collapsed or have no live panel
// are skipped.
void isExplorerBar::m_pChild_Paint(int Index)
{
    ExplorerGroup* g = m_model.group(Index);
    auto it = m_pChild.find(Index);
    if (!g || Index < 1 || !g->Expanded || !g->Child || it == m_pChild.end() || !it->second.panel)
        return;
    ChildCompanion& c = it->second;
    QWidget* panel = c.panel;
    const ExplorerRect& h = g->HeaderRect;
    // The panel hangs directly under the header at the header's width, and keeps its own height. A
    // header from 10 to 190 makes it 180 wide.
    panel->setGeometry(h.Left, h.Bottom, h.Right - h.Left, panel->height());
    panel->show();
    // Must follow setGeometry, because the background is made for the panel's new size. The image
    // is kept in the companion until eventFilter draws it; the colour is used for the controls
    // below.
    c.background = m_painter.paintPanel(panel->size(), &c.colour);

    // The panel's own option buttons, labels and check boxes take the panel colour.
    for (QObject* o : panel->children()) {
        QWidget* w = qobject_cast<QWidget*>(o);
        if (!w || !(qobject_cast<QLabel*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)))
            continue;
        // Buttons fill with their own background role, labels with the window colour.
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, c.colour);
        pal.setColor(w->backgroundRole(), c.colour);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
    // A text at any depth lies on the nearest filled widget around it, or else on
    // the theme's panel colour, which a dark palette's text colour does not read on.
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (!(qobject_cast<QLabel*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)))
            continue;
        // Starts at the widget itself and climbs towards the panel. A label inside a filled frame
        // is judged against the frame's colour, while one with no filled widget around it keeps
        // the panel colour.
        QColor back = c.colour;
        for (QWidget* a = w; a && a != panel; a = a->parentWidget())
            if (a->autoFillBackground()) {
                back = a->palette().color(a->backgroundRole());
                break;
            }
        // The wish is the application's text colour, not the widget's current one. That may
        // already be the choice of an earlier pass, and starting from it would stop the text
        // following a change of theme.
        const QColor text = fncReadableTextColour({back}, {QApplication::palette(w).color(QPalette::WindowText)});
        // Setting a palette sends change events and repaints the widget, so it is done only when
        // the colour really differs.
        if (w->palette().color(QPalette::WindowText) != text) {
            QPalette pal = w->palette();
            pal.setColor(QPalette::WindowText, text);
            w->setPalette(pal);
        }
    }
    panel->update();
}

void isExplorerBar::hideChild(int Index)
{
    ExplorerGroup* g = m_model.group(Index);
    if (g && g->Child)
        g->Child->hide();
}

// Reached when the user, the wheel or EnsureGroupVisible moves the bar, but not when
// CalculateLayout does, as it blocks the signal.
void isExplorerBar::onScroll(int value)
{
    m_model.ScrollOffset = value;
    UserControl_Paint();
}

// Does no drawing of its own, so a change to the model stays invisible until UserControl_Paint has
// run. The plain fill is for an event that arrives before there is a surface.
void isExplorerBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QImage& s = m_painter.surface();
    if (s.isNull())
        p.fillRect(rect(), OleToColor(COLOR_WINDOW));
    else
        p.drawImage(0, 0, s);
}

void isExplorerBar::resizeEvent(QResizeEvent*) { UserControl_Paint(); }

void isExplorerBar::showEvent(QShowEvent*)
{
    // Becoming visible ends an earlier DisableUpdates(true). The layout is then run again because
    // it takes the pane's visibility into account.
    m_UpdatesEnabled = true;
    UserControl_Paint();
}

void isExplorerBar::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::ThemeChange:
        // The surface still holds the old theme's colours, and a plain update would only copy them
        // again.
        UserControl_Paint();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

// ---- Input ---------------------------------------------------------------------------

void isExplorerBar::drawHeader(int number)
{
    if (number == SpecialGroupNumber)
        m_painter.DrawSpecialGroupHeader();
    else if (number == DetailsGroupNumber)
        m_painter.DrawDetailsGroupHeader();
    else
        m_painter.DrawGroupHeader(number);
}

void isExplorerBar::drawItem(int number, int item, int state) { m_painter.DrawItem(number, item, state); }

// Brings one header's hover state in line with the pointer and emits GroupHover or GroupOut when
// it changes, so each crossing is reported once. Returns true if the caller may go on walking, and
// false if the group is missing, a handler changed the structure or the pane is gone.
bool isExplorerBar::hoverHeader(int number, int x, int y)
{
    ExplorerGroup* g = m_model.group(number);
    if (!g)
        return false;
    const bool inside = PointInRect(g->HeaderRect, x, y);
    if (inside == g->Hovered)
        return true;
    g->Hovered = inside;
    // State 1 is at rest, 2 is under the pointer and 3, set in mousePressEvent, is pressed.
    g->HeaderState = inside ? 2 : 1;
    SetHandCur(inside);
    drawHeader(number);
    // Handlers get a copy: the stored key may go away with the group.
    const QString key = g->Key;
    QPointer<isExplorerBar> self(this);
    const quint64 generation = m_generation;
    if (inside)
        Q_EMIT GroupHover(key);
    else
        Q_EMIT GroupOut(key);
    // The order matters: if the handler deleted the pane, m_generation must not be read.
    return self && generation == m_generation;
}

// The counterpart of hoverHeader for one item, with the same return value. The item number is
// checked against the group as it is now, and both keys are copied before the signal, since the
// handler may remove the item.
bool isExplorerBar::hoverItem(int number, int item, int x, int y)
{
    ExplorerGroup* g = m_model.group(number);
    if (!g || item < 1 || item > g->ItemCount())
        return false;
    ExplorerItem& it = g->Items[size_t(item - 1)];
    const bool inside = PointInRect(it.ItemRect, x, y);
    if (inside == it.Hovered)
        return true;
    it.Hovered = inside;
    drawItem(number, item, inside ? 2 : 1);
    SetHandCur(inside);
    const QString groupKey = g->Key, itemKey = it.Key;
    QPointer<isExplorerBar> self(this);
    const quint64 generation = m_generation;
    if (inside)
        Q_EMIT ItemHover(groupKey, itemKey);
    else
        Q_EMIT ItemOut(groupKey, itemKey);
    return self && generation == m_generation;
}

// Visits the special group, the normal groups and then the details group, with the items of
// expanded groups only. It does not stop at the element under the pointer, because the one just
// left must also be told. A false result can mean that the pane was deleted, so callers check that
// before touching a member.
bool isExplorerBar::hoverPass(int x, int y)
{
    // Any handler that adds or removes groups or items ends the walk; the next
    // pointer move walks the new structure.
    if (m_model.SpecialGroupVisible) {
        if (!hoverHeader(SpecialGroupNumber, x, y))
            return false;
        if (m_model.SpecialGroup.Expanded)
            for (int i = 1; i <= m_model.SpecialGroup.ItemCount(); ++i)
                if (!hoverItem(SpecialGroupNumber, i, x, y))
                    return false;
    }
    for (int g = 1; g <= m_model.GroupCount(); ++g) {
        if (!hoverHeader(g, x, y))
            return false;
        if (m_model.Groups[size_t(g - 1)].Expanded)
            for (int i = 1; i <= m_model.Groups[size_t(g - 1)].ItemCount(); ++i)
                if (!hoverItem(g, i, x, y))
                    return false;
    }
    if (m_model.DetailsGroupVisible)
        return hoverHeader(DetailsGroupNumber, x, y);
    return true;
}

void isExplorerBar::syncHandCursor()
{
    // Visiting order can switch the hand off after the element under the pointer
    // switched it on (leaving a later group for an earlier one): settle it here.
    auto hovered = [](const ExplorerGroup& g) {
        if (g.Hovered)
            return true;
        for (const ExplorerItem& it : g.Items)
            if (it.Hovered)
                return true;
        return false;
    };
    bool any = (m_model.SpecialGroupVisible && hovered(m_model.SpecialGroup)) ||
               (m_model.DetailsGroupVisible && m_model.DetailsGroup.Hovered);
    for (const ExplorerGroup& g : m_model.Groups)
        any = any || hovered(g);
    SetHandCur(any);
}

void isExplorerBar::mouseMoveHandler(Qt::MouseButtons button, int x, int y)
{
    QPointer<isExplorerBar> self(this);
    // First move since the pointer came in. m_tracking is set before the pass because handlers run
    // within it.
    if (button == Qt::NoButton && isEnabled() && !m_tracking) {
        m_tracking = true;
        // The point (1, 1) lies outside every header and item: clears stale hover states.
        hoverPass(1, 1);
        if (!self)
            return;
    }
    // After a walk that was cut short the hover flags are only partly up to date, so the cursor is
    // left for the next move.
    if (hoverPass(x, y))
        syncHandCursor();
    if (!self)
        return;
    // Stands in for the pointer poll: a followed pointer over the pane is inside it.
    if (m_tracking && !m_MouseInside) {
        // Set before the signal so that MouseOver comes once per stay. The signal is the last step
        // because its handler may delete the pane.
        m_MouseInside = true;
        UserControl_Paint();
        Q_EMIT MouseOver();
    }
}

void isExplorerBar::pointerLeft()
{
    m_tracking = false;
    // MouseOut is sent only after a MouseOver, so the two come in pairs.
    if (!m_MouseInside)
        return;
    m_MouseInside = false;
    QPointer<isExplorerBar> self(this);
    Q_EMIT MouseOut();
    // Clears the hover states after MouseOut, so hosts receive MouseOut first and then GroupOut or
    // ItemOut for what was under the pointer.
    if (self)
        hoverPass(1, 1);
}

void isExplorerBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    mouseMoveHandler(event->buttons(), p.x(), p.y());
}

void isExplorerBar::leaveEvent(QEvent* event)
{
    pointerLeft();
    QWidget::leaveEvent(event);
}

// Only draws the pressed look of the header or item under the pointer. Nothing is clicked or
// toggled until the button is released.
void isExplorerBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    auto press = [&](int number) {
        ExplorerGroup* g = m_model.group(number);
        if (PointInRect(g->HeaderRect, p.x(), p.y())) {
            g->HeaderState = 3;
            drawHeader(number);
        }
        // The details group has a header but no items to press.
        if (number != DetailsGroupNumber && g->Expanded)
            for (int i = 1; i <= g->ItemCount(); ++i)
                if (PointInRect(g->Items[size_t(i - 1)].ItemRect, p.x(), p.y()))
                    drawItem(number, i, 3);
    };
    if (m_model.SpecialGroupVisible)
        press(SpecialGroupNumber);
    for (int g = 1; g <= m_model.GroupCount(); ++g)
        press(g);
    if (m_model.DetailsGroupVisible)
        press(DetailsGroupNumber);
}

void isExplorerBar::mouseUpSteps(int x, int y)
{
    // One release clicks the one header or item under the pointer. The walk
    // ends there: a handler may scroll the pane or change its structure, and
    // whatever then lies under the pointer was not clicked.
    auto clickHeader = [&](int number) -> bool {
        ExplorerGroup* g = m_model.group(number);
        if (!PointInRect(g->HeaderRect, x, y))
            return false;
        g->Expanded = !g->Expanded;
        g->HeaderState = 2;
        // Lays out and paints the new state before the signal, so a handler finds the pane as the
        // user sees it.
        UserControl_Paint();
        bool expanded = g->Expanded;
        QPointer<isExplorerBar> self(this);
        // Taken after the repaint and just before the signal, so it notices only what the handler
        // changes.
        const quint64 generation = m_generation;
        Q_EMIT GroupClick(number, expanded);
        // The handler may change the flag; it shows at the next repaint.
        if (self && generation == m_generation)
            m_model.group(number)->Expanded = expanded;
        // True even if the pane is gone: the caller then returns without touching a member.
        return true;
    };
    auto clickItems = [&](int number) -> bool {
        ExplorerGroup* g = m_model.group(number);
        if (!g || !g->Expanded)
            return false;
        for (int i = 1; i <= g->ItemCount(); ++i) {
            if (!PointInRect(g->Items[size_t(i - 1)].ItemRect, x, y))
                continue;
            drawItem(number, i, 2);
            // Copied because the handler may clear the very group the keys are stored in. After
            // the signal nothing of the pane is used, so it may even be deleted there.
            const QString groupKey = g->Key, itemKey = g->Items[size_t(i - 1)].Key;
            Q_EMIT ItemClick(groupKey, itemKey);
            return true;
        }
        return false;
    };

    // A group's header is tried before its items, and the first hit ends the walk.
    if (m_model.SpecialGroupVisible && (clickHeader(SpecialGroupNumber) || clickItems(SpecialGroupNumber)))
        return;
    for (int g = 1; g <= m_model.GroupCount(); ++g)
        if (clickHeader(g) || clickItems(g))
            return;
    if (m_model.DetailsGroupVisible)
        clickHeader(DetailsGroupNumber);
}

void isExplorerBar::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    QPointer<isExplorerBar> self(this);
    if (event->button() == Qt::LeftButton) {
        // A failure in a step (or in a host's handler) must not leave the hover states behind;
        // it goes on to the host's trap.
        try {
            mouseUpSteps(p.x(), p.y());
        } catch (...) {
            if (self)
                mouseMoveHandler(event->button(), p.x(), p.y());
            throw;
        }
    }
    // A click may have moved the groups under a resting pointer, so hovering is worked out again.
    // Handing on the released button, which is not NoButton, keeps mouseMoveHandler from taking
    // this for a pointer that has just come in.
    if (self)
        mouseMoveHandler(event->button(), p.x(), p.y());
}

void isExplorerBar::handleWheel(int delta, Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    if (m_ScrollBar->isHidden())
        return;
    // Only a whole notch with no key or button held scrolls.
    if (buttons != Qt::NoButton || (mods & (Qt::ControlModifier | Qt::ShiftModifier)))
        return;
    // The comparison is exact: 120 scrolls up and -120 down by WheelStep, while 30 or 240 does
    // nothing. The result is held within the bar's range, and setValue leads to the repaint
    // through onScroll.
    if (delta == 120)
        m_ScrollBar->setValue(
            std::max(m_ScrollBar->minimum(), m_ScrollBar->value() - ExplorerLayoutMetrics::WheelStep));
    else if (delta == -120)
        m_ScrollBar->setValue(
            std::min(m_ScrollBar->maximum(), m_ScrollBar->value() + ExplorerLayoutMetrics::WheelStep));
}

void isExplorerBar::wheelEvent(QWheelEvent* event)
{
    handleWheel(event->angleDelta().y(), event->modifiers(), event->buttons());
    // Accepted even when nothing scrolled, so the wheel does not go on to a scrolling parent of
    // the pane.
    event->accept();
}

bool isExplorerBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ScrollBar && event->type() == QEvent::Wheel) {
        auto* we = static_cast<QWheelEvent*>(event);
        handleWheel(we->angleDelta().y(), we->modifiers(), we->buttons());
        // Stops the event here; otherwise the bar would scroll a second time by its own step.
        return true;
    }
    for (auto& [g, c] : m_pChild) {
        if (c.panel != watched)
            continue;
        // The filter runs before the panel's own paint event, and since the event is passed on,
        // whatever the panel draws itself lands on top of this background.
        if (event->type() == QEvent::Paint && !c.background.isNull()) {
            QPainter p(c.panel);
            p.drawImage(0, 0, c.background);
        } else if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
            // Over a hosted panel the pointer is still over the pane, outside its headers and items.
            mouseMoveHandler(Qt::NoButton, 3, 3);
        }
        // Must leave the loop at once: a handler called through mouseMoveHandler may have emptied
        // m_pChild, and stepping on to the next entry would use an iterator that is no longer
        // valid.
        break;
    }
    return QWidget::eventFilter(watched, event);
}
