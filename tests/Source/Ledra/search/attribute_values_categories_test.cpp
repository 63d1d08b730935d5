// Categories and attribute values read from the database, on both engines: finding
// the latest version of a category, its definitions with one item version's values read
// by type, stored dates that are no calendar dates, values copied to another item
// version read back as they were, and values read only with See Contents on the item.

#include <gtest/gtest.h>

#include <string>

#include "Source/Ledra/repository/items/attribute_copies.h"
#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/search/attribute_values.h"
#include "qor/vcl/users.h"
#include "tests/support/attribute_value_rows.h"
#include "tests/support/repository_databases.h"

namespace {

using namespace qor_test;

// A value as text: "-" for an empty one, "'text'", numbers in decimal, "d.m.y" and
// "h:m:s".
std::string textOf(const qor::DynamicVar& value)
{
    // A missing value, an empty text and a zero come out as three different texts: "-", "''" and
    // "0". The expected strings below depend on that difference.
    switch (value.getType()) {
    case qor::DynamicVar::emptyType:
        return "-";
    case qor::DynamicVar::textType:
        return "'" + bytes(value.toString()) + "'";
    // Days and months are written without padding, so 2021-03-04 becomes "4.3.2021".
    case qor::DynamicVar::dateType: {
        const qor::Date date = value.toDate();
        return std::to_string(date.day) + "." + std::to_string(date.month) + "." + std::to_string(date.year);
    }
    case qor::DynamicVar::timeType: {
        const qor::Time time = value.toTime();
        return std::to_string(time.hour) + ":" + std::to_string(time.minute) + ":" + std::to_string(time.second);
    }
    // Integers and floating point numbers share this branch and show whatever toString gives, such
    // as "7" and "2.5".
    default:
        return bytes(value.toString());
    }
}

// The category as text: a head line, then one line per definition with its values.
std::string textOf(const CategoryData& category)
{
    // Name, id and version share the head line, so one string comparison also notices a load that
    // changed just one of them.
    std::string text = "'" + bytes(category.name) + "' " + std::to_string(category.id) + " v" +
                       std::to_string(category.version) + "\n";
    // Definitions are written in the order the list holds them, not sorted here, so a comparison
    // checks the loader's order too.
    for (uint32_t d = 0; d < category.definitions.size(); ++d) {
        const AttrDefinition& definition = category.definitions[d];
        // The number before the slash is the definition's row ID, the one after it its ATTR_ID.
        // Values refer to the row ID, so both are shown to tell them apart.
        text += bytes(definition.name) + " #" + std::to_string(definition.id) + "/" + std::to_string(definition.attrId) +
                " type " + std::to_string(definition.type) + " " + std::to_string(definition.minCount) + ".." +
                std::to_string(definition.maxCount) + (definition.required ? " required" : "") + ":";
        for (uint32_t v = 0; v < definition.values.size(); ++v)
            text += " " + textOf(definition.values[v].value);
        text += "\n";
    }
    return text;
}

// Every test starts from the same rows: category 1 with two versions of definitions, category 2
// with none, and eleven values of item 100. Row IDs 1 to 11 are therefore taken in C_ATTR_VALUES,
// and tests that add rows count on that.
class Categories : public RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for here
        // before the connection is used.
        if (IsSkipped())
            return; // no PostgreSQL cluster in this run
        // Reading values asks for rights on the item: the reading tests read them as a
        // System Administrator, who needs no item row.
        qor::vcl::currentUser = qor::vcl::UserOrGroup();
        qor::vcl::currentUser.id = 1;
        qor::vcl::currentUser.permissions = qor::vcl::loginEnabled | qor::vcl::systemAdministration;
        // The C_ATTR_DEFS rows give their values by position: row ID, category, category version,
        // ATTR_ID, name, type, ORDER_NR, required, minimum and maximum. Row 20 is thus attribute 1
        // of version 2, 'Number', type 4, third in order, required, with 1 to 5 values.
        execute(connection(),
                {"insert into CATEGORIES ( ID, NAME, MAX_ATTR_ID ) values ( 1, 'Invoice', 6 )",
                 "insert into CATEGORIES ( ID, NAME, MAX_ATTR_ID ) values ( 2, 'Empty', 0 )",
                 // Version 1, and version 2 out of ORDER_NR order, with a type nobody knows.
                 "insert into C_ATTR_DEFS values ( 10, 1, 1, 1, 'Old', 0, 1, 0, 0, 1 )",
                 "insert into C_ATTR_DEFS values ( 20, 1, 2, 1, 'Number', 4, 3, 1, 1, 5 )",
                 "insert into C_ATTR_DEFS values ( 21, 1, 2, 2, 'Title', 0, 1, 0, 0, 1 )",
                 "insert into C_ATTR_DEFS values ( 22, 1, 2, 3, 'Due', 1, 2, 0, 0, 3 )",
                 "insert into C_ATTR_DEFS values ( 23, 1, 2, 4, 'Amount', 3, 4, 0, 0, 1 )",
                 "insert into C_ATTR_DEFS values ( 24, 1, 2, 5, 'At', 2, 5, 0, 0, 1 )",
                 "insert into C_ATTR_DEFS values ( 25, 1, 2, 6, 'Odd', 9, 6, 0, 0, 1 )",
                 // Values of item 100 version 1; ATTR_ID is the definition's row ID.
                 "insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR, STRING_VALUE ) "
                 "values ( 1, 100, 1, 21, 1, 'Report' )",
                 "insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR, DATE_VALUE ) "
                 "values ( 2, 100, 1, 22, 1, '2021-03-04T00:00:00' )",
                 "insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR ) values ( 3, 100, 1, 22, 2 )",
                 "insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR, INTEGER_VALUE ) "
                 "values ( 4, 100, 1, 20, 1, 7 )",
                 "insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR ) values ( 5, 100, 1, 20, 2 )",
                 "insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR, FLOAT_VALUE ) "
                 "values ( 6, 100, 1, 23, 1, 2.5 )",
                 "insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR, DATE_VALUE ) "
                 "values ( 7, 100, 1, 24, 1, '1899-12-30T13:14:15' )",
                 "insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR ) values ( 8, 100, 1, 21, 2 )",
                 "insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR, STRING_VALUE ) "
                 "values ( 9, 100, 1, 25, 1, 'x' )",
                 // Not the item version's, and one whose ATTR_ID is a definition's ATTR_ID.
                 "insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR, STRING_VALUE ) "
                 "values ( 10, 100, 2, 21, 1, 'Other version' )",
                 "insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR, STRING_VALUE ) "
                 "values ( 11, 100, 1, 2, 1, 'By attribute number' )"});
    }

    // The current user is a global, so the administrator set in SetUp would otherwise carry over
    // into whatever test runs next in the process.
    void TearDown() override { qor::vcl::currentUser = qor::vcl::UserOrGroup(); }

    // The qualified name is needed: inside the class the plain name finds this member, which takes
    // no connection.
    std::string storedValues(int item, int version) const { return qor_test::storedValues(connection(), item, version); }
};

// What version 2 and item 100 version 1 must read as. Definitions follow ORDER_NR, so row 21 comes
// before row 20. Rows without a value differ by type: row 8 reads as an empty text, row 3 as
// 30.12.1899 and row 5 as "-". Row 9 holds 'x' under the unknown type 9 and reads as "-" too. Rows
// 10 and 11 must not show up.
const std::string latestWithValues = "'Invoice' 1 v2\n"
                                     "Title #21/2 type 0 0..1: 'Report' ''\n"
                                     "Due #22/3 type 1 0..3: 4.3.2021 30.12.1899\n"
                                     "Number #20/1 type 4 1..5 required: 7 -\n"
                                     "Amount #23/4 type 3 0..1: 2.5\n"
                                     "At #24/5 type 2 0..1: 13:14:15\n"
                                     "Odd #25/6 type 9 0..1: -\n";

TEST_P(Categories, TheLatestVersionOfANamedCategoryIsFoundOrNothing)
{
    struct Case {
        const char* name;
        int id;
        int version;
    };
    // 'Invoice' has definitions in versions 1 and 2, so 2 is the latest. 'Empty' has a CATEGORIES
    // row but no definitions, and is reported just like a name that is not there.
    const Case cases[] = {{"Invoice", 1, 2}, {"Empty", 0, 0}, {"Unknown", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from -1 proves that a category not found has its zeros written, rather than the
        // variables being left alone.
        int32_t id = -1;
        int32_t version = -1;
        findCategory(c.name, id, version);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(version, c.version);
        if (c.id != 0)
            continue;
        // Loading a category that is not found must not clear the caller's data. Name, id and one
        // definition are filled in first so that a reset of any of them would change the text.
        CategoryData untouched;
        untouched.name = "kept";
        untouched.id = 9;
        untouched.definitions.elementAt(0).name = "definition";
        const std::string before = textOf(untouched);
        loadCategory(c.name, untouched, 100, 1);
        EXPECT_EQ(textOf(untouched), before);
    }
}

TEST_P(Categories, DefinitionsComeInOrderWithTheItemVersionsValuesByType)
{
    CategoryData category;
    loadCategory("Invoice", category, 100, 1);
    EXPECT_EQ(textOf(category), latestWithValues);

    // Item id 0: the definitions alone; an older version replaces what was there.
    loadCategory("Invoice", category, 0, 1);
    // The same object is loaded again, so the empty value lists also show that the values of the
    // first load are gone and that the definitions were not appended a second time.
    EXPECT_EQ(textOf(category), "'Invoice' 1 v2\n"
                                "Title #21/2 type 0 0..1:\n"
                                "Due #22/3 type 1 0..3:\n"
                                "Number #20/1 type 4 1..5 required:\n"
                                "Amount #23/4 type 3 0..1:\n"
                                "At #24/5 type 2 0..1:\n"
                                "Odd #25/6 type 9 0..1:\n");
    // The version is given here instead of looked up. Version 1 has the single definition 10, and
    // the one value of item 100 version 2 belongs to definition 21, so nothing is listed after the
    // colon. The name stays from the load before.
    loadAttrDefinitions(1, 1, category, 100, 2);
    EXPECT_EQ(textOf(category), "'Invoice' 1 v1\nOld #10/1 type 0 0..1:\n");
}

TEST_P(Categories, AStoredDateThatIsNoCalendarDateEndsTheLoadingAndKeepsWhatWasRead)
{
    if (GetParam() == Engine::postgres)
        GTEST_SKIP() << "a PostgreSQL timestamp holds calendar dates only";
    struct Case {
        const char* stored;
        const char* failure;
    };
    // The first two texts split into numbers but name no real day: there is no month 13, and 2021
    // is no leap year. The third cannot be split at all and ends with a different exception.
    const Case cases[] = {
        {"2021-13-05T00:00:00", "IllegalDate: Illegal Date: 5.13.2021"},
        {"2021-02-29T00:00:00", "IllegalDate: Illegal Date: 29.2.2021"},
        {"soon", "InvalidConversionError: Invalid Conversion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case inserts its row under ID 12, so the one before has to go first. In the first
        // round there is nothing to delete.
        execute(connection(), {"delete from C_ATTR_VALUES where ID = 12"});
        // Definition 22 is 'Due', a date, and ORDER_NR 3 puts the bad value behind the two good
        // ones, so both must have been read when the loading ends.
        const std::string insert = "insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR, DATE_VALUE ) "
                                   "values ( 12, 100, 1, 22, 3, '" + std::string(c.stored) + "' )";
        execute(connection(), {insert.c_str()});
        CategoryData category;
        EXPECT_EQ(outcome([&] { loadCategory("Invoice", category, 100, 1); }), c.failure);
        // Values are read definition by definition: 'Title' is complete, 'Due' keeps the two
        // values before the bad one, and 'Number' and those after it are not there yet. A caller
        // that catches the exception holds a partly filled category.
        EXPECT_EQ(textOf(category), "'Invoice' 1 v2\n"
                                    "Title #21/2 type 0 0..1: 'Report' ''\n"
                                    "Due #22/3 type 1 0..3: 4.3.2021 30.12.1899\n");
    }
}

TEST_P(Categories, CopyingTakesNewIdsAndKeepsEveryValueAsStored)
{
    // Source item and version come first, then the target. Version 1 of item 100 has ten rows, IDs
    // 1 to 9 and 11; row 10 belongs to version 2 and stays out.
    copyAttributeValues(100, 1, 200, 0);
    EXPECT_EQ(storedValues(200, 0), storedValues(100, 1));
    // IDs up to 11 belong to the rows of SetUp, so a copy found there would have taken a used one.
    EXPECT_EQ(firstValue("select count(*) from C_ATTR_VALUES where ITEM_ID = 200 and ID <= 11"), "0");
    EXPECT_EQ(firstValue("select count(distinct ID) from C_ATTR_VALUES where ITEM_ID = 200"), "10");
    CategoryData copied;
    loadCategory("Invoice", copied, 200, 0);
    // Reading the copy by type shows that rows without a value are still without one, since they
    // give the same '', 30.12.1899 and "-" as the source.
    EXPECT_EQ(textOf(copied), latestWithValues);

    // An item version without values copies nothing.
    copyAttributeValues(300, 1, 400, 0);
    EXPECT_EQ(firstValue("select count(*) from C_ATTR_VALUES where ITEM_ID = 400"), "0");
    // Eleven rows from SetUp and ten copies make 21, so the source rows were neither moved nor
    // doubled.
    EXPECT_EQ(firstValue("select count(*) from C_ATTR_VALUES"), "21");
}

TEST_P(Categories, AnItemVersionsValuesAreReadWithSeeContentsAlone)
{
    // User 5 reads the values of item 100, whose row takes its entries from item 101.
    for (const char* row : {"insert into item_tree ( id, parentid, copyid, permission_id, volume_id, item_type, name, "
                            "createdby, createddate, modifieddate ) values ( 100, -1, 0, 101, 100, 0, 'Invoices', 1, "
                            "'2026-01-02 03:04:05', '2026-01-02 03:04:05' )",
                            "insert into item_tree ( id, parentid, copyid, permission_id, volume_id, item_type, name, "
                            "createdby, createddate, modifieddate ) values ( 101, -1, 0, 0, 101, 0, 'Rights', 1, "
                            "'2026-01-02 03:04:05', '2026-01-02 03:04:05' )"})
        execute(connection(), {row});
    // The administrator of SetUp would pass every check, so an ordinary user without system rights
    // takes his place.
    qor::vcl::currentUser = qor::vcl::UserOrGroup();
    qor::vcl::currentUser.id = 5;
    qor::vcl::currentUser.permissions = qor::vcl::loginEnabled;
    struct Case {
        const char* name;
        int item;    // whose values are read
        int entryOn; // 0: no entry for him
        int bits;
        const char* outcome;
    };
    // Item 100 names 101 as its permission item, so an entry on 101 decides and one on 100 itself
    // does not count. Modify (0x2) does not include See Contents (0x1), and item 300 has no
    // item_tree row to take rights from.
    const Case cases[] = {
        {"no row for the item", 300, 0, 0, "ItemError: Permission denied"},
        {"no entry", 100, 0, 0, "ItemError: Permission denied"},
        {"Modify alone", 100, 101, 0x2, "ItemError: Permission denied"},
        {"an own entry, the permission item's none", 100, 100, 0x1, "ItemError: Permission denied"},
        {"See Contents", 100, 101, 0x1, "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries of the case before would add to this one's rights.
        execute(connection(), {"delete from i_acls"});
        if (c.entryOn != 0)
            execute(connection(), {("insert into i_acls ( item_id, user_id, permissions ) values ( " +
                                    std::to_string(c.entryOn) + ", 5, " + std::to_string(c.bits) + " )")
                                       .c_str()});
        CategoryData category;
        category.name = "kept";
        const std::string before = textOf(category);
        const std::string loaded = outcome([&] { loadCategory("Invoice", category, c.item, 1); });
        EXPECT_EQ(loaded, c.outcome) << "the category";
        // A refusal must come before the category is touched, so the name "kept" and the empty
        // definition list have to survive it.
        EXPECT_EQ(textOf(category), loaded == "ok" ? latestWithValues : before);
        // The three ways to read values are asked one after the other, as each has to refuse by
        // itself. For a single definition its row ID is enough to find the values.
        AttrDefinition title;
        title.id = 21;
        EXPECT_EQ(outcome([&] { loadAttrValues(c.item, 1, title); }), c.outcome) << "one definition's values";
        // Definition 21 has two rows for item 100 version 1, row 1 with 'Report' and row 8 without
        // a text; the empty one counts as well.
        EXPECT_EQ(title.values.size(), loaded == "ok" ? 2u : 0u);
        std::string attached;
        EXPECT_EQ(outcome([&] {
                      for (const AttachedCategory& found : attachedCategoriesOf(c.item, 1))
                          attached += bytes(found.name) + " v" + std::to_string(found.version) + ";";
                  }),
                  c.outcome)
            << "the categories it holds";
        // The category version comes from the definitions the values point to, all of version 2.
        // Row 11 points to row ID 2, which no definition has, so it adds no category.
        EXPECT_EQ(attached, loaded == "ok" ? "Invoice v2;" : "");
    }
}

// Each TEST_P above runs once per engine, with engineName giving the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, Categories, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
