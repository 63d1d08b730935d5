// The schema description file: read, written and read again; its words and numbers;
// the cases the reader refuses; and the repository's own description LEDRA.XML.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qor/vcl/database_schema.h"
#include "qor/vcl/errors.h"
#include "qor/xml/parser.h"
#include "tests/support/ledra_schema.h"
#include "vcl_support.h"

namespace {

using namespace qor_test;
using namespace qor::vcl;

// Reads the text as a description file into the schema, with the security file's text
// beside it under the name that the schema names; the outcome of readFile.
std::string readText(DatabaseSchema& schema, const std::string& text, const DatabaseSchema* security = nullptr)
{
    // The folder is made anew for each call, so no security file of an earlier read can be found
    // by a later one.
    TempFolder folder;
    const std::string path = folder / "schema.xml";
    writeBytes(path, text);
    // Without a security schema, or with one that names no file, nothing is put beside the
    // description, which lets a test ask for a file that is not there.
    if (security && !security->securityFile.isEmpty()) {
        std::string statements;
        // A line with only a slash ends a statement. The slash is added directly after the text,
        // so each statement has to end with a line break of its own.
        for (const SecurityStatement& statement : security->security)
            statements += bytes(statement.sql) + "/\n";
        writeBytes(folder / bytes(security->securityFile), statements);
    }
    // An error becomes text here instead of leaving the function, so a test can go on to look at
    // what the schema holds after a failure.
    return outcome([&] { schema.readFile(path.c_str()); });
}

// The file's text as the writer makes it.
std::string written(const DatabaseSchema& schema) { return bytes(schema.toXml()->generateWithHeader("", "")); }

// The schema's records and its version, one line each.
std::string records(const DatabaseSchema& schema)
{
    // The version is put in front because the description of the records does not show it.
    return "dbVersion=" + std::to_string(schema.dbVersion) + "\n" + describe(schema);
}

// Written and read back into a new schema: its records.
std::string readBack(const DatabaseSchema& schema)
{
    // A new schema starts with no tables, so whatever it holds afterwards came through the written
    // text.
    DatabaseSchema copy;
    // The source is also passed as the security, because a schema that names a security file can
    // be read only with that file beside it.
    EXPECT_EQ(readText(copy, written(schema), &schema), "ok");
    EXPECT_EQ(bytes(copy.securityFile), bytes(schema.securityFile));
    EXPECT_EQ(copy.security.size(), schema.security.size());
    // The loop stops at the shorter list, so a differing count fails above without an access past
    // the end here.
    for (std::size_t i = 0; i < copy.security.size() && i < schema.security.size(); ++i)
        EXPECT_EQ(bytes(copy.security[i].sql), bytes(schema.security[i].sql));
    return records(copy);
}

// ---- Read, written, read again ----------------------------------------------------------

const std::string longFieldName(40, 'F');  // beyond the engine's 31 characters
// Neither long name may be cut on reading or writing, as the fixture's records repeat both in
// full.
const std::string longIndexName(300, 'X'); // beyond its 260

// Every member set to something other than its default somewhere; the kinds mixed and
// the tables out of order; names with markup characters, UTF-8 and beyond the engine's
// lengths.
const std::string fixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a fixture -->
<DATABASE dbVersion="12">
  <TABLE name="orders">
    <VALIDITY fldNum="2" required="false"/>
    <FIELD fldNum="1" name="ID" type="6" subType="0" unit1="0" unit2="0"/>
    <REFERENCES name="ORDERS_CUSTOMER_FK" type="DEPENDENT" refTable="Customer">
      <FIELD thisFldNum="2" otherFldNum="1"/>
    </REFERENCES>
    <FIELD fldNum="2" name="CUSTOMER_ID" type="5" subType="0" unit1="0" unit2="0"/>
    <FIELD fldNum="3" name="AMOUNT" type="7" subType="0" unit1="8" unit2="2"/>
    <INDEX name="ORDERS_BY_CUSTOMER" primary="SECONDARY" unique="NON-UNIQUE" descending="DESC" maintained="false">
      <FIELD fldNum="2"/>
      <FIELD fldNum="3"/>
    </INDEX>
    <INDEX name="" primary="PRIMARY" unique="UNIQUE" descending="ASC" maintained="true">
      <FIELD fldNum="1"/>
    </INDEX>
    <VALIDITY fldNum="1" required="true"/>
  </TABLE>
  <TABLE name="Customer">
    <FIELD fldNum="1" name="ID" type="6" subType="0" unit1="0" unit2="0"/>
    <FIELD fldNum="2" name="NOTE &amp; &quot;remarks&quot; &lt;x&gt;" type="3" subType="1" unit1="0" unit2="0"/>
    <FIELD fldNum="3" name="Größe" type="3" subType="0" unit1="240" unit2="0"/>
    <FIELD fldNum="4" name="SINCE" type="11" subType="0" unit1="0" unit2="0"/>
    <FIELD fldNum="5" name="BIG" type="18" subType="0" unit1="0" unit2="0"/>
    <FIELD fldNum="6" name=")" + longFieldName + R"(" type="1" subType="0" unit1="65535" unit2="0"/>
    <INDEX name=")" + longIndexName + R"(" primary="SECONDARY" unique="UNIQUE" descending="ASC" maintained="true">
      <FIELD fldNum="6"/>
      <FIELD fldNum="1"/>
    </INDEX>
    <REFERENCES name="CUSTOMER_ORDERS" type="MASTER" refTable="orders">
      <FIELD thisFldNum="1" otherFldNum="2"/>
      <FIELD thisFldNum="5" otherFldNum="3"/>
    </REFERENCES>
  </TABLE>
  <TABLE name="A_FIRST">
    <FIELD fldNum="1" name="X" type="1" subType="0" unit1="1" unit2="0"/>
  </TABLE>
</DATABASE>
)";

// The tables come out sorted though the file starts with orders, while validity checks keep their
// file order, 2 before 1. Words become numbers: DEPENDENT is 1 and MASTER 0, DESC is 1 and ASC 0.
// The two larger tables refer to each other, so a reference can be checked only once all tables
// are read.
const std::string fixtureRecords = "dbVersion=12\n"
                                   "TABLE A_FIRST type=\n"
                                   "  FIELD 1 X type=1 sub=0 unit1=1 unit2=0\n"
                                   "TABLE Customer type=\n"
                                   "  FIELD 1 ID type=6 sub=0 unit1=0 unit2=0\n"
                                   "  FIELD 2 NOTE & \"remarks\" <x> type=3 sub=1 unit1=0 unit2=0\n"
                                   "  FIELD 3 Größe type=3 sub=0 unit1=240 unit2=0\n"
                                   "  FIELD 4 SINCE type=11 sub=0 unit1=0 unit2=0\n"
                                   "  FIELD 5 BIG type=18 sub=0 unit1=0 unit2=0\n"
                                   "  FIELD 6 " + longFieldName + " type=1 sub=0 unit1=65535 unit2=0\n"
                                   "  INDEX '" + longIndexName + "' primary=0 unique=1 desc=0 maintained=1 keys=6,1\n"
                                   "  REFERENCES 'CUSTOMER_ORDERS' type=0 table=orders this=1,5 other=2,3\n"
                                   "TABLE orders type=\n"
                                   "  FIELD 1 ID type=6 sub=0 unit1=0 unit2=0\n"
                                   "  FIELD 2 CUSTOMER_ID type=5 sub=0 unit1=0 unit2=0\n"
                                   "  FIELD 3 AMOUNT type=7 sub=0 unit1=8 unit2=2\n"
                                   "  INDEX 'ORDERS_BY_CUSTOMER' primary=0 unique=0 desc=1 maintained=0 keys=2,3\n"
                                   "  INDEX '' primary=1 unique=1 desc=0 maintained=1 keys=1\n"
                                   "  VALIDITY 2 required=0\n"
                                   "  VALIDITY 1 required=1\n"
                                   "  REFERENCES 'ORDERS_CUSTOMER_FK' type=1 table=Customer this=2 other=1\n";

TEST(SchemaFile, AFixtureReadsAsItsRecordsAndReadsBackTheSame)
{
    DatabaseSchema schema;
    ASSERT_EQ(readText(schema, fixture), "ok");
    // The first comparison pins the reader alone. Without it, a mistake made alike in reading and
    // writing would cancel out in the second one.
    EXPECT_EQ(records(schema), fixtureRecords);
    EXPECT_EQ(readBack(schema), fixtureRecords);
}

TEST(SchemaFile, LedraXmlReadsBackTheSame)
{
    DatabaseSchema schema;
    readLedraSchema(schema);
    // The count guards the next line, as an empty schema would read back the same too.
    EXPECT_EQ(schema.tables.size(), 18u);
    EXPECT_EQ(readBack(schema), records(schema));
}

TEST(SchemaFile, TablesAreWrittenAscendingWithoutCase)
{
    DatabaseSchema schema;
    ASSERT_EQ(readText(schema, fixture), "ok");
    const std::string text = written(schema);
    const size_t first = text.find("<TABLE name=\"A_FIRST\"");
    const size_t second = text.find("<TABLE name=\"Customer\"");
    const size_t third = text.find("<TABLE name=\"orders\"");
    // Testing the third position is enough: npos is the largest value, so with both comparisons
    // below true the first two were found as well.
    ASSERT_NE(third, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

// Every word of the format, the attributes in their order, a live table's type left
// out and its referenced table by base name.
TEST(SchemaFile, TheWriterPutsEveryRecordInItsWords)
{
    DatabaseSchema schema;
    TableSchema& table = schema.findOrCreateTable("ITEM_TREE");
    // A table read from a live database has such a type. It must not show in the text below.
    table.tableType = "QSQLITE";
    // The list covers both key kinds, both values of required and both reference types. The
    // reference to /x/ITEM_TREE.DB must come out as ITEM_TREE, without folder or ending, and the
    // one without field pairs as an element without children.
    fillTable(table, {field(1, "ID", fieldTypeInt32), field(2, "NAME", fieldTypeString, 0, 255)},
              {indexDesc("", primaryKey, {1}), indexDesc("BY_NAME", descendingKey, {2, 1}, false)},
              {required(1), ValidityDesc{2, false}},
              {reference("UP", referenceDependent, "/x/ITEM_TREE.DB", {{1, 1}}),
               reference("DOWN", referenceMaster, "I_FILES", {})});
    // The whole text is compared, so the order of attributes, the line breaks and the missing
    // dbVersion are all pinned. The version is still at its default of -1 here.
    EXPECT_EQ(written(schema), R"(<?xml version="1.0" encoding="iso-8859-1" ?>
<DATABASE>
<TABLE name="ITEM_TREE">
<FIELD fldNum="1" name="ID" type="6" subType="0" unit1="0" unit2="0" />
<FIELD fldNum="2" name="NAME" type="1" subType="0" unit1="255" unit2="0" />
<INDEX name="" primary="PRIMARY" unique="UNIQUE" descending="ASC" maintained="true">
<FIELD fldNum="1" />
</INDEX>
<INDEX name="BY_NAME" primary="SECONDARY" unique="NON-UNIQUE" descending="DESC" maintained="false">
<FIELD fldNum="2" />
<FIELD fldNum="1" />
</INDEX>
<VALIDITY fldNum="1" required="true" />
<VALIDITY fldNum="2" required="false" />
<REFERENCES name="UP" type="DEPENDENT" refTable="ITEM_TREE">
<FIELD thisFldNum="1" otherFldNum="1" />
</REFERENCES>
<REFERENCES name="DOWN" type="MASTER" refTable="I_FILES" />
</TABLE>
</DATABASE>)");

    // Version 0 is written, -1 is not.
    schema.dbVersion = 0;
    // Zero is a real version, so it must not be taken for "none". Only -1 leaves the attribute
    // out.
    EXPECT_NE(written(schema).find("<DATABASE dbVersion=\"0\">"), std::string::npos);
    // The first 12 characters are exactly the version's line with its line break.
    EXPECT_EQ(readBack(schema).substr(0, 12), "dbVersion=0\n");
}

// ---- Reading ----------------------------------------------------------------------------

TEST(SchemaFile, ReadingCases)
{
    // The table is left open on purpose: each case adds its own children and then the closing tag.
    // Its one field has number 1, so any other number in a case names no field.
    const char* table = R"(<TABLE name="T"><FIELD fldNum="1" name="A" type="6" subType="0" unit1="0" unit2="0"/>)";
    const std::string fieldA = "  FIELD 1 A type=6 sub=0 unit1=0 unit2=0\n";
    // One more than the 16 entries that a key or a reference can hold. All of them name field 1,
    // which exists, so it is their count alone that is refused.
    std::string seventeenKeys, seventeenPairs;
    for (int i = 0; i < 17; ++i) {
        seventeenKeys += R"(<FIELD fldNum="1"/>)";
        seventeenPairs += R"(<FIELD thisFldNum="1" otherFldNum="1"/>)";
    }
    // Each case is a description text, the outcome of reading it and what the schema holds
    // afterwards.
    struct Case {
        const char* name;
        std::string text;
        // A numeric error ends with the text that would not read, and has nothing after its
        // message when the attribute is missing or empty.
        std::string outcome;
        // This is checked after failures as well. An index or reference whose own FIELD children
        // fail is not added, but one that names an unknown field is, because field numbers are
        // checked only after the records are in place. A failed FIELD leaves those before it and
        // stops the tables after it, as table V shows.
        std::string records;
    } cases[] = {
        {"a root other than DATABASE", R"(<SCHEMA dbVersion="8"><TABLE name="T"/></SCHEMA>)", "ok", "dbVersion=-1\n"},
        {"DATABASE below the root", R"(<ROOT><DATABASE dbVersion="8"><TABLE name="T"/></DATABASE></ROOT>)", "ok",
         "dbVersion=-1\n"},
        {"a database element in lower case", R"(<database dbVersion="8"><TABLE name="T"/></database>)", "ok",
         "dbVersion=-1\n"},
        {"no markup at all", "DATABASE", "ok", "dbVersion=-1\n"},
        {"broken XML: what the parser read is used", R"(<DATABASE dbVersion="3"><TABLE name="T"><FIELD fldNum="1")",
         "BadNumericFormatError: Bad Numeric Format", "dbVersion=3\nTABLE T type=\n"},
        {"an empty dbVersion", R"(<DATABASE dbVersion=""><TABLE name="T"/></DATABASE>)", "ok",
         "dbVersion=-1\nTABLE T type=\n"},
        {"no dbVersion", R"(<DATABASE><TABLE name="T"/></DATABASE>)", "ok", "dbVersion=-1\nTABLE T type=\n"},
        {"dbVersion with a plus", R"(<DATABASE dbVersion="+8"/>)", "ok", "dbVersion=8\n"},
        {"dbVersion beyond 16 bits", R"(<DATABASE dbVersion="70000"/>)", "ok", "dbVersion=70000\n"},
        {"dbVersion -1", R"(<DATABASE dbVersion="-1"/>)", "BadNumericFormatError: Bad Numeric Format: -1",
         "dbVersion=-1\n"},
        {"dbVersion beyond an int", R"(<DATABASE dbVersion="2147483648"/>)",
         "IntegerOverflowError: Integer Overflow: 2147483648", "dbVersion=-1\n"},
        {"a table without a name", R"(<DATABASE><TABLE/></DATABASE>)", "ok", "dbVersion=-1\nTABLE  type=\n"},
        {"words in another case set nothing",
         std::string(R"(<DATABASE>)") + table +
             R"(<INDEX name="I" primary="primary" unique="unique" descending="desc" maintained="TRUE"><FIELD fldNum="1"/></INDEX>)"
             R"(<VALIDITY fldNum="1" required="True"/><REFERENCES name="R" type="master" refTable="T"/></TABLE></DATABASE>)",
         "ok",
         "dbVersion=-1\nTABLE T type=\n" + fieldA +
             "  INDEX 'I' primary=0 unique=0 desc=0 maintained=0 keys=1\n  VALIDITY 1 required=0\n"
             "  REFERENCES 'R' type=1 table=T this= other=\n"},
        {"an index without FIELD children",
         std::string(R"(<DATABASE>)") + table + R"(<INDEX name="I" primary="PRIMARY" unique="UNIQUE"/></TABLE></DATABASE>)",
         "ok", "dbVersion=-1\nTABLE T type=\n" + fieldA + "  INDEX 'I' primary=1 unique=1 desc=0 maintained=0 keys=\n"},
        {"element names in another case are not the format's",
         std::string(R"(<DATABASE>)") + table +
             R"(<field fldNum="2" name="B" type="6" subType="0" unit1="0" unit2="0"/><Index name="I"/></TABLE>)"
             R"(<table name="U"/></DATABASE>)",
         "ok", "dbVersion=-1\nTABLE T type=\n" + fieldA},
        {"a text or an instruction named like an element is none",
         R"(<DATABASE><TABLE name="T">FIELD<?FIELD fldNum="2"?><!--FIELD-->)"
         R"(<FIELD fldNum="1" name="A" type="6" subType="0" unit1="0" unit2="0"/></TABLE></DATABASE>)",
         "ok", "dbVersion=-1\nTABLE T type=\n" + fieldA},
        {"an attribute name in another case is missing",
         R"(<DATABASE><TABLE name="T"><FIELD fldNum="1" Name="A" type="6" subType="0" unit1="0" unit2="0"/>)"
         R"(<FIELD FLDNUM="2" name="B" type="6" subType="0" unit1="0" unit2="0"/></TABLE></DATABASE>)",
         "BadNumericFormatError: Bad Numeric Format", "dbVersion=-1\nTABLE T type=\n  FIELD 1  type=6 sub=0 unit1=0 unit2=0\n"},
        {"a key field without fldNum",
         std::string(R"(<DATABASE>)") + table + R"(<INDEX name="I"><FIELD fldnum="1"/></INDEX></TABLE></DATABASE>)",
         "BadNumericFormatError: Bad Numeric Format", "dbVersion=-1\nTABLE T type=\n" + fieldA},
        {"a validity check with an empty fldNum",
         std::string(R"(<DATABASE>)") + table + R"(<VALIDITY fldNum="" required="true"/></TABLE></DATABASE>)",
         "BadNumericFormatError: Bad Numeric Format", "dbVersion=-1\nTABLE T type=\n" + fieldA},
        {"a field pair without otherFldNum",
         std::string(R"(<DATABASE>)") + table +
             R"(<REFERENCES name="R" refTable="T"><FIELD thisFldNum="1"/></REFERENCES></TABLE></DATABASE>)",
         "BadNumericFormatError: Bad Numeric Format", "dbVersion=-1\nTABLE T type=\n" + fieldA},
        {"two tables whose names differ in case",
         std::string(R"(<DATABASE dbVersion="8">)") + table + R"(</TABLE><TABLE name="t"/></DATABASE>)",
         "BadSchemaError: Bad Schema: duplicate table t", "dbVersion=8\nTABLE T type=\n" + fieldA},
        {"seventeen key fields",
         std::string(R"(<DATABASE>)") + table + R"(<INDEX name="I">)" + seventeenKeys + "</INDEX></TABLE></DATABASE>",
         "BadSchemaError: Bad Schema: T", "dbVersion=-1\nTABLE T type=\n" + fieldA},
        {"seventeen field pairs",
         std::string(R"(<DATABASE>)") + table + R"(<REFERENCES name="R" refTable="T">)" + seventeenPairs +
             "</REFERENCES></TABLE></DATABASE>",
         "BadSchemaError: Bad Schema: T", "dbVersion=-1\nTABLE T type=\n" + fieldA},
        {"a field's own number naming no field",
         R"(<DATABASE><TABLE name="T"><FIELD fldNum="2" name="A" type="6" subType="0" unit1="0" unit2="0"/></TABLE></DATABASE>)",
         "BadSchemaError: Bad Schema: T", "dbVersion=-1\nTABLE T type=\n  FIELD 2 A type=6 sub=0 unit1=0 unit2=0\n"},
        {"a key field naming no field",
         std::string(R"(<DATABASE>)") + table + R"(<INDEX name="I"><FIELD fldNum="2"/></INDEX></TABLE></DATABASE>)",
         "BadSchemaError: Bad Schema: T",
         "dbVersion=-1\nTABLE T type=\n" + fieldA + "  INDEX 'I' primary=0 unique=0 desc=0 maintained=0 keys=2\n"},
        {"a validity check naming no field",
         std::string(R"(<DATABASE>)") + table + R"(<VALIDITY fldNum="0" required="true"/></TABLE></DATABASE>)",
         "BadSchemaError: Bad Schema: T", "dbVersion=-1\nTABLE T type=\n" + fieldA + "  VALIDITY 0 required=1\n"},
        {"a reference naming no field of the table it refers to",
         std::string(R"(<DATABASE>)") + table +
             R"(</TABLE><TABLE name="U"><FIELD fldNum="1" name="A" type="6" subType="0" unit1="0" unit2="0"/>)"
             R"(<REFERENCES name="R" refTable="T"><FIELD thisFldNum="1" otherFldNum="2"/></REFERENCES></TABLE></DATABASE>)",
         "BadSchemaError: Bad Schema: U",
         "dbVersion=-1\nTABLE T type=\n" + fieldA + "TABLE U type=\n" + fieldA +
             "  REFERENCES 'R' type=1 table=T this=1 other=2\n"},
        {"the records before a failure stay",
         std::string(R"(<DATABASE dbVersion="2">)") + table +
             R"(</TABLE><TABLE name="U"><FIELD fldNum="1" name="A" type="6" subType="0" unit1="0" unit2="0"/>)"
             R"(<FIELD fldNum="2" name="B" type="x" subType="0" unit1="0" unit2="0"/></TABLE><TABLE name="V"/></DATABASE>)",
         "BadNumericFormatError: Bad Numeric Format: x", "dbVersion=2\nTABLE T type=\n" + fieldA + "TABLE U type=\n" + fieldA},
    };
    // Every case reads into a new schema, so nothing of an earlier case can show in its records.
    for (const Case& c : cases) {
        DatabaseSchema schema;
        EXPECT_EQ(readText(schema, c.text), c.outcome) << c.name;
        EXPECT_EQ(records(schema), c.records) << c.name;
    }
}

// The numbers of a FIELD element, read as the seventh of a table; the six before it
// stay when it fails.
TEST(SchemaFile, NumberCases)
{
    // One attribute of a FIELD element with the text under test. The others get values that read
    // without error.
    struct Case {
        const char* attribute;
        const char* text; // null: the attribute is missing
        // A text with a wrong character is a format error even when its digits are too large, as
        // 70000x shows. Digits alone beyond 65535 are an overflow, however many there are.
        const char* outcome;
        // Compared only when the outcome is ok, so the failing rows leave it at 0.
        int value;
    } cases[] = {
        {"fldNum", "+7", "ok", 7},
        {"fldNum", "-1", "BadNumericFormatError: Bad Numeric Format: -1", 0},
        {"unit1", "70000", "IntegerOverflowError: Integer Overflow: 70000", 0},
        {"unit1", "65535", "ok", 65535},
        {"unit1", "65536", "IntegerOverflowError: Integer Overflow: 65536", 0},
        {"unit1", "99999999999999999999999", "IntegerOverflowError: Integer Overflow: 99999999999999999999999", 0},
        {"unit2", "007", "ok", 7},
        {"type", nullptr, "BadNumericFormatError: Bad Numeric Format", 0},
        {"type", "", "BadNumericFormatError: Bad Numeric Format", 0},
        {"subType", "0x10", "BadNumericFormatError: Bad Numeric Format: 0x10", 0},
        {"subType", "1.5", "BadNumericFormatError: Bad Numeric Format: 1.5", 0},
        {"subType", "++1", "BadNumericFormatError: Bad Numeric Format: ++1", 0},
        {"unit2", "70000x", "BadNumericFormatError: Bad Numeric Format: 70000x", 0},
    };
    const char* attributes[] = {"fldNum", "type", "subType", "unit1", "unit2"};
    // Pointers to members let one loop look at whichever field the case names, without a branch
    // for each attribute.
    const std::map<std::string, uint16_t FieldDesc::*> members = {{"fldNum", &FieldDesc::fieldNumber},
                                                                  {"type", &FieldDesc::type},
                                                                  {"subType", &FieldDesc::subType},
                                                                  {"unit1", &FieldDesc::unit1},
                                                                  {"unit2", &FieldDesc::unit2}};
    for (const Case& c : cases) {
        std::string text = R"(<DATABASE><TABLE name="T">)";
        // Six good fields come first, so that the tested one is number 7 and a failure can be seen
        // to leave the others alone.
        for (int i = 1; i <= 6; ++i)
            text += R"(<FIELD fldNum=")" + std::to_string(i) + R"(" name="F" type="6" subType="0" unit1="0" unit2="0"/>)";
        // The tag stays open here, and the loop adds the numbers one by one.
        text += R"(<FIELD name="G")";
        for (const char* attribute : attributes) {
            const bool tested = std::string(attribute) == c.attribute;
            // A null text leaves the whole attribute out, which is not the same input as an empty
            // value.
            if (tested && !c.text)
                continue;
            // The fldNum of the tested field is 7 unless it is itself under test, because a number
            // that fits none of the table's seven fields would be refused for that reason instead.
            // The other attributes get 0.
            text += std::string(" ") + attribute + "=\"" + (tested ? c.text : attribute == std::string("fldNum") ? "7" : "0") + "\"";
        }
        text += "/></TABLE></DATABASE>";

        DatabaseSchema schema;
        const std::string label = std::string(c.attribute) + "=" + (c.text ? c.text : "(missing)");
        EXPECT_EQ(readText(schema, text), c.outcome) << label;
        const TableSchema* t = schema.findTable("T");
        // The table must be there even after a failure, and the pointer is followed below.
        ASSERT_NE(t, nullptr) << label;
        const bool read = std::string(c.outcome) == "ok";
        // A field whose number fails is not added half filled: the table has seven fields after
        // success and six otherwise. Stopping here also keeps the access to element 6 within the
        // list.
        ASSERT_EQ(t->fields.size(), read ? 7u : 6u) << label;
        if (read) {
            EXPECT_EQ(t->fields[6].*members.at(c.attribute), c.value) << label;
        }
    }
}

TEST(SchemaFile, AFileThatCannotBeReadIsNamed)
{
    TempFolder folder;
    DatabaseSchema schema;
    // The name is only put together and no file is made, so opening it must fail.
    const std::string missing = folder / "NONE.XML";
    EXPECT_EQ(outcome([&] { schema.readFile(missing.c_str()); }),
              naming("OpenReadError: File Open For Read Failed: <file>: Caused by: No such file or directory", missing));
    // A folder exists and so passes a mere test of existence, but it has no text to read. The
    // system's reason must show in the message in the same form as for a missing file.
    EXPECT_EQ(outcome([&] { schema.readFile(folder.root.c_str()); }),
              naming("OpenReadError: File Open For Read Failed: <file>: Caused by: Is a directory", folder.root));
    // Neither failure got as far as the contents, so the version keeps its default.
    EXPECT_EQ(schema.dbVersion, -1);
}

// A file without a DATABASE element changes nothing; one with it replaces the tables.
TEST(SchemaFile, WithoutADatabaseElementTheSchemaStaysAsItWas)
{
    // One schema goes through all three reads on purpose, as the test is about what an earlier
    // read leaves behind.
    DatabaseSchema schema;
    ASSERT_EQ(readText(schema, fixture), "ok");
    ASSERT_EQ(readText(schema, "<SCHEMA/>"), "ok");
    EXPECT_EQ(records(schema), fixtureRecords);
    ASSERT_EQ(readText(schema, R"(<DATABASE><TABLE name="orders"/></DATABASE>)"), "ok");
    // The version falls back from 12 to -1 as well, since the new element has no dbVersion.
    // Replacing covers the version and not just the tables.
    EXPECT_EQ(records(schema), "dbVersion=-1\nTABLE orders type=\n");
}

// ---- The security file ---------------------------------------------------------------------

// What the reader makes of each statement of a security file: its kind, name and table.
TEST(SecurityFile, EachStatementIsKnownByItsFirstWords)
{
    // A slash alone on its line ends a statement, also with a carriage return after it. The line
    // "/ not the end" belongs to the function's body because more text follows the slash. The two
    // slashes with an empty line between them enclose a blank statement, and the last policy has
    // no closing slash.
    const std::string text = "-- a comment before the first statement\n"
                             "CREATE FUNCTION Rights(item integer) RETURNS integer\n"
                             "LANGUAGE sql AS $$ SELECT 1\n"
                             "/ not the end\n"
                             "$$\n"
                             "/\n"
                             "\n"
                             "/\n"
                             "create view own_entries as select 1\n/\r\n"
                             "CREATE TRIGGER on_update BEFORE UPDATE ON Items FOR EACH ROW EXECUTE FUNCTION f()\n/\n"
                             "CREATE POLICY items_select ON items FOR SELECT USING (true)\n/\n"
                             "ALTER TABLE Items ENABLE ROW LEVEL SECURITY\n/\n"
                             "ALTER TABLE items DISABLE ROW LEVEL SECURITY\n/\n"
                             "GRANT SELECT ON own_entries TO PUBLIC\n/\n"
                             "CREATE POLICY unfinished ON items\n";
    using Kind = SecurityStatement::Kind;
    const std::vector<SecurityStatement> statements = readSecurityStatements(text);
    struct Expected {
        Kind kind;
        const char* name;
        const char* table;
    };
    // Names come out in lower case, Rights as rights and Items as items, the way PostgreSQL folds
    // unquoted names. Only ENABLE counts as row security. DISABLE and GRANT are of the kind other
    // and have neither name nor table.
    const std::vector<Expected> expected = {
        {Kind::function, "rights", ""},         {Kind::view, "own_entries", ""},
        {Kind::trigger, "on_update", "items"},  {Kind::policy, "items_select", "items"},
        {Kind::rowSecurity, "", "items"},       {Kind::other, "", ""},
        {Kind::other, "", ""},
    };
    // The count is settled first, because the loop goes by the expected list and would otherwise
    // read past a shorter one.
    ASSERT_EQ(statements.size(), expected.size()) << "blank statements and an unfinished one are left out";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(statements[i].kind, expected[i].kind) << i;
        EXPECT_EQ(bytes(statements[i].name), expected[i].name) << i;
        EXPECT_EQ(bytes(statements[i].table), expected[i].table) << i;
    }
    // The statement itself keeps its spelling, with a capital R in Rights, and its last line
    // break. Only the kind, name and table are derived in lower case.
    EXPECT_EQ(bytes(statements[0].sql),
              "CREATE FUNCTION Rights(item integer) RETURNS integer\nLANGUAGE sql AS $$ SELECT 1\n/ not the end\n$$\n")
        << "the comment left out, the body whole";
}

TEST(SecurityFile, IsReadBesideTheDescriptionAndMustBeThere)
{
    DatabaseSchema schema;
    // Only the first 44 characters are compared, up to the start of the path, because the
    // temporary folder's name differs from run to run. No security schema is passed, so
    // missing.sql is never written.
    EXPECT_EQ(readText(schema, R"(<DATABASE postgresSecurity="missing.sql"><TABLE name="orders"/></DATABASE>)").substr(0, 44),
              "OpenReadError: File Open For Read Failed: /t")
        << "a database made without its security would not say so";
    // This schema only carries the file's name and statements to readText, which writes them out.
    // Its tables are not used.
    DatabaseSchema source;
    source.securityFile = "rules.sql";
    source.security = readSecurityStatements("CREATE POLICY p ON orders USING (true)\n/\n");
    // The same schema is read again after the failed attempt, which must not stand in the way of a
    // good one.
    ASSERT_EQ(readText(schema, R"(<DATABASE postgresSecurity="rules.sql"><TABLE name="orders"/></DATABASE>)", &source),
              "ok");
    // The entry is accessed by position below, so the count has to hold first.
    ASSERT_EQ(schema.security.size(), 1u);
    EXPECT_EQ(schema.security[0].kind, SecurityStatement::Kind::policy);
    EXPECT_EQ(bytes(schema.securityFile), "rules.sql");
    // The name is kept and written back, so that a description written anew still points to its
    // security file.
    EXPECT_NE(written(schema).find(R"(postgresSecurity="rules.sql")"), std::string::npos);
}

// ---- The repository's description --------------------------------------------------------

// The file holds nothing that the writer would write otherwise: no word, attribute or
// element outside the format, in the writer's order, the tables in map order.
TEST(LedraXml, IsWrittenAsTheWriterWritesIt)
{
    qor::xml::Parser parser(ledraSchemaPath().c_str());
    const std::unique_ptr<qor::xml::Document> document = parser.readFile(false);
    // The parser collects errors in a list, so a damaged file might still give a document. The
    // list has to be empty for the comparison to mean anything.
    EXPECT_EQ(parser.errors.size(), 0u);
    ASSERT_NE(document->getRoot(), nullptr);
    DatabaseSchema schema;
    readLedraSchema(schema);
    // Both sides go through the same generate call, starting at the root. The XML header and
    // whatever else stands outside the root element therefore do not count.
    EXPECT_EQ(bytes(document->getRoot()->generate(qor::xml::xmlOutput)), bytes(schema.toXml()->generate(qor::xml::xmlOutput)));
}

// The keys that keep two clients from corrupting each other's rows, the indexes the
// programs name, the sizes of the repository's mends, and no REFERENCES.
TEST(LedraXml, HoldsEveryKeyAndSizeOfTheRepository)
{
    DatabaseSchema schema;
    readLedraSchema(schema);
    // The version is pinned along with the keys and sizes below, so a change of the description's
    // version has to be made here too.
    EXPECT_EQ(schema.dbVersion, 8);

    // Table, then primary / unique / descending and the key fields by name.
    const std::vector<std::string> keys = {
        "CATEGORIES primary unique (ID)",
        "CATEGORIES CAT_NAME_IDX (NAME)",
        "config primary unique (entry_name)",
        "C_ATTR_DEFS primary unique (ID)",
        "C_ATTR_VALUES primary unique (ID)",
        "ITEM_TREE primary unique (ID)",
        "ITEM_TREE ITEM_PARENT_NAME_IDX unique (PARENTID,NAME)",
        "ITEM_TREE CREATEDBY (CREATEDBY)",
        "ITEM_TREE ITEM_FILE_IDX (FILE_ID)",
        "I_ACLS primary unique (ITEM_ID,USER_ID)",
        "I_EXIF_DATA primary unique (ITEM_ID,VERSION)",
        "I_FILES primary unique (ID)",
        "I_FILE_VERS primary unique (ID)",
        "I_FILE_VERS CREATEDBY (CREATEDBY)",
        "I_FILE_VERS FILE_ID (FILE_ID)",
        "I_FILE_VERS FILE_VERSION_IDX unique descending (FILE_ID,VERSION)",
        "I_FILE_VERS STORAGE_ID (STORAGE_ID)",
        "I_LOCAL_FOLDER primary unique (ID)",
        "I_MIME_TYPES primary unique (EXTENSION)",
        "I_MIME_TYPES MIMETYPE_IDX (MIMETYPE)",
        "I_STORAGE primary unique (ID)",
        "I_TASK_STATUS primary unique (ID)",
        "I_TASK_STATUS TASK_STATUS_IDX unique (TASK_STATUS)",
        "I_TASK_TYPES primary unique (ID)",
        "I_TASK_TYPES TASK_TYPE_IDX unique (TASK_TYPE)",
        "REMOTE_SERVER primary unique (ID)",
        "user_tab primary unique (ID)",
        "user_tab USERNAME_IDX unique (USERNAME)",
        "U_MEMBER primary unique (GROUP_ID,MEMBER_ID)",
        "U_MEMBER GROUP_ID (GROUP_ID)",
        "u_rights primary unique (USER_ID,GROUP_ID)",
    };
    // Filled in the order in which the schema holds its tables and indexes, which must also be the
    // order of the list above.
    std::vector<std::string> found;
    // The tables are sorted as if in upper case: config comes before C_ATTR_DEFS because O (79) is
    // less than the underscore (95). A table added to the list has to be placed by that rule.
    for (uint32_t t = 0; t < schema.tables.size(); ++t) {
        const TableSchema& table = schema.tables[t];
        EXPECT_EQ(table.references.size(), 0u) << table.name.getText();
        for (uint32_t i = 0; i < table.indexes.size(); ++i) {
            const IndexDesc& index = table.indexes[i];
            // An index without a name adds neither name nor space. The primary key of CATEGORIES
            // gives "CATEGORIES primary unique (ID)", while a named one gives "CATEGORIES
            // CAT_NAME_IDX (NAME)".
            std::string text = std::string(table.name.getText()) + " " + index.name.getText() + (index.name.isEmpty() ? "" : " ") +
                               (index.primary ? "primary " : "") + (index.unique ? "unique " : "") +
                               (index.descending ? "descending " : "") + "(";
            // Only the first keyCount entries of the key array are in use, and their order
            // matters: (ITEM_ID,USER_ID) is a different key from (USER_ID,ITEM_ID).
            for (uint16_t k = 0; k < index.keyCount; ++k) {
                // The key holds a field's number, not its name. An unknown number shows as a
                // question mark in the text, so the comparison fails with a readable line instead
                // of following a null pointer.
                const FieldDesc* key = table.fieldAt(index.keyFields[k]);
                text += std::string(k ? "," : "") + (key ? key->name.getText() : "?");
                // A primary key's columns may not be null.
                if (index.primary && key) {
                    // The check is looked up by the field's name, and it must both exist and
                    // demand a value. One with required false would not do.
                    const ValidityDesc* check = table.findValidity(key->name);
                    // The text is not finished at this point, but it already names the table and
                    // the key fields up to this one.
                    EXPECT_TRUE(check && check->required) << text;
                }
            }
            found.push_back(text + ")");
        }
    }
    // Comparing whole lists also catches an index that is too many or out of place, not only a
    // missing one.
    EXPECT_EQ(found, keys);

    // Table, field, and its type with the size.
    struct Column {
        // One column with the type and size it must have. Integer columns have size 0.
        const char* table;
        const char* field;
        uint16_t type;
        uint16_t unit1;
    } columns[] = {
        {"config", "entry_name", fieldTypeString, 64},
        {"config", "string_value", fieldTypeString, 255},
        {"I_FILE_VERS", "FILESIZE", fieldTypeInt64, 0},
        {"ITEM_TREE", "REMINDERDATE", fieldTypeInt64, 0},
        {"user_tab", "MD5_PASSWD", fieldTypeString, 255},
    };
    for (const Column& c : columns) {
        const TableSchema* table = schema.findTable(c.table);
        // This stops the test before the pointer is used. The same goes for the field below.
        ASSERT_NE(table, nullptr) << c.table;
        const FieldDesc* field = table->findField(c.field);
        ASSERT_NE(field, nullptr) << c.field;
        EXPECT_EQ(field->type, c.type) << c.field;
        EXPECT_EQ(field->unit1, c.unit1) << c.field;
    }
}

} // namespace
