// Public interface of the task pane: groups, items, lookups, error boxes,
// clearing, the property bag and the colour routines.
#include "FakeUi.h"
#include "test_explorerbar_support.h"

#include "controls/ExplorerBarColors.h"
#include "engine/RuntimeError.h"

#include <QScrollBar>
#include <gtest/gtest.h>

using namespace explorerbar;

namespace {

// The whole prompt is compared, so this prefix has to match the pane's text letter for letter,
// line break included.
QString boxText(const QString& message) { return QStringLiteral("An Error has ocurred!\r\n") + message; }

// The only box shown, checked as the pane's own error box.
void expectOneErrorBox(const QString& message)
{
    // A failed ASSERT leaves only this helper, not the calling test. It is needed here because the
    // next lines read messages[0].
    ASSERT_EQ(fakeUi().messages.size(), 1u) << message.toStdString();
    EXPECT_EQ(fakeUi().messages[0].title, "isExplorerBar");
    // Masking lets the box carry other style bits, such as buttons, besides the critical icon.
    EXPECT_EQ(fakeUi().messages[0].style & vbCritical, vbCritical);
    EXPECT_EQ(fakeUi().messages[0].prompt, boxText(message));
}

// The order of adding matters: lookups count icons from 1, so "a" is number 1 and "b" is number 2
// in the tests below.
std::shared_ptr<ExplorerImageList> twoIcons()
{
    auto list = std::make_shared<ExplorerImageList>();
    QImage a(16, 16, QImage::Format_RGB32), b(16, 16, QImage::Format_RGB32);
    a.fill(Qt::red);
    b.fill(Qt::blue);
    list->add("a", a);
    list->add("b", b);
    return list;
}

// Returns 0 when nothing was thrown, so a call that wrongly succeeds shows up as 0 against the
// expected number. Exceptions of other types pass through and fail the test.
long errorNumberOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}

} // namespace

TEST(ExplorerBarInterface, DuplicateGroupKeysAreKeptAndLookupFindsTheFirst)
{
    auto eb = shownPane();
    eb->AddGroup("dup", "First");
    eb->AddGroup("dup", "Second");
    // The lookup stops at the first match, so the second group with the same key can be reached
    // only by its number.
    eb->SetGroupCaption("dup", "Renamed");
    ASSERT_EQ(eb->model().GroupCount(), 2);
    EXPECT_EQ(eb->model().Groups[0].Caption, "Renamed");
    EXPECT_EQ(eb->model().Groups[1].Caption, "Second");
    EXPECT_TRUE(eb->model().Groups[1].Expanded);
}

TEST(ExplorerBarInterface, AddItemPlacesItemsOrRefusesAsTheLookupsSay)
{
    // A bad icon and a bad group end differently. An icon that can't be found still adds the item,
    // with index -1, and a box appears for an unknown key or a wrong type but not for a number
    // outside the list. An unknown group key or number 0 adds nothing and stays silent, while a
    // group of the wrong type, here a 32-bit int, adds nothing and shows the box.
    struct Case {
        const char* name;
        QVariant group;
        QVariant icon;
        bool added;  // to group "G" or, for -1, to the special group
        QString box; // expected error box, empty for none
        int iconIndex;
    } cases[] = {
        {"by key", QVariant("G"), QVariant(), true, "", -1},
        {"by number", ebNumber(1), QVariant(), true, "", -1},
        {"special by number", ebNumber(-1), QVariant(), true, "", -1},
        {"special by key", QVariant("Special Group"), QVariant(), true, "", -1},
        {"icon by key", QVariant("G"), QVariant("b"), true, "", 2},
        {"icon by number", QVariant("G"), ebNumber(1), true, "", 1},
        {"icon number outside the list", QVariant("G"), ebNumber(3), true, "", -1},
        {"unknown icon key", QVariant("G"), QVariant("zz"), true, "GetIconIndex: icon with key zz doesn't exist!", -1},
        {"icon of wrong type", QVariant("G"), QVariant(2.5), true,
         "GetIconIndex: iIcon not of required Type (String or Integer)!", -1},
        {"unknown group key", QVariant("nope"), QVariant(), false, "", -1},
        {"group number 0", ebNumber(0), QVariant(), false, "", -1},
        {"32-bit group number", QVariant(int(1)), QVariant(), false,
         "GetGroupsByKeyN: sGroupKey not of required Type (String or Integer)!", -1},
    };
    for (const Case& c : cases) {
        // The fake keeps its messages between rows, so without clearing, the count of exactly one
        // box would fail.
        fakeUi().clear();
        auto eb = shownPane();
        eb->SetImageList(twoIcons());
        eb->AddSpecialGroup("Tasks");
        eb->AddGroup("G", "Group");
        // A copy, because AddItem writes the index it found back through the pointer and the row
        // itself is const.
        QVariant icon = c.icon;
        // An invalid variant in the row stands for leaving the argument out, which is tested
        // through the shorter call.
        if (c.icon.isValid())
            eb->AddItem(c.group, "k", "Caption", &icon);
        else
            eb->AddItem(c.group, "k", "Caption");
        const bool special = c.group == ebNumber(-1) || c.group == QVariant("Special Group");
        const ExplorerGroup& target = special ? eb->model().SpecialGroup : eb->model().Groups[0];
        ASSERT_EQ(target.ItemCount(), c.added ? 1 : 0) << c.name;
        // The sum over both groups shows that the item did not land in the other one as well.
        EXPECT_EQ(eb->model().SpecialGroup.ItemCount() + eb->model().Groups[0].ItemCount(), c.added ? 1 : 0) << c.name;
        if (c.box.isEmpty())
            EXPECT_TRUE(fakeUi().messages.empty()) << c.name;
        else
            expectOneErrorBox(c.box);
        // A refused item leaves the group empty, so Items[0] must not be read.
        if (!c.added)
            continue;
        const ExplorerItem& it = target.Items[0];
        EXPECT_EQ(it.Key, "k") << c.name;
        EXPECT_EQ(it.Index, 1) << c.name;
        EXPECT_EQ(it.IconIndex, c.iconIndex) << c.name;
        // The item stores the group argument as text, not the key of the group found: adding by
        // number 1 stores "1" and not "G". For the special group, both the number and the key
        // store "Special Group".
        EXPECT_EQ(it.GroupKey, special ? QString("Special Group") : c.group.toString()) << c.name;
        if (c.icon.isValid()) {
            // The caller's variant now holds the result: "b" comes back as 2, and an unknown key
            // comes back as -1.
            EXPECT_EQ(icon.value<qint16>(), c.iconIndex) << c.name;
        }
    }
}

TEST(ExplorerBarInterface, IconKeyWithoutImageListShowsTheBoxAndAddsWithoutIcon)
{
    auto eb = shownPane();
    eb->AddGroup("G", "Group");
    // No image list has been set. A key lookup then reports the same box as an unknown key, and
    // the item is still added.
    eb->AddItem("G", "k", "Caption", QVariant("pic"));
    expectOneErrorBox("GetIconIndex: icon with key pic doesn't exist!");
    ASSERT_EQ(eb->model().Groups[0].ItemCount(), 1);
    EXPECT_EQ(eb->model().Groups[0].Items[0].IconIndex, -1);
}

TEST(ExplorerBarInterface, GroupNumbersOutsideTheStoredGroupsRaiseBeforeChangingAnything)
{
    auto eb = shownPane();
    eb->AddGroup("G", "Group");
    eb->AddItem("G", "k", "Caption");
    // These calls raise an error where others stay quiet. ClearGroup raises for an unknown key
    // that AddItem and SetGroupCaption ignore, and ExpandGroup raises for number 0, which AddItem
    // ignores. Check the call in question before changing the shared lookup.
    struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"AddItem to details", [&] { eb->AddItem(ebNumber(-2), "x", "x"); }},
        {"AddItem beyond", [&] { eb->AddItem(ebNumber(2), "x", "x"); }},
        {"ClearGroup details", [&] { eb->ClearGroup(ebNumber(-2)); }},
        {"ClearGroup unknown key", [&] { eb->ClearGroup("nope"); }},
        {"ClearGroup beyond", [&] { eb->ClearGroup(ebNumber(5)); }},
        {"ExpandGroup details key", [&] { eb->ExpandGroup("Details Group"); }},
        {"ExpandGroup zero", [&] { eb->ExpandGroup(ebNumber(0)); }},
        {"SetGroupCaption beyond", [&] { eb->SetGroupCaption(ebNumber(3), "x"); }},
        {"SetGroupChild details",
         [&] {
             // The panel lives only until the lambda ends, so the refused call must not leave the
             // pane holding it.
             QWidget panel;
             eb->SetGroupChild(ebNumber(-2), &panel);
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorNumberOf(c.call), 9) << c.name;
        // All rows share one pane, so the state is checked after each of them. A call that changed
        // something before raising is then reported under its own name.
        ASSERT_EQ(eb->model().GroupCount(), 1) << c.name;
        EXPECT_EQ(eb->model().Groups[0].ItemCount(), 1) << c.name;
        EXPECT_TRUE(eb->model().Groups[0].Expanded) << c.name;
        EXPECT_EQ(eb->model().Groups[0].Caption, "Group") << c.name;
    }
}

TEST(ExplorerBarInterface, SetGroupChildRefusesNoPanelAndThePanesOwnWindows)
{
    QWidget host;
    auto* eb = new isExplorerBar(&host);
    host.show();
    eb->AddGroup("G", "Group");
    // A missing panel raises 91, while a widget that can't be hosted, the pane itself or the
    // window around it, raises 5.
    EXPECT_EQ(errorNumberOf([&] { eb->SetGroupChild("G", nullptr); }), 91);
    EXPECT_EQ(errorNumberOf([&] { eb->SetGroupChild("G", eb); }), 5);
    EXPECT_EQ(errorNumberOf([&] { eb->SetGroupChild("G", &host); }), 5);
    EXPECT_TRUE(eb->model().Groups[0].Child.isNull());
    // The refused calls must not have moved the pane out of its host, nor left a child recorded in
    // the group.
    EXPECT_EQ(eb->parentWidget(), &host);
}

TEST(ExplorerBarInterface, ExpandGroupTogglesOrSetsEveryKindOfGroup)
{
    auto eb = shownPane();
    eb->AddSpecialGroup("Tasks");
    eb->AddGroup("G", "Group");
    eb->AddDetailsGroup("Details", "Title", "Text");
    // The rows run on one pane and build on each other. G goes from expanded to collapsed and back
    // by toggling, then is set to collapsed twice, where the second call must change nothing.
    struct Case {
        QVariant group;
        // Without a value the call toggles the group; with one it sets that state whatever the
        // group had before.
        std::optional<bool> expand;
        // These pointers lead into the model, so all groups have to be added before the table is
        // built. Adding one later could move the stored groups.
        const ExplorerGroup* target;
        bool expected;
    } cases[] = {
        {QVariant("G"), std::nullopt, &eb->model().Groups[0], false},
        {QVariant("G"), std::nullopt, &eb->model().Groups[0], true},
        {ebNumber(1), false, &eb->model().Groups[0], false},
        {ebNumber(1), false, &eb->model().Groups[0], false},
        {QVariant("Details"), std::nullopt, &eb->model().DetailsGroup, false},
        {ebNumber(-2), true, &eb->model().DetailsGroup, true},
        {ebNumber(-1), std::nullopt, &eb->model().SpecialGroup, false},
        {QVariant("Special Group"), true, &eb->model().SpecialGroup, true},
    };
    int row = 0;
    for (const Case& c : cases) {
        eb->ExpandGroup(c.group, c.expand);
        EXPECT_EQ(c.target->Expanded, c.expected) << "row " << row++;
    }
    EXPECT_TRUE(fakeUi().messages.empty());
}

TEST(ExplorerBarInterface, SetGroupCaptionReachesSpecialDetailsAndIgnoresUnknownKeys)
{
    auto eb = shownPane();
    eb->AddSpecialGroup("Tasks");
    eb->AddGroup("G", "Group");
    eb->AddDetailsGroup("Details", "Title", "Text");
    eb->SetGroupCaption(ebNumber(-1), "S");
    eb->SetGroupCaption("Details", "D");
    eb->SetGroupCaption("G", "N");
    // An unknown key is passed over without a box or an error, whereas a number beyond the stored
    // groups raises error 9.
    eb->SetGroupCaption("unknown", "X");
    EXPECT_EQ(eb->model().SpecialGroup.Caption, "S");
    EXPECT_EQ(eb->model().DetailsGroup.Caption, "D");
    EXPECT_EQ(eb->model().Groups[0].Caption, "N");
    EXPECT_TRUE(fakeUi().messages.empty());
}

TEST(ExplorerBarInterface, ChangingItemsReportsEveryLookupFailureInTheBox)
{
    // The group is looked up before the item, so a bad group is reported even when the item would
    // be valid. Numbers outside the stored groups, such as 7, give a box here and don't raise as
    // they do in AddItem.
    struct Case {
        QVariant group;
        QVariant item;
        QString box; // empty: the change succeeds
    } cases[] = {
        {QVariant("G"), QVariant("k2"), ""},
        {QVariant("G"), ebNumber(1), ""},
        {ebNumber(-1), ebNumber(1), ""},
        {QVariant("zzz"), ebNumber(1), "The Group 'zzz' doesn't exist"},
        {ebNumber(7), ebNumber(1), "The Group '7' doesn't exist"},
        {ebNumber(0), ebNumber(1), "The Group '0' doesn't exist"},
        {ebNumber(-2), ebNumber(1), "Details Group hasn't Child Items!"},
        {QVariant("Empty"), ebNumber(1), "GetItemIndex: There are no Items in this group!"},
        {QVariant("G"), QVariant("nope"), "GetItemIndex/String: Item specified not found!"},
        {QVariant("G"), ebNumber(3), "GetItemIndex/Integer: Item specified not found!"},
        {QVariant("G"), QVariant(1.5), "GetItemIndex: Item must contain String or Integer!"},
    };
    for (const Case& c : cases) {
        // Both setters go through every row, text first and then icon, because they must report
        // the same lookup failures.
        for (int which = 0; which < 2; ++which) {
            fakeUi().clear();
            // A new pane for each call means that a change left by one setter can't hide a failure
            // of the other.
            auto eb = shownPane();
            eb->SetImageList(twoIcons());
            eb->AddSpecialGroup("Tasks");
            eb->AddItem(ebNumber(-1), "s1", "Special item");
            eb->AddGroup("G", "Group");
            eb->AddGroup("Empty", "Empty");
            eb->AddItem("G", "k1", "One");
            eb->AddItem("G", "k2", "Two");
            if (which == 0)
                eb->SetItemText(c.group, c.item, "Changed");
            else
                eb->SetItemIcon(c.group, c.item, QVariant("b"));
            const bool special = c.group == ebNumber(-1);
            const ExplorerGroup& g = special ? eb->model().SpecialGroup : eb->model().Groups[0];
            // Turns the row's item into a vector position: "k2" is the second item of G, at 1, and
            // the other successful rows use item number 1, at 0.
            const int changedIndex = c.item == QVariant("k2") ? 1 : 0;
            if (c.box.isEmpty()) {
                EXPECT_TRUE(fakeUi().messages.empty());
                if (which == 0)
                    EXPECT_EQ(g.Items[size_t(changedIndex)].Caption, "Changed");
                else
                    EXPECT_EQ(g.Items[size_t(changedIndex)].IconIndex, 2);
            } else {
                expectOneErrorBox(c.box);
                for (const ExplorerItem& it : eb->model().Groups[0].Items) {
                    EXPECT_NE(it.Caption, "Changed");
                    // The items were added without icons, so -1 shows that the failed call left
                    // them untouched.
                    EXPECT_EQ(it.IconIndex, -1);
                }
            }
        }
    }
}

TEST(ExplorerBarInterface, ClearStructureEmptiesHidesAndRepaintsEvenWhileUpdatesAreDisabled)
{
    auto eb = shownPane();
    auto list = twoIcons();
    eb->SetImageList(list);
    eb->AddSpecialGroup("Tasks");
    eb->AddItem(ebNumber(-1), "s", "Special");
    eb->AddGroup("G", "Group");
    auto* panel = new QWidget;
    panel->setObjectName("picDialog");
    panel->resize(100, 60);
    eb->AddGroup("P", "Panel");
    eb->SetGroupChild("P", panel);
    eb->AddDetailsGroup("Details", "T", "X");
    ASSERT_TRUE(panel->isVisible());
    // Only the corner of this rectangle is used. It has to be read now, since the group is gone
    // after ClearStructure.
    const QRect header(eb->model().Groups[0].HeaderRect.Left, eb->model().Groups[0].HeaderRect.Top, 1, 1);
    // Samples a point just inside the header, so that the later comparison can tell a drawn header
    // from an empty surface.
    const QColor before = eb->surface().pixelColor(header.x() + 4, header.y() + 12);

    eb->DisableUpdates(true);
    eb->ClearStructure();

    // Clearing repaints once but must not switch updates back on.
    EXPECT_FALSE(eb->UpdatesEnabled());
    EXPECT_EQ(eb->model().GroupCount(), 0);
    EXPECT_FALSE(eb->model().SpecialGroupVisible);
    EXPECT_EQ(eb->model().SpecialGroup.ItemCount(), 0);
    EXPECT_FALSE(eb->model().DetailsGroupVisible);
    EXPECT_FALSE(panel->isVisible());
    // The image list outlives the clearing, so the kind stays 1; setting a null list would make it
    // 0.
    EXPECT_EQ(eb->IconListKind(), 1);
    // The empty repaint reached the surface: the old header is gone.
    EXPECT_NE(eb->surface().pixelColor(header.x() + 4, header.y() + 12), before);

    // Still disabled: adding draws nothing until updates are enabled again.
    const QImage empty = eb->surface().copy();
    eb->AddGroup("N", "New");
    EXPECT_EQ(eb->surface(), empty);
    // Calling it without an argument enables updates again and draws what was added in the
    // meantime, so the surface now differs from the empty one.
    eb->DisableUpdates();
    EXPECT_TRUE(eb->UpdatesEnabled());
    EXPECT_NE(eb->surface(), empty);
}

TEST(ExplorerBarInterface, ClearGroupEmptiesNormalAndSpecialGroups)
{
    auto eb = shownPane();
    eb->AddSpecialGroup("Tasks");
    eb->AddItem(ebNumber(-1), "s", "Special");
    eb->AddGroup("G", "Group");
    eb->AddItem("G", "a", "A");
    eb->AddItem("G", "b", "B");
    eb->ClearGroup("G");
    eb->ClearGroup(ebNumber(-1));
    EXPECT_EQ(eb->model().Groups[0].ItemCount(), 0);
    EXPECT_EQ(eb->model().SpecialGroup.ItemCount(), 0);
    eb->AddItem("G", "c", "C");
    // Numbering restarts after clearing: the new item gets 1 and not 3, although two items were
    // there before.
    EXPECT_EQ(eb->model().Groups[0].Items[0].Index, 1);
}

TEST(ExplorerBarInterface, SpecialAndDetailsGroupsShowAndHide)
{
    auto eb = shownPane();
    QImage icon(32, 32, QImage::Format_RGB32);
    icon.fill(Qt::green);
    eb->AddSpecialGroup("Tasks", icon);
    eb->AddItem(ebNumber(-1), "s", "Special");
    eb->HideSpecialGroup();
    eb->AddSpecialGroup("Again"); // no icon given: the old one stays, items stay
    EXPECT_TRUE(eb->model().SpecialGroupVisible);
    EXPECT_EQ(eb->model().SpecialGroup.Key, "Special Group");
    EXPECT_EQ(eb->model().SpecialGroup.ItemCount(), 1);
    EXPECT_FALSE(eb->model().SpecialIcon.isNull());

    eb->AddDetailsGroup("Details", "Title", "Text");
    // Collapsed on purpose, because the check below expects SetDetailsText to expand the group
    // again.
    eb->ExpandGroup("Details", false);
    eb->SetDetailsText("Other");
    // The stored key is fixed, although the calls above reach the group as "Details".
    EXPECT_EQ(eb->model().DetailsGroup.Key, "Details Group");
    EXPECT_EQ(eb->model().DetailsText, "Other");
    EXPECT_TRUE(eb->model().DetailsGroup.Expanded);
    eb->HideDetailsGroup();
    EXPECT_FALSE(eb->model().DetailsGroupVisible);
}

TEST(ExplorerBarInterface, MiscellaneousMembers)
{
    auto eb = shownPane();
    EXPECT_EQ(eb->GetControlVersion(), "1.91");
    EXPECT_FALSE(eb->EnablevbAcceleratorImagelist(true).isValid());
    eb->About();
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(fakeUi().messages[0].title, "isExplorerBar");
    EXPECT_EQ(fakeUi().messages[0].style & vbInformation, vbInformation);

    fakeUi().openUrlResult = true;
    // Results follow the ShellExecute convention: a value above 32 means success, and 32 or less
    // means failure. The fake's flag decides which one occurs.
    EXPECT_GT(eb->OpenLink("https://example.org/"), 32);
    fakeUi().openUrlResult = false;
    EXPECT_LE(eb->OpenLink("https://example.org/"), 32);
    // The failed attempt is recorded as well, so two addresses are expected.
    ASSERT_EQ(fakeUi().openedUrls.size(), 2u);
    EXPECT_EQ(fakeUi().openedUrls[0], QUrl("https://example.org/"));

    eb->SetImageList(nullptr);
    EXPECT_EQ(eb->IconListKind(), 0);
}

TEST(ExplorerBarInterface, PropertyBagReadsWithDefaultsAndWritesOnlyChangedValues)
{
    isExplorerBar eb;
    // An empty bag makes each property fall back to its default. The font falls back to the
    // application's own family.
    eb.ReadProperties(PropertyBag());
    EXPECT_TRUE(eb.UseUxThemeText());
    EXPECT_FALSE(eb.EnableVBAcIml);
    EXPECT_EQ(eb.ToolTipTitle, "Velora ZeradUvir");
    EXPECT_EQ(eb.ToolTipIcon, 1);
    EXPECT_EQ(eb.Font().family(), QApplication::font().family());

    PropertyBag bag;
    // The last argument is the default, and a value equal to it isn't stored. An invalid variant
    // differs from the real values here, so each of them ends up in the bag.
    bag.WriteProperty("FontName", QString("Verdana"), QVariant());
    bag.WriteProperty("UxThemeText", false, QVariant());
    bag.WriteProperty("EnableVBAcIml", true, QVariant());
    eb.ReadProperties(bag);
    EXPECT_EQ(eb.Font().family(), "Verdana");
    EXPECT_FALSE(eb.UseUxThemeText());
    EXPECT_TRUE(eb.EnableVBAcIml);

    PropertyBag written;
    eb.WriteProperties(written);
    EXPECT_FALSE(written.contains("FontName")); // the written default
    // Read with the opposite default, true, so the result can be false only if the value was
    // really stored.
    EXPECT_EQ(written.ReadProperty("UxThemeText", true), QVariant(false));
    EXPECT_FALSE(written.contains("EnableVBAcIml")); // never written

    // An unreadable value is passed over; the others are still read.
    PropertyBag bad;
    // A size can't be converted to a boolean, which makes this entry unreadable while the font
    // entry beside it stays valid.
    bad.WriteProperty("UxThemeText", QVariant::fromValue(QSize(1, 1)), QVariant());
    bad.WriteProperty("FontName", QString("Serif"), QVariant());
    eb.ReadProperties(bad);
    // The setting keeps the false read from the earlier bag; the default for a missing entry would
    // have been true.
    EXPECT_FALSE(eb.UseUxThemeText());
    EXPECT_EQ(eb.Font().family(), "Serif");
    PropertyBag again;
    eb.WriteProperties(again);
    EXPECT_EQ(again.ReadProperty("FontName", QVariant()), QVariant("Serif"));
    EXPECT_EQ(again.ReadProperty("UxThemeText", true), QVariant(false));
}

TEST(ExplorerBarColours, SoftColorLightensEachChannelByItsBand)
{
    // The pairs sit mostly at the band edges. A channel gains 76 up to 31, 57 at 32, 38 at 159, 19
    // from 160 to 223, and nothing from 224 on. The result therefore isn't monotonic: 31 becomes
    // 107 but 32 only 89.
    struct Case {
        int in, out;
    } channels[] = {{0, 76}, {31, 107}, {32, 89}, {159, 197}, {160, 179}, {223, 242}, {224, 224}, {255, 255}};
    for (const Case& c : channels) {
        EXPECT_EQ(SoftColor(RGBColor(c.in, c.in, c.in)), RGBColor(c.out, c.out, c.out)) << c.in;
        // Three different channels show that each is lightened by its own band: 0 becomes 76 and
        // 255 stays, whatever the red value is.
        EXPECT_EQ(SoftColor(RGBColor(c.in, 0, 255)), RGBColor(c.out, 76, 255)) << c.in;
    }
    // One channel in each of the middle bands: 49 + 57 = 106, 106 + 38 = 144 and 197 + 19 = 216.
    EXPECT_EQ(SoftColor(RGBColor(49, 106, 197)), RGBColor(106, 144, 216));
    // A system colour is lightened as the colour it stands for.
    EXPECT_EQ(SoftColor(COLOR_HIGHLIGHT), SoftColor(ResolveOleColor(COLOR_HIGHLIGHT)));
    int r, g, b;
    // An OLE colour keeps red in the lowest byte, so 0x00C86432 splits into red 0x32, green 0x64
    // and blue 0xC8, the reverse of the usual RGB order.
    Long2RGB(0x00C86432, r, g, b);
    EXPECT_EQ(QColor(r, g, b), QColor(0x32, 0x64, 0xC8));
    // The window colour corresponds to the palette's Base role, the background of entry fields,
    // and not to its Window role.
    EXPECT_EQ(OleToColor(COLOR_WINDOW), QGuiApplication::palette().color(QPalette::Base));
}
