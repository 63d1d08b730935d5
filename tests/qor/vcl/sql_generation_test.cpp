/*
 * Pins down the SQL text that schema descriptions are turned into, and what happens when that SQL
 * is saved and run. The tests work outward: the type of one column, the statements of one table,
 * whole create, drop and synonym scripts, descriptions that must be refused, and at last script
 * files and real runs on SQLite and PostgreSQL. Most build a DatabaseSchema in memory with
 * fillTable, generate statements and compare them letter for letter, so spacing and commas matter
 * too. The run tests take a connector from TestDatabases, call createSchema and read the database
 * back to see what is left in it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "qor/vcl/database_schema.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/sql_dialect.h"
#include "tests/support/test_databases.h"
#include "vcl_support.h"

namespace {

using namespace qor_test;
using namespace qor::vcl;
using qor::STRING;

// Copies the statements into a vector, so that one EXPECT_EQ compares count, order and text
// together and prints both lists when they differ.
std::vector<std::string> lines(const qor::ArrayOfStrings& statements)
{
    std::vector<std::string> result;
    for (uint32_t i = 0; i < statements.size(); ++i)
        result.push_back(statements[i].getText());
    return result;
}

// Takes its argument by value and changes that copy. The lambda's unsigned char parameter matters:
// std::tolower is undefined for negative values, which a plain char can hold for bytes above 127.
std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Gives the login name of the effective user, or an empty string when the user database has no
// entry for that id. It is the expected login of a connection whose alias and connector both leave
// the user out.
std::string processLoginName()
{
    const struct passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "";
}

// The statements of one table alone.
std::vector<std::string> tableDDL(const TableSchema& table, uint8_t dialect, const DatabaseSchema& schema)
{
    qor::ArrayOfStrings statements;
    // The schema goes along because a foreign key stores the other table's fields as numbers;
    // their names have to be looked up in that table's description.
    table.createDDL(dialect, schema, statements);
    return lines(statements);
}

// ---- Dialects and column types ----------------------------------------------------------

TEST(SqlDialect, ComesFromTheDriverNameWithoutCase)
{
    // The whole name has to match, in any case: "qpsql" is found, while "ORACLE8" and the empty
    // name fall to sqlDialectOther.
    const struct {
        const char* driver;
        uint8_t dialect;
    } cases[] = {
        {"STANDARD", sqlDialectStandard}, {"oracle", sqlDialectOracle},  {"InterBase", sqlDialectInterbase},
        {"QSQLITE", sqlDialectSqlite},    {"qpsql", sqlDialectPostgres}, {"QODBC", sqlDialectOther},
        {"", sqlDialectOther},            {"ORACLE8", sqlDialectOther},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getSqlDialect(c.driver), c.dialect) << c.driver;
}

TEST(SqlDialect, ColumnTypesPerLogicalTypeAndDialect)
{
    // The rows show what is left out of a type as well: the 8 and 2 of F appear in no dialect, a
    // 16-bit integer gets the same type as a 32-bit one, and a blob of sub type 5 is treated like
    // a binary one. Only in the standard form does a blob's size show, as in BLOB(240,1).
    const struct {
        FieldDesc field;
        const char* standard; // also Interbase and any other driver
        const char* oracle;
        const char* sqlite;
        const char* postgres;
    } cases[] = {
        {field(1, "S", fieldTypeString, 0, 255), "VARCHAR(255)", "VARCHAR(255)", "VARCHAR(255)", "VARCHAR(255)"},
        {field(1, "M", fieldTypeBlob, blobSubTypeMemo, 240), "BLOB(240,1)", "CLOB", "TEXT", "TEXT"},
        {field(1, "B", fieldTypeBlob, blobSubTypeBinary, 240), "BLOB(240,1)", "CLOB", "BLOB", "BYTEA"},
        {field(1, "G", fieldTypeBlob, 5, 0), "BLOB(0,1)", "CLOB", "BLOB", "BYTEA"},
        {field(1, "H", fieldTypeInt16), "INTEGER", "NUMBER(10,0)", "INTEGER", "INTEGER"},
        {field(1, "I", fieldTypeInt32), "INTEGER", "NUMBER(10,0)", "INTEGER", "INTEGER"},
        {field(1, "F", fieldTypeFloat, 0, 8, 2), "FLOAT", "NUMBER", "FLOAT", "FLOAT"},
        {field(1, "T", fieldTypeTimeStamp), "TIMESTAMP", "DATE", "TIMESTAMP", "TIMESTAMP"},
        {field(1, "L", fieldTypeInt64), "BIGINT", "NUMBER(19,0)", "BIGINT", "BIGINT"},
    };
    for (const auto& c : cases) {
        // The expectations below are the same source lines for every row, so the field name in the
        // trace is what tells which row failed.
        SCOPED_TRACE(c.field.name.getText());
        EXPECT_STREQ(columnType(c.field, sqlDialectStandard).getText(), c.standard);
        EXPECT_STREQ(columnType(c.field, sqlDialectInterbase).getText(), c.standard);
        EXPECT_STREQ(columnType(c.field, sqlDialectOther).getText(), c.standard);
        EXPECT_STREQ(columnType(c.field, sqlDialectOracle).getText(), c.oracle);
        EXPECT_STREQ(columnType(c.field, sqlDialectSqlite).getText(), c.sqlite);
        EXPECT_STREQ(columnType(c.field, sqlDialectPostgres).getText(), c.postgres);
    }
    // Numbers that have no column type. Each must throw, not fall back to some default type, and
    // the text is compared exactly, so a change of the message has to be made here too.
    for (uint16_t type : {0, 2, 4, 8, 9, 12, 17, 19})
        for (uint8_t dialect : {sqlDialectStandard, sqlDialectOracle, sqlDialectSqlite, sqlDialectPostgres})
            EXPECT_EQ(outcome([&] { columnType(field(1, "X", type), dialect); }), "UnknownFieldTypeError: unkown type") << type;
}

// ---- One table ----------------------------------------------------------------------------

TEST(CreateDDL, ColumnsWithNotNullAndAnInlinePrimaryKey)
{
    DatabaseSchema schema;
    TableSchema& t = schema.findOrCreateTable("T");
    // A primary key of one field is written inline after its column. Its index needs no name then,
    // so the empty one is accepted. ID has no required check and therefore gets no NOT NULL.
    fillTable(t, {field(1, "ID", fieldTypeInt32), field(2, "NAME", fieldTypeString, 0, 255)}, {indexDesc("", primaryKey, {1})},
              {required(2)}, {});
    EXPECT_EQ(tableDDL(t, sqlDialectStandard, schema),
              std::vector<std::string>{"CREATE TABLE T (ID INTEGER PRIMARY KEY,NAME VARCHAR(255) NOT NULL)"});
    EXPECT_EQ(tableDDL(t, sqlDialectOracle, schema),
              std::vector<std::string>{"CREATE TABLE T (ID NUMBER(10,0) PRIMARY KEY,NAME VARCHAR(255) NOT NULL)"});

    // NOT NULL once for every required check of the field; a check that does not
    // require, or names another field, adds nothing.
    append(t.validityChecks, {required(1), required(2), ValidityDesc{1, false}});
    // The checks now name the fields 2, 1, 2 and, not required, 1. NAME thus gets NOT NULL twice
    // and ID once.
    EXPECT_EQ(tableDDL(t, sqlDialectStandard, schema),
              std::vector<std::string>{
                  "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY,NAME VARCHAR(255) NOT NULL NOT NULL)"});
}

TEST(CreateDDL, ACompositePrimaryKeyIsAConstraintNamedAfterTheIndexOrTheTable)
{
    DatabaseSchema schema;
    TableSchema& t = schema.findOrCreateTable("T");
    // Two key fields cannot be written inline, so the key moves behind the columns as a
    // constraint. That needs a name: with the index unnamed it is the table's name and "pk", here
    // Tpk.
    fillTable(t, {field(1, "A", fieldTypeInt32), field(2, "B", fieldTypeInt32), field(3, "C", fieldTypeTimeStamp)},
              {indexDesc("", primaryKey, {1, 2})}, {required(1), required(2)}, {});
    EXPECT_EQ(tableDDL(t, sqlDialectStandard, schema),
              std::vector<std::string>{"CREATE TABLE T (A INTEGER NOT NULL,B INTEGER NOT NULL,C TIMESTAMP, CONSTRAINT Tpk "
                                       "PRIMARY KEY (A,B))"});
    t.indexes.elementAt(0).name = "T_KEY";
    t.indexes.elementAt(0).keyFields[0] = 3; // key fields in the index's order
    // The key fields are now 3 and 2, which gives (C,B) although C is the last column. C has no
    // required check, and being part of the key doesn't add a NOT NULL to it.
    EXPECT_EQ(tableDDL(t, sqlDialectOracle, schema),
              std::vector<std::string>{"CREATE TABLE T (A NUMBER(10,0) NOT NULL,B NUMBER(10,0) NOT NULL,C DATE, "
                                       "CONSTRAINT T_KEY PRIMARY KEY (C,B))"});
    // Only the first primary index counts; a later one is not written at all.
    append(t.indexes, {indexDesc("SECOND", primaryKey, {1})});
    EXPECT_EQ(tableDDL(t, sqlDialectStandard, schema).size(), 1u);
}

TEST(CreateDDL, SecondaryIndexesFollowAndTakeTheTablesNameWhenNamedLikeAField)
{
    DatabaseSchema schema;
    TableSchema& t = schema.findOrCreateTable("T");
    // Four indexes but three index statements, since the primary one is already in the CREATE
    // TABLE. The index "name" matches the field NAME when case is ignored, so it becomes
    // T_name_IDX and keeps its own spelling inside the new name. PAIR lists fields 3 and 2 and is
    // written as (CREATED,NAME).
    fillTable(t,
              {field(1, "ID", fieldTypeInt32), field(2, "NAME", fieldTypeString, 0, 40), field(3, "CREATED", fieldTypeTimeStamp),
               field(4, "DOC", fieldTypeBlob, blobSubTypeMemo, 240)},
              {indexDesc("", primaryKey, {1}), indexDesc("name", uniqueKey, {2}), indexDesc("BYDATE", descendingKey, {3}),
               indexDesc("PAIR", uniqueKey, {3, 2})},
              {}, {});
    EXPECT_EQ(tableDDL(t, sqlDialectStandard, schema),
              (std::vector<std::string>{"CREATE TABLE T (ID INTEGER PRIMARY KEY,NAME VARCHAR(40),CREATED TIMESTAMP,DOC "
                                        "BLOB(240,1))",
                                        "CREATE UNIQUE INDEX T_name_IDX ON T (NAME)", "CREATE INDEX BYDATE ON T (CREATED)",
                                        "CREATE UNIQUE INDEX PAIR ON T (CREATED,NAME)"}));
    EXPECT_EQ(tableDDL(t, sqlDialectOracle, schema)[0],
              "CREATE TABLE T (ID NUMBER(10,0) PRIMARY KEY,NAME VARCHAR(40),CREATED DATE,DOC CLOB)");

    // Element 1 is the unique index, after the primary one. Its statement is also at position 1,
    // behind the CREATE TABLE, so both subscripts move if an index is put in front.
    t.indexes.elementAt(1).name = "NAME";
    EXPECT_EQ(tableDDL(t, sqlDialectStandard, schema)[1], "CREATE UNIQUE INDEX T_NAME_IDX ON T (NAME)");
}

TEST(CreateDDL, ForeignKeysNameTheReferencedFieldsByTheirNumberThere)
{
    DatabaseSchema schema;
    // ID is deliberately the second field here. Were both key fields number 1, a mix-up of a
    // field's number in the child with its number in the parent would go unnoticed.
    fillTable(schema.findOrCreateTable("PARENT"), {field(1, "CODE", fieldTypeString, 0, 8), field(2, "ID", fieldTypeInt32)},
              {indexDesc("", primaryKey, {2})}, {}, {reference("CHILD_PARENT", referenceMaster, "CHILD", {{1, 2}})});
    TableSchema& child = schema.findOrCreateTable("CHILD");
    // Each pair holds the table's own field number and then the one in the other table: {1, 2} is
    // OWNER to ID. The pairs of BOTH keep their order, giving (CODE,OWNER) and (CODE,ID). Folder
    // and extension of "/data/PARENT.DB" are dropped before the table is looked up and written.
    fillTable(child, {field(1, "OWNER", fieldTypeInt32), field(2, "CODE", fieldTypeString, 0, 8)}, {}, {},
              {reference("CHILD_PARENT", referenceDependent, "/data/PARENT.DB", {{1, 2}}),
               reference("BOTH", referenceDependent, "PARENT", {{2, 1}, {1, 2}})});
    EXPECT_EQ(tableDDL(child, sqlDialectStandard, schema),
              std::vector<std::string>{"CREATE TABLE CHILD (OWNER INTEGER,CODE VARCHAR(8), CONSTRAINT CHILD_PARENT FOREIGN "
                                       "KEY (OWNER) REFERENCES PARENT(ID), CONSTRAINT BOTH FOREIGN KEY (CODE,OWNER) "
                                       "REFERENCES PARENT(CODE,ID))"});
    // A MASTER reference writes nothing.
    EXPECT_EQ(tableDDL(*schema.findTable("PARENT"), sqlDialectStandard, schema),
              std::vector<std::string>{"CREATE TABLE PARENT (CODE VARCHAR(8),ID INTEGER PRIMARY KEY)"});
}

// ---- Whole scripts -----------------------------------------------------------------------

// A child table that references its parent, and a table of its own. With the
// default names the child comes first in the map, the parent last.
void parentAndChild(DatabaseSchema& schema, const char* parent = "Z_PARENT", const char* child = "A_CHILD")
{
    // The parent lists the same key as the child, from its side: the pair {1, 2} here is {2, 1}
    // there. Both sides have to name a table of the schema, or the description is refused.
    fillTable(schema.findOrCreateTable(parent), {field(1, "ID", fieldTypeInt32)}, {indexDesc("", primaryKey, {1})},
              {required(1)}, {reference("CHILD_FK", referenceMaster, child, {{1, 2}})});
    fillTable(schema.findOrCreateTable(child), {field(1, "ID", fieldTypeInt32), field(2, "PARENT_ID", fieldTypeInt32)},
              {indexDesc("", primaryKey, {1})}, {required(1)}, {reference("CHILD_FK", referenceDependent, parent, {{2, 1}})});
    // Has neither indexes, checks nor references, so the refusal cases can add one bad entry to it
    // without disturbing the other two tables.
    fillTable(schema.findOrCreateTable("M_ALONE"), {field(1, "X", fieldTypeFloat)}, {}, {}, {});
}

TEST(CreateScript, AReferencingTableComesAfterTheReferencedOneAndTheVersionLast)
{
    DatabaseSchema schema;
    parentAndChild(schema);
    // The map holds A_CHILD, M_ALONE, Z_PARENT. A_CHILD comes up first but needs Z_PARENT, which
    // is therefore written ahead of it; M_ALONE then follows in its turn.
    const std::vector<std::string> withoutVersion = {
        "CREATE TABLE Z_PARENT (ID INTEGER NOT NULL PRIMARY KEY)",
        "CREATE TABLE A_CHILD (ID INTEGER NOT NULL PRIMARY KEY,PARENT_ID INTEGER, CONSTRAINT CHILD_FK FOREIGN KEY "
        "(PARENT_ID) REFERENCES Z_PARENT(ID))",
        "CREATE TABLE M_ALONE (X FLOAT)",
    };
    // Neither -1 nor 0 counts as a version, so no INSERT is written for them.
    for (int version : {-1, 0}) {
        schema.dbVersion = version;
        EXPECT_EQ(lines(schema.createScript(sqlDialectStandard)), withoutVersion) << version;
    }
    schema.dbVersion = 8;
    std::vector<std::string> withVersion = withoutVersion;
    // The INSERT is written although this schema has no CONFIG table. A script that is to be run
    // with a version must describe CONFIG itself, as the run tests further down do.
    withVersion.push_back("INSERT INTO CONFIG ( ENTRY_NAME, INT_VALUE ) VALUES ('dbVersion', 8)");
    for (uint8_t dialect : {sqlDialectStandard, sqlDialectSqlite, sqlDialectPostgres})
        EXPECT_EQ(lines(schema.createScript(dialect)), withVersion) << int(dialect);

    // The security statements follow the tables on PostgreSQL alone.
    schema.security = readSecurityStatements("ALTER TABLE A_CHILD ENABLE ROW LEVEL SECURITY\n/\n");
    for (uint8_t dialect : {sqlDialectStandard, sqlDialectSqlite})
        EXPECT_EQ(lines(schema.createScript(dialect)), withVersion) << int(dialect);
    std::vector<std::string> secured = withoutVersion;
    // The line with the slash ends a security statement and isn't part of it, but the line break
    // before the slash stays in the text.
    secured.push_back("ALTER TABLE A_CHILD ENABLE ROW LEVEL SECURITY\n");
    // The version row stays last, behind the security statements as well.
    secured.push_back(withVersion.back());
    EXPECT_EQ(lines(schema.createScript(sqlDialectPostgres)), secured);
}

TEST(DropScript, ATableIsDroppedAfterTheTablesThatDependOnIt)
{
    DatabaseSchema schema;
    // The names are the other way round from the create test: the parent now sorts first, so map
    // order alone would drop it while Z_CHILD still refers to it.
    parentAndChild(schema, "A_PARENT", "Z_CHILD");
    EXPECT_EQ(lines(schema.dropScript()),
              (std::vector<std::string>{"DROP TABLE Z_CHILD", "DROP TABLE A_PARENT", "DROP TABLE M_ALONE"}));
    // Map order alone where there are no references.
    DatabaseSchema plain;
    // Added as B, then a, and expected as a, B. Comparing bytes would put B (66) before a (97), so
    // this shows that the map sorts without regard to case.
    plain.findOrCreateTable("B");
    plain.findOrCreateTable("a");
    EXPECT_EQ(lines(plain.dropScript()), (std::vector<std::string>{"DROP TABLE a", "DROP TABLE B"}));
}

TEST(SynonymScript, FiveStatementsPerTable)
{
    DatabaseSchema schema;
    schema.findOrCreateTable("T");
    schema.findOrCreateTable("ITEM_TREE");
    // Two tables give ten statements. ITEM_TREE was added last but comes first, as the map sorts
    // it before T. The owner stands before the table in the FOR part and the grants; the synonym
    // itself has no owner.
    EXPECT_EQ(lines(schema.synonymScript("ledra")),
              (std::vector<std::string>{
                  "CREATE OR REPLACE PUBLIC SYNONYM ITEM_TREE FOR ledra.ITEM_TREE", "GRANT SELECT ON ledra.ITEM_TREE TO PUBLIC",
                  "GRANT INSERT ON ledra.ITEM_TREE TO PUBLIC", "GRANT UPDATE ON ledra.ITEM_TREE TO PUBLIC",
                  "GRANT DELETE ON ledra.ITEM_TREE TO PUBLIC", "CREATE OR REPLACE PUBLIC SYNONYM T FOR ledra.T",
                  "GRANT SELECT ON ledra.T TO PUBLIC", "GRANT INSERT ON ledra.T TO PUBLIC", "GRANT UPDATE ON ledra.T TO PUBLIC",
                  "GRANT DELETE ON ledra.T TO PUBLIC"}));
}

// Two tables that reference each other, each reference listed from both sides as a
// live schema lists it.
void cycle(DatabaseSchema& schema)
{
    // Field 2 of each table points to field 1 of the other: constraint A_B belongs to A, and B_A
    // to B. Whichever table is created first, its foreign key names a table that doesn't exist
    // yet.
    fillTable(schema.findOrCreateTable("A"), {field(1, "ID", fieldTypeInt32), field(2, "B_ID", fieldTypeInt32)},
              {indexDesc("", primaryKey, {1})}, {required(1)},
              {reference("A_B", referenceDependent, "B", {{2, 1}}), reference("B_A", referenceMaster, "B", {{1, 2}})});
    fillTable(schema.findOrCreateTable("B"), {field(1, "ID", fieldTypeInt32), field(2, "A_ID", fieldTypeInt32)},
              {indexDesc("", primaryKey, {1})}, {required(1)},
              {reference("B_A", referenceDependent, "A", {{2, 1}}), reference("A_B", referenceMaster, "A", {{1, 2}})});
}

TEST(CreateScript, ACycleBecomesAnAlterTableOnPostgreSQLOnly)
{
    DatabaseSchema schema;
    cycle(schema);
    // Left without its closing parenthesis, because the two expected forms go on differently: one
    // closes the table here, the other adds the constraint first.
    const std::string createB = "CREATE TABLE B (ID INTEGER NOT NULL PRIMARY KEY,A_ID INTEGER";
    const std::string createA = "CREATE TABLE A (ID INTEGER NOT NULL PRIMARY KEY,B_ID INTEGER, CONSTRAINT A_B FOREIGN KEY "
                                "(B_ID) REFERENCES B(ID))";
    // A comes first in the map and needs B, so B is written before it, and B's own reference back
    // to A is the one left open. PostgreSQL refuses a foreign key to a table that doesn't exist,
    // so that key is added once A is there.
    EXPECT_EQ(lines(schema.createScript(sqlDialectPostgres)),
              (std::vector<std::string>{createB + ")", createA,
                                        "ALTER TABLE B ADD CONSTRAINT B_A FOREIGN KEY (A_ID) REFERENCES A(ID)"}));
    // SQLite accepts a foreign key to a table that is created later, and its ALTER TABLE cannot
    // add a constraint, so here the key has to stay inside the CREATE TABLE.
    const std::vector<std::string> inline_ = {createB + ", CONSTRAINT B_A FOREIGN KEY (A_ID) REFERENCES A(ID))", createA};
    EXPECT_EQ(lines(schema.createScript(sqlDialectSqlite)), inline_);
    EXPECT_EQ(lines(schema.createScript(sqlDialectStandard)), inline_);

    // A table that references itself keeps its foreign key inline everywhere.
    DatabaseSchema self;
    // A table may refer to itself within its own CREATE TABLE, so this must not be taken for a
    // cycle between tables and moved to an ALTER TABLE.
    fillTable(self.findOrCreateTable("T"), {field(1, "ID", fieldTypeInt32), field(2, "UP", fieldTypeInt32)},
              {indexDesc("", primaryKey, {1})}, {}, {reference("T_UP", referenceDependent, "T", {{2, 1}})});
    EXPECT_EQ(lines(self.createScript(sqlDialectPostgres)),
              std::vector<std::string>{"CREATE TABLE T (ID INTEGER PRIMARY KEY,UP INTEGER, CONSTRAINT T_UP FOREIGN KEY (UP) "
                                       "REFERENCES T(ID))"});
}

// ---- Refused descriptions -------------------------------------------------------------------

struct Refusal {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores, as GoogleTest demands.
    const char* name;
    // Damages the schema of parentAndChild in one place. As a plain function pointer it takes only
    // lambdas without captures; what they use must come from the parameter or from namespace
    // scope, like fiftyNine.
    void (*spoil)(DatabaseSchema&);
    // What outcome() must return: the error's class, a colon and its text.
    std::string message;
    bool tablesToo; // the drop and synonym scripts, which name only tables, are refused as well
};

// The table must already exist, since the pointer from findTable is dereferenced without a test.
// Use findOrCreateTable for a new one.
TableSchema& tableOf(DatabaseSchema& schema, const char* name) { return *schema.findTable(name); }

// The composed name has 8 + 59 + 4 = 71 characters, over the limit of 63, while 59 alone is within
// it. It has to stay above the array, whose initializer uses it: objects of one source file are
// initialized in the order of their definitions.
const std::string fiftyNine(59, 'X'); // a name, but M_ALONE_ and it and _IDX are too long for one

const Refusal refusals[] = {
    {"TableName", [](DatabaseSchema& s) { s.findOrCreateTable("BAD-NAME"); }, "BadIdentifierError: Bad identifier: BAD-NAME", true},
    {"TableNameWithBlanks", [](DatabaseSchema& s) { s.findOrCreateTable("T; DROP TABLE X"); },
     "BadIdentifierError: Bad identifier: T; DROP TABLE X", true},
    {"FieldName", [](DatabaseSchema& s) { tableOf(s, "A_CHILD").fields.elementAt(1).name = "PARENT ID"; },
     "BadIdentifierError: Bad identifier: PARENT ID", false},
    {"FieldNameStartingWithADigit", [](DatabaseSchema& s) { tableOf(s, "M_ALONE").fields.elementAt(0).name = "1X"; },
     "BadIdentifierError: Bad identifier: 1X", false},
    {"EmptyFieldName", [](DatabaseSchema& s) { tableOf(s, "M_ALONE").fields.elementAt(0).name = ""; }, "BadIdentifierError: Bad identifier: ",
     false},
    {"IndexName", [](DatabaseSchema& s) { append(tableOf(s, "M_ALONE").indexes, {indexDesc("X\"Y", plainKey, {1})}); },
     "BadIdentifierError: Bad identifier: X\"Y", false},
    {"UnnamedSecondaryIndex", [](DatabaseSchema& s) { append(tableOf(s, "M_ALONE").indexes, {indexDesc("", plainKey, {1})}); },
     "BadIdentifierError: Bad identifier: ", false},
    {"IndexNameTooLongWithTheTable",
     [](DatabaseSchema& s) {
         TableSchema& t = tableOf(s, "M_ALONE");
         // The field gets the index's name on purpose: an index named like a field is the case in
         // which the table's name is put in front, and that longer name is what gets refused.
         t.fields.elementAt(0).name = fiftyNine.c_str();
         append(t.indexes, {indexDesc(fiftyNine.c_str(), plainKey, {1})});
     },
     "BadIdentifierError: Bad identifier: M_ALONE_" + fiftyNine + "_IDX", false},
    {"PrimaryConstraintName",
     [](DatabaseSchema& s) {
         // The second field makes the key composite. A key of one field is written inline without
         // a name, and the bad name would never come up.
         append(tableOf(s, "M_ALONE").fields, {field(2, "Y", fieldTypeInt32)});
         append(tableOf(s, "M_ALONE").indexes, {indexDesc("KEY.1", primaryKey, {1, 2})});
     },
     "BadIdentifierError: Bad identifier: KEY.1", false},
    {"ConstraintName", [](DatabaseSchema& s) { tableOf(s, "A_CHILD").references.elementAt(0).name = "FK-1"; },
     "BadIdentifierError: Bad identifier: FK-1", false},
    {"ReferencedTableName",
     [](DatabaseSchema& s) {
         tableOf(s, "A_CHILD").references.elementAt(0).referencedTable = "Z PARENT";
         // The table must be described, with a field 1 for the child's pair {2, 1} to point to.
         // Otherwise the reference would be refused as a bad schema before its name mattered.
         append(s.findOrCreateTable("Z PARENT").fields, {field(1, "ID", fieldTypeInt32)});
     },
     "BadIdentifierError: Bad identifier: Z PARENT", true},
    {"UndescribedTable", [](DatabaseSchema& s) { tableOf(s, "A_CHILD").references.elementAt(0).referencedTable = "NOWHERE"; },
     "BadSchemaError: Bad Schema: A_CHILD", true},
    {"UndescribedTableOfAMasterReference",
     [](DatabaseSchema& s) { tableOf(s, "Z_PARENT").references.elementAt(0).referencedTable = "NOWHERE"; },
     "BadSchemaError: Bad Schema: Z_PARENT", true},
    {"KeyFieldOutsideTheTable", [](DatabaseSchema& s) { tableOf(s, "A_CHILD").indexes.elementAt(0).keyFields[0] = 3; },
     "BadSchemaError: Bad Schema: A_CHILD", true},
    {"ReferencedFieldOutsideItsTable",
     [](DatabaseSchema& s) { tableOf(s, "A_CHILD").references.elementAt(0).otherFields[0] = 2; }, "BadSchemaError: Bad Schema: A_CHILD",
     true},
    {"ValidityFieldOutsideTheTable", [](DatabaseSchema& s) { append(tableOf(s, "M_ALONE").validityChecks, {required(0)}); },
     "BadSchemaError: Bad Schema: M_ALONE", true},
};

// Test listings show the case's name instead of the bytes of the record.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class SqlRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(SqlRefusal, EveryScriptIsRefusedWithItsText)
{
    DatabaseSchema schema;
    parentAndChild(schema);
    GetParam().spoil(schema);
    // Every dialect must give the same error, so a bad description can't get through by the choice
    // of database.
    for (uint8_t dialect : {sqlDialectStandard, sqlDialectSqlite, sqlDialectPostgres})
        EXPECT_EQ(outcome([&] { schema.createScript(dialect); }), GetParam().message) << int(dialect);
    // outcome() returns "ok" when nothing is thrown. A bad field, index or constraint name doesn't
    // appear in the drop and synonym scripts, so these still work; a bad table name, or a
    // reference or field number that leads nowhere, stops them too.
    const std::string tables = GetParam().tablesToo ? GetParam().message : "ok";
    EXPECT_EQ(outcome([&] { schema.dropScript(); }), tables);
    EXPECT_EQ(outcome([&] { schema.synonymScript("ledra"); }), tables);
}

INSTANTIATE_TEST_SUITE_P(Cases, SqlRefusal, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST(SqlIdentifier, SixtyThreeCharactersAreTheLimit)
{
    DatabaseSchema schema;
    // 63 is also the longest name PostgreSQL keeps in its default build; it cuts longer ones
    // short, and two long names could then become the same.
    schema.findOrCreateTable(std::string(63, 'T').c_str());
    EXPECT_EQ(outcome([&] { schema.dropScript(); }), "ok");
    EXPECT_EQ(outcome([&] { schema.synonymScript(std::string(63, 'u').c_str()); }), "ok");
    EXPECT_EQ(outcome([&] { schema.synonymScript(std::string(64, 'u').c_str()); }),
              "BadIdentifierError: Bad identifier: " + std::string(64, 'u'));
    // The owner is checked like any other identifier, so a dot is refused and no qualified name
    // can be passed in.
    EXPECT_EQ(outcome([&] { schema.synonymScript("ledra.admin"); }), "BadIdentifierError: Bad identifier: ledra.admin");
    // Differs from the first table's name by one character, so it is a second table beside it, and
    // one bad name is enough to refuse the whole script.
    schema.findOrCreateTable(std::string(64, 'T').c_str());
    EXPECT_EQ(outcome([&] { schema.dropScript(); }), "BadIdentifierError: Bad identifier: " + std::string(64, 'T'));
}

// ---- Scripts on disk and the create script run ---------------------------------------------

class SqlScripts : public ::testing::Test {
protected:
    std::string script(const std::string& name) const { return readBytes(databases.environment.scriptFolder() + "/" + name); }
    bool scriptExists(const std::string& name) const { return onDisk(databases.environment.scriptFolder() + "/" + name); }

    // GoogleTest builds a new fixture object for each test, so each one starts with its own set of
    // databases.
    TestDatabases databases;
};

TEST_F(SqlScripts, EachStatementEndsWithALineHoldingASlash)
{
    DatabaseSchema schema;
    parentAndChild(schema);
    DBconnector connector = databases.add("SCRIPTS", Engine::sqlite);
    // The name that the synonym script must put before each table.
    connector.userName = "owner";
    schema.dropSchema(connector, sqlDialectStandard);
    schema.createSynonyms(connector, sqlDialectStandard);
    EXPECT_EQ(script("SCRIPTS_drop.sql"), "DROP TABLE A_CHILD\n/\nDROP TABLE M_ALONE\n/\nDROP TABLE Z_PARENT\n/\n");
    const std::string synonyms = script("SCRIPTS_synonym.sql");
    // The expected start has 74 characters: 58 for the first statement, 3 for the slash line with
    // its line breaks, and 13 for the beginning of the grant.
    EXPECT_EQ(synonyms.substr(0, 74), "CREATE OR REPLACE PUBLIC SYNONYM A_CHILD FOR owner.A_CHILD\n/\nGRANT SELECT ");
    // Three tables with five statements each make 15 separators; no name used here contains a
    // slash that would add to the count.
    EXPECT_EQ(std::count(synonyms.begin(), synonyms.end(), '/'), 15);
    EXPECT_FALSE(scriptExists("SCRIPTS.sql")); // neither written nor run by the others

    schema.dbVersion = 3;
    // With a version set, the script ends by inserting into these two columns, so the same script
    // has to create the table or the run would fail.
    append(schema.findOrCreateTable("CONFIG").fields, {field(1, "ENTRY_NAME", fieldTypeString, 0, 64),
                                                       field(2, "INT_VALUE", fieldTypeInt32)});
    schema.createSchema(connector, sqlDialectSqlite);
    EXPECT_FALSE(scriptExists("SCRIPTS.sql")); // the create script goes when its run ends
}

TEST_F(SqlScripts, TheSynonymsAreForTheUserTheConnectionLogsInAs)
{
    DatabaseSchema schema;
    schema.findOrCreateTable("T");
    databases.environment.writeAliases("[SERVER]\ndriver=QPSQL\ndatabase=x\nuser=alias_user\n[FILE]\ndriver=QSQLITE\n"
                                       "database=/nowhere.db\n");
    DBconnector server;
    server.aliasName = "SERVER";
    schema.createSynonyms(server, sqlDialectPostgres);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the file begins with this text.
    EXPECT_EQ(script("SERVER_synonym.sql").rfind("CREATE OR REPLACE PUBLIC SYNONYM T FOR alias_user.T\n/\n", 0), 0u);
    // A user name set on the connector wins over the one in the alias. The second call writes the
    // same file again and must replace its content.
    server.userName = "dialog_user";
    schema.createSynonyms(server, sqlDialectPostgres);
    EXPECT_EQ(script("SERVER_synonym.sql").rfind("CREATE OR REPLACE PUBLIC SYNONYM T FOR dialog_user.T\n/\n", 0), 0u);
    // Neither the connector nor the alias names a user here, which leaves the name of the account
    // the process runs under.
    DBconnector file;
    file.aliasName = "FILE";
    EXPECT_EQ(std::string(file.loginUserName().getText()), processLoginName());
}

TEST_F(SqlScripts, ALinkPlantedAtTheScriptsNameIsNotFollowed)
{
    const std::string victim = databases.environment.folder / "victim";
    writeBytes(victim, "keep");
    ::mkdir(databases.environment.scriptFolder().c_str(), 0700);
    // An ASSERT, because without the link the checks below would pass without having tested
    // anything. The folder is made beforehand since no script has been written yet that would have
    // created it.
    ASSERT_EQ(::symlink(victim.c_str(), (databases.environment.scriptFolder() + "/LINKED_drop.sql").c_str()), 0);
    DatabaseSchema schema;
    schema.findOrCreateTable("T");
    DBconnector connector = databases.add("LINKED", Engine::sqlite);
    schema.dropSchema(connector, sqlDialectSqlite);
    // Both checks are needed: the link's target keeps its text, and the script's name now leads to
    // the new statements, so the link was replaced and not merely left alone.
    EXPECT_EQ(readBytes(victim), "keep");
    EXPECT_EQ(script("LINKED_drop.sql"), "DROP TABLE T\n/\n");
}

TEST_F(SqlScripts, AnUnknownTypeOrABadNameWritesAndRunsNothing)
{
    DBconnector connector = databases.add("NOTHING", Engine::sqlite);
    for (int round = 0; round < 2; ++round) {
        // A new schema for each round, or the unknown type of round 0 would still be there in
        // round 1 and hide the bad name.
        DatabaseSchema schema;
        parentAndChild(schema);
        if (round == 0)
            append(schema.findOrCreateTable("M_ALONE").fields, {field(2, "ODD", 9)});
        else
            schema.findOrCreateTable("M_ALONE").fields.elementAt(0).name = "X Y";
        const std::string expected = round == 0 ? "UnknownFieldTypeError: unkown type" : "BadIdentifierError: Bad identifier: X Y";
        EXPECT_EQ(outcome([&] { schema.createSchema(connector, sqlDialectSqlite); }), expected);
        EXPECT_FALSE(scriptExists("NOTHING.sql"));
        // The whole script is generated before a connection is opened, so an error in the
        // description is found while the database is still untouched.
        EXPECT_FALSE(schema.connection.isValid()); // never connected
    }
    // Looks into the database over a connection of its own, as the schemas above never made one.
    Connection live(connector.connect(false));
    DatabaseSchema found;
    found.readDatabase(live.db);
    EXPECT_EQ(found.tables.size(), 0u);
}

class CreateSchemaRun : public ::testing::TestWithParam<Engine> {
protected:
    // Skipping in SetUp keeps the test body from running. The member databases is constructed
    // before that, for a skipped test as well.
    void SetUp() override
    {
        if (GetParam() == Engine::postgres)
            SKIP_WITHOUT_POSTGRES();
    }
    TestDatabases databases;
};

TEST_P(CreateSchemaRun, AFailingStatementRollsTheWholeScriptBack)
{
    DatabaseSchema schema;
    parentAndChild(schema);
    append(schema.findOrCreateTable("CONFIG").fields, {field(1, "ENTRY_NAME", fieldTypeString, 0, 64),
                                                       field(2, "INT_VALUE", fieldTypeInt32)});
    append(schema.findOrCreateTable("M_ALONE").fields, {field(2, "Y", fieldTypeInt32)});
    // Two indexes of one name pass the checks on the description, so it is the database that
    // refuses the second one. By then several tables and the first index have been created, which
    // gives the rollback something to undo.
    append(schema.findOrCreateTable("M_ALONE").indexes, {indexDesc("TWICE", plainKey, {1}), indexDesc("TWICE", uniqueKey, {2})});
    schema.dbVersion = 8;
    DBconnector connector = databases.add("FAILING", GetParam());
    const std::string failure = outcome([&] { schema.createSchema(connector, TestDatabases::dialectOf(GetParam())); });
    const std::string start = "CreateFailedError: Create failed: ";
    EXPECT_EQ(failure.rfind(start, 0), 0u) << failure;
    const std::string statement = "\nCREATE UNIQUE INDEX TWICE ON M_ALONE (Y)";
    // Keeps the subtractions below from wrapping round: with a shorter text they would give a huge
    // position and substr would throw. The strict comparison also demands a message of at least
    // one character between the two parts.
    ASSERT_GT(failure.size(), start.size() + statement.size());
    EXPECT_EQ(failure.substr(failure.size() - statement.size()), statement);
    const std::string message = failure.substr(start.size(), failure.size() - statement.size() - start.size());
    // PostgreSQL reports the name in lower case, as it folds unquoted names, so the search ignores
    // case.
    EXPECT_NE(lowerCase(message).find("twice"), std::string::npos) << "the database's message: " << message;
    EXPECT_FALSE(onDisk(databases.environment.scriptFolder() + "/FAILING.sql")); // gone after a failed run too

    // A separate connection sees what was committed, not what the failed run may have left pending
    // on its own.
    Connection live(connector.connect(false));
    DatabaseSchema found;
    found.readDatabase(live.db);
    EXPECT_EQ(describe(found), ""); // no table, so no CONFIG row either
}

TEST_P(CreateSchemaRun, ATwoTableCycleIsCreated)
{
    DatabaseSchema schema;
    cycle(schema);
    DBconnector connector = databases.add("CYCLE", GetParam());
    // The two engines get there differently, SQLite with both keys inline and PostgreSQL with an
    // added ALTER TABLE, yet the checks below are the same for both.
    schema.createSchema(connector, TestDatabases::dialectOf(GetParam()));
    ASSERT_TRUE(schema.connection.isOpen()); // the schema owns the connection it made
    DatabaseSchema live;
    live.readDatabase(schema.connection);
    // An empty text means that check found no difference, although PostgreSQL gives the names back
    // in lower case.
    EXPECT_EQ(std::string(DatabaseSchema::check(live, schema).getText()), "");
    for (const char* name : {"A", "B"}) {
        const TableSchema& table = *live.findTable(name);
        // The names are joined without a separator, so a key that was created twice would show up
        // as "bb" and fail, just as a missing one would leave the text empty.
        std::string dependsOn;
        for (uint32_t r = 0; r < table.references.size(); ++r)
            if (table.references[r].type == referenceDependent)
                dependsOn += table.references[r].referencedTable.getText();
        EXPECT_EQ(lowerCase(dependsOn), std::string(name) == "A" ? "b" : "a");
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CreateSchemaRun, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
