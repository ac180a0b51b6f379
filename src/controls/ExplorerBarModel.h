#pragma once
// The task pane's data: groups, items, the special and details groups, and the
// lookups by key or number that every public member of the pane goes through.
#include <QImage>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <vector>

class QPainter;

// Edges of a rectangle in the pane's visible coordinates (already scrolled).
struct ExplorerRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const ExplorerRect&) const = default;
};

namespace explorerbar {
// Hit rule of headers and items: top and bottom edges inside, left and right outside.
inline bool PointInRect(const ExplorerRect& r, int x, int y)
{
    return y >= r.Top && y <= r.Bottom && x > r.Left && x < r.Right;
}
} // namespace explorerbar

struct ExplorerItem {
    QString GroupKey;
    QString Key;
    int Index = 0; // 1-based position in its group
    QString Caption;
    int IconIndex = -1; // into the image list; -1 for none
    ExplorerRect ItemRect;
    bool Hovered = false;
};

struct ExplorerGroup {
    QString Key;
    QString Caption;
    std::vector<ExplorerItem> Items;
    bool Expanded = true;
    ExplorerRect HeaderRect;
    bool Hovered = false;
    int HeaderState = 1; // 1 normal, 2 hot, 3 pressed
    int BodyHeight = 0;
    QPointer<QWidget> Child; // hosted panel; shown instead of items

    int ItemCount() const { return int(Items.size()); }
};

// Group numbers besides 1..GroupCount.
constexpr int SpecialGroupNumber = -1;
constexpr int DetailsGroupNumber = -2;
constexpr int NoGroupNumber = -3;

inline const QString SpecialGroupKey = QStringLiteral("Special Group");
inline const QString DetailsGroupKey = QStringLiteral("Details Group");

// Keyed icons numbered from 1, as a common image list keeps them.
struct ListImage {
    QString Key;
    QImage Picture;
};
struct ExplorerImageList {
    std::vector<ListImage> ListImages;
    void add(const QString& key, const QImage& picture) { ListImages.push_back({key, picture}); }
};

// An image list that only knows its count and draws by index.
class vbalImageList {
public:
    virtual ~vbalImageList() = default;
    virtual int ImageCount() const = 0;
    virtual void DrawImage(int index, QPainter& painter, int x, int y) const = 0;
};

struct ExplorerBarModel {
    std::vector<ExplorerGroup> Groups; // numbered 1..GroupCount
    ExplorerGroup SpecialGroup;
    bool SpecialGroupVisible = false;
    QImage SpecialIcon;
    QImage SpecialBackground;
    ExplorerGroup DetailsGroup;
    bool DetailsGroupVisible = false;
    QString DetailsTitle;
    QString DetailsText;
    ExplorerRect DetailsTextRect;
    QImage DetailsImage;
    int ScrollOffset = 0;
    int ContentWidth = 0;

    int GroupCount() const { return int(Groups.size()); }
    // The group with this number (-1 special, -2 details, 1..GroupCount), or nullptr.
    ExplorerGroup* group(int number);
    const ExplorerGroup* group(int number) const;
    // True for -1, -2 and 1..GroupCount.
    bool IsValidGroup(int number) const;
};

namespace explorerbar {
// How a Variant argument of the pane is read: a text key, a 16-bit number, or neither.
enum class KeyKind { Text, Number, Other };
KeyKind keyKind(const QVariant& v);
// A group or item argument as text, for messages and the stored group key.
QString keyText(const QVariant& v);
} // namespace explorerbar

// A 16-bit number argument: callers write ebNumber(3) for group or item 3.
inline QVariant ebNumber(int n) { return QVariant::fromValue<qint16>(qint16(n)); }

// Group lookup: a text key searches the normal groups first, then "Special Group"
// gives -1 and "Details" -2; a 16-bit number passes unchecked. Anything else gives -3
// and sets typeError.
namespace explorerbar {
int findGroupNumber(const ExplorerBarModel& model, const QVariant& key, bool* typeError);
} // namespace explorerbar
