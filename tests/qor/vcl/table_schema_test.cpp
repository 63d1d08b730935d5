/*
 * Checks the in-memory descriptions of tables and databases: look-ups by name, names derived from
 * paths, limits on keys, and validation. Most table tests start from a small schema built by
 * fillSample or fillTable, then look something up or break one detail. Refusals are compared as
 * text through outcome, which gives the error's class and message, or "ok" when nothing is thrown.
 * The database tests add the rules between tables: sorted order, unique names and references that
 * fit the table they point to.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qor/vcl/database_schema.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/table_schema.h"
#include "vcl_support.h"

namespace {

using namespace qor_test;
using namespace qor::vcl;
using qor::STRING;

// ITEM_TREE-like: ID, PARENTID, NAME; a primary and a unique index; NAME required;
// one reference of each type.
void fillSample(TableSchema& t)
{
    // Tests rely on the order here: the unique index stands before two primary ones, and the first
    // validity check names a field beyond the three that exist. Two references carry a folder, one
    // of them an extension too, so that cutting down to the base name shows.
    t.name = "ITEM_TREE";
    fillTable(t, {field(1, "ID", fieldTypeInt32), field(2, "PARENTID", fieldTypeInt32), field(3, "NAME", fieldTypeString, 0, 255)},
              {indexDesc("ITEM_PARENT_NAME_IDX", uniqueKey, {2, 3}), indexDesc("", primaryKey, {1}),
               indexDesc("SECOND", primaryKey, {2})},
              {ValidityDesc{9, true}, required(3)},
              {reference("UP", referenceDependent, "/data/ITEM_TREE.DB", {{2, 1}}),
               reference("FILES", referenceMaster, "I_FILES", {{1, 1}}),
               reference("DOWN", referenceMaster, "sub/ITEM_TREE", {{1, 2}})});
}

TEST(TableSchema, LookupsCompareNamesWithoutCase)
{
    TableSchema t;
    fillSample(t);
    ASSERT_NE(t.findField("name"), nullptr);
    EXPECT_EQ(t.findField("name")->fieldNumber, 3);
    EXPECT_EQ(t.findField("NAMES"), nullptr);
    ASSERT_NE(t.findIndex("item_parent_name_idx"), nullptr);
    EXPECT_EQ(t.findIndex("item_parent_name_idx")->keyCount, 2);
    EXPECT_EQ(t.findIndex("MISSING"), nullptr);
    ASSERT_NE(t.findReference("files"), nullptr);
    EXPECT_EQ(t.findReference("files")->referencedTable, STRING("I_FILES"));
    EXPECT_EQ(t.findReference("SIDEWAYS"), nullptr);
    // The first primary index counts.
    ASSERT_NE(t.getPrimaryIndex(), nullptr);
    // The address is compared, so the result must be the schema's own entry and not an equal one.
    // Position 1 is the unnamed primary index; SECOND, at position 2, is passed over.
    EXPECT_EQ(t.getPrimaryIndex(), &t.indexes[1]);
    EXPECT_EQ(TableSchema().getPrimaryIndex(), nullptr);
}

TEST(TableSchema, AValidityCheckIsFoundByItsFieldsName)
{
    TableSchema t;
    fillSample(t);
    ASSERT_NE(t.findValidity("Name"), nullptr);
    EXPECT_EQ(t.findValidity("Name"), &t.validityChecks[1]);
    // The first check names field 9, which does not exist: it matches nothing.
    EXPECT_EQ(t.findValidity(""), nullptr);
    // ID is a real field, but no check names its number, so the result is null just as for an
    // unknown name.
    EXPECT_EQ(t.findValidity("ID"), nullptr);
    // Field numbers count from 1 while the array counts from 0: with three fields, 0 and 4 are
    // outside and 1 is fields[0].
    EXPECT_EQ(t.fieldAt(0), nullptr);
    EXPECT_EQ(t.fieldAt(4), nullptr);
    EXPECT_EQ(t.fieldAt(1), &t.fields[0]);
}

TEST(TableSchema, ReferencedTablesOfOneTypeAreListedByBaseName)
{
    TableSchema t;
    fillSample(t);
    qor::Array<STRING> list;
    // An entry from before the call must vanish: the list is replaced, not appended to, here and
    // again when the same list is reused below.
    list.elementAt(0) = "left over";
    t.getReferencedTables(list, referenceMaster);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], STRING("I_FILES"));
    EXPECT_EQ(list[1], STRING("ITEM_TREE"));
    t.getReferencedTables(list, referenceDependent);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], STRING("ITEM_TREE"));
}

TEST(TableSchema, FileNameAddsDbfForDbaseTablesOnly)
{
    // The type is compared as a whole and without case: dBase gets the extension, DBASE4 does not.
    struct Case {
        const char* type;
        const char* fileName;
    } cases[] = {{"", "ITEM_TREE"}, {"DBASE", "ITEM_TREE.DBF"}, {"dBase", "ITEM_TREE.DBF"}, {"QSQLITE", "ITEM_TREE"},
                 {"DBASE4", "ITEM_TREE"}};
    for (const Case& c : cases) {
        TableSchema t;
        t.name = "ITEM_TREE";
        t.tableType = c.type;
        EXPECT_EQ(std::string(t.getFileName().getText()), c.fileName) << c.type;
    }
}

TEST(TableSchema, BaseNameDropsFolderAndExtension)
{
    // Only the last dot after the last slash starts an extension. So a.b.c keeps a.b, the dot in
    // /dir.x/T is left alone, and .hidden has nothing before its dot and gives an empty name.
    struct Case {
        const char* text;
        const char* base;
    } cases[] = {
        {"/x/ITEM_TREE.DB", "ITEM_TREE"}, {"ITEM_TREE", "ITEM_TREE"}, {"ITEM_TREE.DB", "ITEM_TREE"},
        {"a.b.c", "a.b"},                 {"/dir.x/T", "T"},          {"dir/", ""},
        {"", ""},                         {".hidden", ""},            {"/a/b/c.", "c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(tableBaseName(c.text).getText()), c.base) << c.text;
}

TEST(TableSchema, KeysAndPairsStopAtSixteen)
{
    TableSchema t;
    t.name = "WIDE";
    IndexDesc index;
    ReferenceDesc reference;
    for (uint16_t k = 1; k <= maxKeyFields; ++k) {
        t.addKeyField(index, k);
        // The other side is offset by 100 to tell the two sides apart: the sixteenth pair lands in
        // slot 15 as 16 and 116. The sum is an int, hence the cast back to 16 bits.
        t.addFieldPair(reference, k, static_cast<uint16_t>(k + 100));
    }
    EXPECT_EQ(index.keyCount, 16);
    EXPECT_EQ(index.keyFields[15], 16);
    EXPECT_EQ(reference.pairCount, 16);
    EXPECT_EQ(reference.otherFields[15], 116);
    // The seventeenth entry is refused with the table's name in the message, and the counts
    // checked afterwards show that the refused calls changed nothing.
    EXPECT_EQ(outcome([&] { t.addKeyField(index, 17); }), "BadSchemaError: Bad Schema: WIDE");
    EXPECT_EQ(outcome([&] { t.addFieldPair(reference, 17, 17); }), "BadSchemaError: Bad Schema: WIDE");
    EXPECT_EQ(index.keyCount, 16);
    EXPECT_EQ(reference.pairCount, 16);
}

TEST(TableSchema, FieldNumbersThatNameNoFieldAreRefused)
{
    // Each change spoils one number in a table with fields 1 to 3. Index K uses two slots, so a 4
    // in slot 1 is refused while a 99 in slot 5 is ignored. The other side of a reference counts
    // the fields of U, which a table on its own cannot check.
    struct Case {
        const char* name;
        std::function<void(TableSchema&)> change;
        const char* outcome;
    } cases[] = {
        {"valid", [](TableSchema&) {}, "ok"},
        {"own number 0", [](TableSchema& t) { t.fields.elementAt(1).fieldNumber = 0; }, "BadSchemaError: Bad Schema: T"},
        {"own number beyond", [](TableSchema& t) { t.fields.elementAt(1).fieldNumber = 4; }, "BadSchemaError: Bad Schema: T"},
        {"key 0", [](TableSchema& t) { t.indexes.elementAt(0).keyFields[0] = 0; }, "BadSchemaError: Bad Schema: T"},
        {"key beyond", [](TableSchema& t) { t.indexes.elementAt(0).keyFields[1] = 4; }, "BadSchemaError: Bad Schema: T"},
        {"validity beyond", [](TableSchema& t) { append(t.validityChecks, {required(4)}); }, "BadSchemaError: Bad Schema: T"},
        {"reference this side", [](TableSchema& t) { t.references.elementAt(0).thisFields[0] = 7; }, "BadSchemaError: Bad Schema: T"},
        {"reference other side is the other table's", [](TableSchema& t) { t.references.elementAt(0).otherFields[0] = 70; },
         "ok"},
        {"slots past the count are not keys", [](TableSchema& t) { t.indexes.elementAt(0).keyFields[5] = 99; }, "ok"},
    };
    for (const Case& c : cases) {
        TableSchema t;
        t.name = "T";
        fillTable(t, {field(1, "A", fieldTypeInt32), field(2, "B", fieldTypeInt32), field(3, "C", fieldTypeInt32)},
                  {indexDesc("K", uniqueKey, {1, 3})}, {required(2)},
                  {reference("R", referenceDependent, "U", {{1, 1}})});
        // The change follows the filling, so every case starts from the same valid table.
        c.change(t);
        EXPECT_EQ(outcome([&] { t.validate(); }), c.outcome) << c.name;
    }
}

TEST(DatabaseSchema, TablesAreKeptAscendingWithoutCase)
{
    DatabaseSchema schema;
    for (const char* name : {"u_rights", "ITEM_TREE", "config", "I_FILES", "CATEGORIES", "U_MEMBER"})
        schema.findOrCreateTable(name);
    std::string order;
    for (uint32_t i = 0; i < schema.tables.size(); ++i)
        order += std::string(schema.tables[i].name.getText()) + " ";
    // The order shows that names are compared as upper case: T comes before the underscore in
    // ASCII, so ITEM_TREE precedes I_FILES. Folding to lower case would swap them, since the
    // underscore comes before t.
    EXPECT_EQ(order, "CATEGORIES config ITEM_TREE I_FILES U_MEMBER u_rights ");
    EXPECT_EQ(&schema.findOrCreateTable("Item_Tree"), schema.findTable("ITEM_TREE"));
    EXPECT_EQ(schema.tables.size(), 6u);
    EXPECT_EQ(schema.findTable("I_STORAGE"), nullptr);
    EXPECT_EQ(schema.tables.size(), 6u); // the plain look-up creates nothing
    EXPECT_EQ(schema.dbVersion, -1);
    EXPECT_FALSE(schema.connection.isValid());
}

TEST(DatabaseSchema, ADescribedTableNamedAgainInAnyCaseIsRefused)
{
    DatabaseSchema schema;
    append(schema.addDescribedTable("ITEM_TREE").fields, {field(1, "ID", fieldTypeInt32)});
    // The message carries the name as given in the refused call, not as stored.
    EXPECT_EQ(outcome([&] { schema.addDescribedTable("item_tree"); }), "BadSchemaError: Bad Schema: duplicate table item_tree");
    EXPECT_EQ(outcome([&] { schema.addDescribedTable("ITEM_TREE"); }), "BadSchemaError: Bad Schema: duplicate table ITEM_TREE");
    ASSERT_EQ(schema.tables.size(), 1u);
    EXPECT_EQ(schema.tables[0].fields.size(), 1u); // the first definition stays whole
    EXPECT_EQ(outcome([&] { schema.addDescribedTable("I_FILES"); }), "ok");
}

TEST(DatabaseSchema, ValidationHoldsReferencesAgainstTheOtherTable)
{
    // MASTER has two fields, so field 3 is refused. The path /x/master.DB must lead to the same
    // table by its base name without case, and the error names DETAIL, which holds the reference.
    struct Case {
        uint16_t otherField;
        const char* referenced;
        const char* outcome;
    } cases[] = {
        {2, "MASTER", "ok"},
        {3, "MASTER", "BadSchemaError: Bad Schema: DETAIL"},
        {3, "/x/master.DB", "BadSchemaError: Bad Schema: DETAIL"},
        {3, "UNDESCRIBED", "ok"}, // nothing to hold it against
    };
    for (const Case& c : cases) {
        DatabaseSchema schema;
        fillTable(schema.findOrCreateTable("MASTER"), {field(1, "ID", fieldTypeInt32), field(2, "CODE", fieldTypeInt32)},
                  {}, {}, {});
        fillTable(schema.findOrCreateTable("DETAIL"), {field(1, "MASTER_CODE", fieldTypeInt32)}, {}, {},
                  {reference("R", referenceDependent, c.referenced, {{1, c.otherField}})});
        EXPECT_EQ(outcome([&] { schema.validate(); }), c.outcome) << c.otherField << " " << c.referenced;
    }
    // Validating the database also applies each table's own checks: this key uses field 2 of a
    // table with a single field.
    DatabaseSchema broken;
    fillTable(broken.findOrCreateTable("ONE"), {field(1, "A", fieldTypeInt32)}, {indexDesc("K", plainKey, {2})}, {}, {});
    EXPECT_EQ(outcome([&] { broken.validate(); }), "BadSchemaError: Bad Schema: ONE");
}

} // namespace
