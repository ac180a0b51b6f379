#pragma once
// The task pane: a vertical stack of collapsible groups whose bodies list
// clickable items or host a panel of the owner window, with an optional special
// group at the top and a details group at the bottom.
//
// Window messages the pane needs, and how they reach it here (there is no window
// procedure to replace; Qt hands these to overrides and event filters):
//   WM_THEMECHANGED, WM_SYSCOLORCHANGE -> changeEvent (StyleChange, PaletteChange,
//                                         ApplicationPaletteChange, ThemeChange): repaint
//   WM_MOUSEWHEEL                      -> wheelEvent, and an event filter on the scroll
//                                         bar so a notch over the bar scrolls the same way
//   WM_CTLCOLORSCROLLBAR               -> nothing to suppress: no host colours our bar
//   WM_MOUSEMOVE, WM_MOUSEHOVER,
//   WM_MOUSELEAVE                      -> mouseMoveEvent / leaveEvent drive the hover pass;
//                                         leaveEvent also stands in for pointer polling
//   mouse moves over a hosted panel    -> event filter on the panel (MouseMove, Enter)
// Handlers run on the UI thread and never pump events, so an event handler of the
// host may change the pane while it walks its groups; the walks check for that.
// A hosted panel becomes a child of the pane, so it scrolls and clips with it.
#include "controls/ExplorerBarColors.h"
#include "controls/ExplorerBarModel.h"
#include "controls/ExplorerBarPainter.h"
#include "controls/PropertyBag.h"

#include <QString>
#include <QVariant>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>

class QScrollBar;

class isExplorerBar : public QWidget {
    Q_OBJECT

public:
    explicit isExplorerBar(QWidget* parent = nullptr);
    ~isExplorerBar() override;

    // Groups and items. Group and item arguments are a text key or a 16-bit number
    // (ebNumber(n)); any other type is refused through the error box.
    void AddGroup(const QString& sKey, const QString& sCaption, qint16 iType = 0, const QImage& imgIcon = QImage(),
                  const QImage& imgBackground = QImage(), explorerbar::OleColor lMaskColor = 0);
    void AddItem(const QVariant& Group, const QString& sKey, const QString& sCaption,
                 const QVariant& iIcon = QVariant());
    // As above; the resolved icon index is written back into *iIcon.
    void AddItem(const QVariant& Group, const QString& sKey, const QString& sCaption, QVariant* iIcon);
    void SetImageList(std::shared_ptr<const ExplorerImageList> ImageListObj);
    void SetImageList(std::shared_ptr<const vbalImageList> ImageListObj);
    void SetImageList(std::nullptr_t);
    void AddSpecialGroup(const QString& Caption, const QImage& Icon = QImage(), const QImage& background = QImage());
    void HideSpecialGroup();
    void AddDetailsGroup(const QString& Caption, const QString& sTittle, const QString& sDetails);
    void SetDetailsText(const QString& sDetails);
    void HideDetailsGroup();
    void SetDetailsImage(const QImage& detailsImage = QImage());
    int OpenLink(const QString& sLink);
    void About();
    void ClearStructure();
    void ClearGroup(const QVariant& Group);
    void SetGroupChild(const QVariant& Group, QWidget* pChild, qint16 pChildPointer = 0);
    void ExpandGroup(const QVariant& Group, std::optional<bool> bExpand = std::nullopt);
    void SetGroupCaption(const QVariant& Group, const QString& sNewCaption);
    // Scrolls the pane so the group shows whole below the part above it; a
    // group taller than the pane keeps its header at the top.
    void EnsureGroupVisible(const QVariant& Group);
    void SetItemIcon(const QVariant& Group, const QVariant& Item, const QVariant& iNewIcon, bool bUpdate = false);
    void SetItemIcon(const QVariant& Group, const QVariant& Item, QVariant* iNewIcon, bool bUpdate = false);
    void SetItemText(const QVariant& Group, const QVariant& Item, const QString& sNewCaption);
    void DisableUpdates(bool bDisable = false);
    void Refresh();
    QString GetControlVersion() const { return QStringLiteral("1.91"); }
    QFont Font() const;
    // Widths for a host sizing the pane to its contents, the scroll bar shown:
    // the pane width at which a normal group's caption shows whole, at which a
    // hosted panel childWidth wide fits, and a hosted panel's width in a pane.
    int WidthForCaption(const QString& caption) const;
    int WidthForChild(int childWidth) const;
    int ChildWidthAt(int paneWidth) const;
    void SetFont(const QFont& newFont);
    bool UseUxThemeText() const;
    void setUseUxThemeText(bool bNewUseUxThemeText);
    QVariant EnablevbAcceleratorImagelist(bool bEnable);

    // Public drawing members.
    explorerbar::OleColor SoftColor(explorerbar::OleColor lColor) const { return explorerbar::SoftColor(lColor); }
    bool DoGradient(explorerbar::OleColor FromColor, explorerbar::OleColor ToColor, int DrawHorVer, int left, int top,
                    int width, int height);
    void Long2RGB(explorerbar::OleColor nColor, int& red, int& green, int& blue) const
    {
        explorerbar::Long2RGB(nColor, red, green, blue);
    }
    void SetHandCur(bool Hand);

    // Design-time settings in the host's property bag.
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;
    bool EnableVBAcIml = false;
    QString ToolTipTitle;
    int ToolTipIcon = 1;
    explorerbar::OleColor ToolTipTextColor = 0;
    explorerbar::OleColor ToolTipBackColor = 0;

    // The paint pass (layout, then drawing into the persistent surface) and the layout alone.
    void UserControl_Paint();
    void CalculateLayout();

    // Inspection.
    const ExplorerBarModel& model() const { return m_model; }
    QScrollBar* scrollBar() const { return m_ScrollBar; }
    const QImage& surface() { return m_painter.surface(); }
    QString ColorScheme() const { return m_painter.ColorScheme; }
    bool UpdatesEnabled() const { return m_UpdatesEnabled; }
    bool MouseInside() const { return m_MouseInside; }
    int IconListKind() const { return m_painter.IconListKind; }

Q_SIGNALS:
    void MouseOver();
    void MouseOut();
    void GroupHover(const QString& sGroup);
    void GroupOut(const QString& sGroup);
    void ItemClick(const QString& sGroup, const QString& sItemKey);
    void GroupClick(int Group, bool& bExpanded);
    void ItemHover(const QString& sGroup, const QString& sItemKey);
    void ItemOut(const QString& sGroup, const QString& sItemKey);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A hosted panel of a normal group and what the pane painted for it.
    struct ChildCompanion {
        QString tag; // the panel's name
        QPointer<QWidget> panel;
        QImage background;
        QColor colour;
    };

    int GetGroupsByKeyN(const QVariant& sGroupKey);
    int GetItemIndex(const ExplorerGroup& group, const QVariant& Item);
    ExplorerItem* itemOf(const QVariant& Group, const QVariant& Item);
    int GetIconIndex(const QVariant& iIcon);
    ExplorerGroup& groupOrRaise(int number);
    void ShowError(const QString& message);
    void LogMessage(const QString&) {}

    void mouseMoveHandler(Qt::MouseButtons button, int x, int y);
    bool hoverPass(int x, int y);
    void syncHandCursor();
    bool hoverHeader(int number, int x, int y);
    bool hoverItem(int number, int item, int x, int y);
    void mouseUpSteps(int x, int y);
    void pointerLeft();
    void handleWheel(int delta, Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);
    void drawHeader(int number);
    void drawItem(int number, int item, int state);
    void m_pChild_Paint(int Index);
    void hideChild(int Index);
    void onScroll(int value);

    ExplorerBarModel m_model;
    ExplorerBarPainter m_painter;
    QScrollBar* m_ScrollBar = nullptr;
    std::map<int, ChildCompanion> m_pChild;
    std::shared_ptr<const ExplorerImageList> m_listImages;
    std::shared_ptr<const vbalImageList> m_indexedImages;
    int m_fontCharset = 0;
    bool m_UpdatesEnabled = false;
    bool m_MouseInside = false;
    bool m_tracking = false; // pointer followed since the first move without a button
    bool m_inPaint = false;
    bool m_repaintAgain = false;
    quint64 m_generation = 0; // bumped whenever groups or items are added or removed
};
