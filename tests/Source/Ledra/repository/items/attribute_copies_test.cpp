// A new item taking over its parent's attribute values when it is saved, on both
// engines.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/attribute_value_rows.h"
#include "tests/support/item_rows.h"
#include "tests/support/repository_databases.h"

namespace {

using namespace qor_test;

// Adds helpers for rows of C_ATTR_VALUES to the item fixture. The rows are written by SQL, so the
// tests control their ids, items and versions exactly.
class NewItemValues : public ItemRows {
protected:
    // The qualification is needed: this member hides the function of the same name in qor_test.
    std::string storedValues(int item, int version) const { return qor_test::storedValues(connection(), item, version); }
    // The id doubles as ORDER_NR, and the attribute is always 21. The value is placed between
    // quotes as it is, so it must not contain a single quote.
    void addValue(int id, int item, int version, const char* value) const
    {
        execute(connection(), {("insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR, STRING_VALUE ) "
                                "values ( " + std::to_string(id) + ", " + std::to_string(item) + ", " +
                                std::to_string(version) + ", 21, " + std::to_string(id) + ", '" + value + "' )")
                                   .c_str()});
    }
};

TEST_P(NewItemValues, ASavedNewItemTakesOverItsParentsValuesOfVersionZeroInItsOwnTransaction)
{
    const ItemPointer parent = folder("Invoices");
    addValue(1, parent->ID, 0, "first");
    addValue(2, parent->ID, 0, "second");
    // Rows 3 and 4 are decoys: one has the right item but version 1, the other the right version
    // but a different item. Neither may reach the child.
    addValue(3, parent->ID, 1, "of version 1");
    addValue(4, parent->ID + 100, 0, "of another item");

    const ItemPointer child = folder("March", parent->ID);
    EXPECT_EQ(storedValues(child->ID, 0), "21 1 null null null first \n21 2 null null null second \n");
    EXPECT_EQ(firstValue(("select count(*) from C_ATTR_VALUES where ITEM_ID = " + std::to_string(child->ID) +
                          " and ID <= 4").c_str()),
              "0")
        << "under new ids";
    child->description = "changed";
    child->save();
    // Four rows inserted by hand plus the two copied for the child make 6; a second copy would
    // make 8.
    EXPECT_EQ(firstValue("select count(*) from C_ATTR_VALUES"), "6") << "an update copies nothing";

    // A copy that fails takes the new row with it.
    execute(connection(), {"drop table C_ATTR_VALUES"});
    // Counted before the failing save, to show afterwards that the item's row was rolled back.
    // This part comes last because the dropped table is needed above.
    const std::string items = rowCount();
    ItemPointer refused = make(testContainerKind, "April", parent->ID);
    const std::string failure = outcome([&] { refused->save(); });
    // The prefix is 39 characters long, line break included. What follows it is left uncompared.
    EXPECT_EQ(failure.substr(0, 39), "ItemError: Error copy attributes April\n") << failure;
    EXPECT_EQ(refused->ID, 0);
    EXPECT_EQ(rowCount(), items);
}

INSTANTIATE_TEST_SUITE_P(Engines, NewItemValues, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
