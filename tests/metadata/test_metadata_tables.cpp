// The name tables and their tests.
#include "metadata/ExifAttributes.h"
#include "metadata/MetadataLists.h"
#include "metadata/MetadataServices.h"

#include "AppInfo.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

// The fixture carries no state; what the tests share is the global name tables, which they only
// read.
class MetadataTables : public ::testing::Test {};

TEST_F(MetadataTables, NameTestsIgnoreCaseAndOuterBlanksOnly)
{
    // The function pointer lets one loop drive three predicates. Blanks are dropped at the ends
    // only, so "Date Time" fails where "DateTime" passes, and "ReferenceDate" fails because its
    // table entry has an inner blank.
    struct Case {
        bool (*test)(const QString&);
        const char* name;
        bool expected;
    } cases[] = {
        {fncIsEXIFDate, "DateTime", true},
        {fncIsEXIFDate, "  dAtEtImEoRiGiNaL   ", true},
        {fncIsEXIFDate, "DATETIMEDIGITIZED ", true},
        {fncIsEXIFDate, "Date Time", false},
        {fncIsEXIFDate, "Make", false},
        {fncIsEXIFDate, "", false},
        {fncIsEditableEXIF, "Software", false},
        {fncIsEditableEXIF, "usercomment", true},
        {fncIsEditableEXIF, " PixelYDimension ", true},
        {fncIsEditableEXIF, "ExposureTime", false},
        {fncIsEditableEXIF, "", false},
        {fncIsIPTCDate, "time created", true},
        {fncIsIPTCDate, "Reference Date", true},
        {fncIsIPTCDate, "ReferenceDate", false},
        {fncIsIPTCDate, "Keywords", false},
    };
    for (int round = 0; round < 2; ++round) // the tables stay as they are after use
        for (const Case& c : cases)
            EXPECT_EQ(c.test(c.name), c.expected) << c.name;
}

TEST_F(MetadataTables, TablesHoldTheirTextsInOrder)
{
    EXPECT_EQ(AppTitle, QStringLiteral(APP_TITLE));
    // Indexes count from zero, so inserting or reordering an entry ahead of these positions breaks
    // the expectations.
    EXPECT_EQ(EditableEXIFNames[0], "Make");
    EXPECT_EQ(EditableEXIFNames[8], "UserComment");
    EXPECT_EQ(EditableEXIFNames[10], "PixelYDimension");
    EXPECT_EQ(EXIFDateNames[2], "DateTimeDigitized");
    EXPECT_EQ(IPTCDateNames[4], "Time Created");
    EXPECT_EQ(EditableEXIFNames[3], "ImageDescription");
}

TEST_F(MetadataTables, AttributeNotInListComparesKeysExactly)
{
    QTreeWidget list;
    EXPECT_TRUE(fncAttributeNotInList(&list, "Artist"));
    // The parent list owns the items and deletes them when it leaves scope.
    auto* keyed = new QTreeWidgetItem(&list, QStringList{"Artist", "Ann"});
    keyed->setData(0, KeyRole, "Artist");
    // This row shows "Exposure Time" but has no KeyRole data, so the lookup must still report that
    // name as absent: keys count, visible text does not.
    new QTreeWidgetItem(&list, QStringList{"Exposure Time", "1/250 s"}); // no key
    EXPECT_FALSE(fncAttributeNotInList(&list, "Artist"));
    // Unlike the name predicates above, the key comparison is case-sensitive.
    EXPECT_TRUE(fncAttributeNotInList(&list, "artist"));
    EXPECT_TRUE(fncAttributeNotInList(&list, "Exposure Time"));
    EXPECT_TRUE(fncAttributeNotInList(&list, "Make"));
}
