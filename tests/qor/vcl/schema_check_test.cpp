/*
 * Compares a live database's schema with an expected one through DatabaseSchema::check and pins
 * the text it returns. The expected schema starts as a true description of the fixture, then one
 * row of a table changes it and names the message, or the empty text, that must follow. Those
 * tests run on SQLite and on PostgreSQL, and build both schemas anew for each row because check
 * also writes into the live one. The order tests need no database: they fill both sides from the
 * fixture's expected records and look at how messages are ordered and indexes matched.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qor/vcl/database_schema.h"
#include "schema_fixture.h"

namespace {

using namespace qor_test;
using namespace qor::vcl;
using qor::STRING;

// The fixture's schema as a description would give it: the names as SQLite keeps
// them, which PostgreSQL's lower-case names must match without case.
void describedFixture(DatabaseSchema& schema)
{
    // The SQLite form is used for both engines on purpose, so the PostgreSQL run has to match
    // names that differ in case.
    expectedFixture(schema, Engine::sqlite);
    // A description carries no table type, so the one that the fixture sets is cleared.
    for (uint32_t i = 0; i < schema.tables.size(); ++i)
        schema.tables.elementAt(i).tableType = STRING();
}

// The name must be in the schema, because the pointer is followed without a test. The same holds
// for the two helpers below.
TableSchema& table(DatabaseSchema& schema, const char* name) { return *schema.findTable(name); }
FieldDesc& fieldOf(DatabaseSchema& schema, const char* tableName, const char* fieldName)
{
    return *table(schema, tableName).findField(fieldName);
}
IndexDesc& indexOf(DatabaseSchema& schema, const char* tableName, const char* indexName)
{
    // findIndex gives a const reference. The schema passed in is not const, so changing the index
    // through the cast is allowed.
    return const_cast<IndexDesc&>(*table(schema, tableName).findIndex(indexName));
}
ReferenceDesc& childReference(DatabaseSchema& schema) { return table(schema, "CHILD").references.elementAt(0); }

// One change and the whole text that check must return for it. An empty message means that the
// difference is accepted.
struct Mutation {
    const char* name;
    // Since the expected side is the one changed, "expected" in a message shows the new value and
    // "found" the fixture's own.
    std::function<void(DatabaseSchema&)> change; // of the expected schema
    const char* message; // %P and %C stand for the live names of PARENT and CHILD
};

// Up to ReferenceTable each row makes one difference that is reported. FieldSize, for instance,
// sets NAME to 41 while the database has 40, giving "expected 41 found 40". The later rows are
// mostly differences that pass, next to a few that mark where tolerance ends.
const Mutation mutations[] = {
    {"MissingTable", [](DatabaseSchema& s) { append(s.findOrCreateTable("EXTRA").fields, {field(1, "A", fieldTypeInt32)}); },
     "Missing table EXTRA\n"},
    {"FieldCount", [](DatabaseSchema& s) { table(s, "PARENT").fields.removeElementAt(10); }, "Field count differ: %P\n"},
    {"FieldMissing", [](DatabaseSchema& s) { fieldOf(s, "PARENT", "NOTE").name = "REMARK"; },
     "Field missing: %P.REMARK\n"},
    {"FieldType", [](DatabaseSchema& s) { fieldOf(s, "PARENT", "BIG").type = fieldTypeInt32; },
     "Bad field type: %P.BIG expected 6 found 18\n"},
    {"FieldSize", [](DatabaseSchema& s) { fieldOf(s, "PARENT", "NAME").unit1 = 41; },
     "Bad field size: %P.NAME expected 41 found 40\n"},
    {"FieldScale", [](DatabaseSchema& s) { fieldOf(s, "PARENT", "NAME").unit2 = 2; },
     "Bad field scale: %P.NAME expected 2 found 0\n"},
    {"IndexCount", [](DatabaseSchema& s) { table(s, "PARENT").indexes.removeElementAt(1); }, "Index count differ: %P\n"},
    {"IndexMissing", [](DatabaseSchema& s) { indexOf(s, "PARENT", "BY_STAMP").name = "BY_DATE"; },
     "Index missing: %P.BY_DATE\n"},
    {"IndexDefinition", [](DatabaseSchema& s) { indexOf(s, "PARENT", "BY_STAMP").unique = true; },
     "Index definition is wrong: %P.BY_STAMP\n"},
    {"IndexKeys", [](DatabaseSchema& s) { indexOf(s, "PARENT", "BY_STAMP").keyFields[1] = 6; },
     "Index definition is wrong: %P.BY_STAMP\n"},
    {"ValidationMissing", [](DatabaseSchema& s) { append(table(s, "PARENT").validityChecks, {required(3)}); },
     "Validation missing: %P.NOTE\n"},
    {"ValidationWrong", [](DatabaseSchema& s) { table(s, "PARENT").validityChecks.elementAt(1).required = false; },
     "Validation wrong: %P.NAME\n"},
    {"ReferenceCount", [](DatabaseSchema& s) { table(s, "CHILD").references.removeElementAt(0); },
     "Reference count differ: %C expected 0 found 1\n"},
    {"ReferenceMissing", [](DatabaseSchema& s) { childReference(s).name = "CHILD_FK"; },
     "Reference missing: %C.CHILD_FK\n"},
    {"ReferenceType", [](DatabaseSchema& s) { childReference(s).type = referenceMaster; },
     "Reference has wrong type: %C.CHILD_PARENT_FK\n"},
    {"ReferenceFieldCount",
     [](DatabaseSchema& s) {
         // The arrays count from 0, so slot 1 is the second pair, and pairCount must rise with it
         // for the pair to count.
         ReferenceDesc& r = childReference(s);
         r.thisFields[1] = 2;
         r.otherFields[1] = 2;
         r.pairCount = 2;
     },
     "Reference has wrong field count: %C.CHILD_PARENT_FK\n"},
    {"ReferenceTable", [](DatabaseSchema& s) { childReference(s).referencedTable = "ITEM_TREE"; },
     "Reference has wrong reference table: %C.CHILD_PARENT_FK expected ITEM_TREE found %P\n"},
    // What the check lets pass.
    {"Identical", [](DatabaseSchema&) {}, ""},
    {"Int16OnInt32", [](DatabaseSchema& s) { fieldOf(s, "PARENT", "ID").type = fieldTypeInt16; }, ""},
    {"FloatAndBlobSizes",
     [](DatabaseSchema& s) {
         // Sizes of floating-point and blob fields are not compared, unlike the size of the string
         // field NAME above.
         fieldOf(s, "PARENT", "RATIO").unit1 = 8;
         fieldOf(s, "PARENT", "WEIGHT").unit2 = 3;
         fieldOf(s, "PARENT", "NOTE").unit1 = 240;
         fieldOf(s, "PARENT", "DATA").unit2 = 1;
     },
     ""},
    {"UnnamedIndex", [](DatabaseSchema& s) { indexOf(s, "PARENT", "BY_STAMP").name = ""; }, ""},
    {"UnnamedIndexWithoutMatch",
     [](DatabaseSchema& s) {
         // An index without a name is looked up by its definition. Clearing the name alone still
         // finds BY_STAMP, but with unique set no live index fits, and the message ends in an
         // empty name.
         IndexDesc& x = indexOf(s, "PARENT", "BY_STAMP");
         x.name = "";
         x.unique = true;
     },
     "Index missing: %P.\n"},
    {"IndexNamedLikeAField", [](DatabaseSchema& s) { indexOf(s, "PARENT", "PARENT_NAME_IDX").name = "NAME"; }, ""},
    {"FlagsNotCompared",
     [](DatabaseSchema& s) {
         // The descending and maintained flags may differ, while unique and the key fields may
         // not.
         indexOf(s, "PARENT", "BY_STAMP").descending = false;
         indexOf(s, "CHILD", "CHILD_LABEL").maintained = false;
     },
     ""},
    {"PairFieldsNotCompared", [](DatabaseSchema& s) { childReference(s).otherFields[0] = 9; }, ""},
    {"TableOnlyInTheDatabase", [](DatabaseSchema& s) { s.tables.removeElementAt(0); }, ""},
    {"DottedTableIsMissing", [](DatabaseSchema& s) { append(s.findOrCreateTable("ODD.NAME").fields, {field(1, "X", fieldTypeInt32)}); },
     "Missing table ODD.NAME\n"},
};

std::string withLiveNames(std::string text, const std::string& parent, const std::string& child)
{
    // Each search starts at the beginning again, so the names put in must not contain the
    // placeholder, or the loop would not end.
    for (std::size_t at; (at = text.find("%P")) != std::string::npos;)
        text.replace(at, 2, parent);
    for (std::size_t at; (at = text.find("%C")) != std::string::npos;)
        text.replace(at, 2, child);
    return text;
}

using SchemaCheck = FixtureTest;

TEST_P(SchemaCheck, EachDifferenceGivesItsOneMessage)
{
    for (const Mutation& mutation : mutations) {
        SCOPED_TRACE(mutation.name);
        DatabaseSchema live;
        // The local schema hides the fixture's member of the same name, hence this->live. It is
        // read again for each row because the Int16OnInt32 row changes a field in it, which later
        // rows would see.
        live.readDatabase(this->live->db);
        DatabaseSchema expected;
        describedFixture(expected);
        mutation.change(expected);
        EXPECT_EQ(DatabaseSchema::check(live, expected).getText(),
                  withLiveNames(mutation.message, parentName(), childName()));
    }
}

// Besides comparing, check brings accepted differences over from the expected schema into the live
// one.
TEST_P(SchemaCheck, AnExpected16BitIntegerMakesTheLiveFieldOneToo)
{
    DatabaseSchema live;
    live.readDatabase(this->live->db);
    DatabaseSchema expected;
    describedFixture(expected);
    fieldOf(expected, "PARENT", "ID").type = fieldTypeInt16;
    fieldOf(expected, "PARENT", "RATIO").unit1 = 8;
    // The call must come before the lines below, since it is what changes the live fields.
    ASSERT_EQ(DatabaseSchema::check(live, expected), STRING());
    EXPECT_EQ(fieldOf(live, "PARENT", "ID").type, fieldTypeInt16);
    EXPECT_EQ(fieldOf(live, "PARENT", "RATIO").unit1, 8);
    EXPECT_EQ(fieldOf(live, "PARENT", "BIG").type, fieldTypeInt64); // other fields keep theirs
}

// Every test of the suite runs once for each engine, and engineName labels the runs.
INSTANTIATE_TEST_SUITE_P(Engines, SchemaCheck, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

// Differences of several kinds come in the check's order, each on its own line.
TEST(SchemaCheckOrder, MessagesFollowTheTablesAndTheStepsInOrder)
{
    DatabaseSchema live;
    expectedFixture(live, Engine::sqlite);
    DatabaseSchema expected;
    describedFixture(expected);
    table(expected, "CHILD").references.removeElementAt(0);
    fieldOf(expected, "CHILD", "LABEL").unit1 = 12;
    // One rename gives three messages: the field is missing, the index on field 2 now names
    // another field, and the required check finds no partner. The numbers are unchanged, so fields
    // are compared by name.
    fieldOf(expected, "PARENT", "NAME").name = "TITLE";
    append(expected.findOrCreateTable("AAA").fields, {field(1, "A", fieldTypeInt32)});
    // Tables come in name order, AAA, CHILD, PARENT, and within a table fields come before
    // indexes, then validity checks, then references.
    EXPECT_EQ(DatabaseSchema::check(live, expected).getText(),
              std::string("Missing table AAA\n"
                          "Bad field size: CHILD.LABEL expected 12 found 10\n"
                          "Reference count differ: CHILD expected 0 found 1\n"
                          "Field missing: PARENT.TITLE\n"
                          "Index definition is wrong: PARENT.PARENT_NAME_IDX\n"
                          "Validation missing: PARENT.TITLE\n"));
}

// A live index that is a second copy of another one's definition does not make the
// index found by name wrong.
TEST(SchemaCheckOrder, AnIndexFoundByNameIsJudgedByItsOwnDefinition)
{
    DatabaseSchema live;
    expectedFixture(live, Engine::sqlite);
    TableSchema& parent = table(live, "PARENT");
    // The copy stands second here but last in the expected schema, so the two sides also differ in
    // the order of their indexes.
    parent.indexes.insertElementAt(indexDesc("NAME_COPY", uniqueKey, {2}), 1);
    DatabaseSchema expected;
    describedFixture(expected);
    // The copy is expected as well, or the differing index count would be reported first.
    append(table(expected, "PARENT").indexes, {indexDesc("NAME_COPY", uniqueKey, {2})});
    EXPECT_EQ(DatabaseSchema::check(live, expected), STRING());
}

} // namespace
