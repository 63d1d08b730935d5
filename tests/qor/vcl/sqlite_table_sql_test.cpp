/*
 * Reads foreign keys out of CREATE TABLE text with declaredForeignKeys and compares them, in the
 * order they are written, with an expected string. Each case is one statement, and describe turns
 * the resulting list into text, so one comparison covers names, columns and referenced tables at
 * once. The cases mix table-level and column-level keys with quoting, comments and other
 * constraints that must not be mistaken for a key.
 */
#include <gtest/gtest.h>

#include "qor/vcl/detail/sqlite_table_sql.h"

namespace {

using qor::vcl::detail::DeclaredForeignKey;
using qor::vcl::detail::declaredForeignKeys;

std::string describe(const QList<DeclaredForeignKey>& keys)
{
    // An unnamed key keeps its empty first part: columns A and B referring to P give [|A,B|P]. An
    // empty list gives an empty text.
    std::string text;
    for (const DeclaredForeignKey& key : keys)
        text += "[" + key.name.toStdString() + "|" + key.columns.join(QLatin1Char(',')).toStdString() + "|" +
                key.table.toStdString() + "]";
    return text;
}

TEST(SqliteTableSql, ForeignKeysAreNamedAsWrittenInTheirOrder)
{
    struct Case {
        const char* sql;
        const char* keys;
    } cases[] = {
        {"CREATE TABLE C (A INTEGER, CONSTRAINT FK_A FOREIGN KEY (A) REFERENCES P (ID))", "[FK_A|A|P]"},
        {"CREATE TABLE C (A INTEGER, B INTEGER, FOREIGN KEY (A, B) REFERENCES P)", "[|A,B|P]"},
        {"CREATE TABLE C (A INTEGER CONSTRAINT FK_A REFERENCES P(ID), B INTEGER REFERENCES Q)", "[FK_A|A|P][|B|Q]"},
        // A name belongs to the constraint right after it only.
        {"CREATE TABLE C (A INTEGER CONSTRAINT NN NOT NULL REFERENCES P)", "[|A|P]"},
        {"CREATE TABLE C (A INTEGER NOT NULL CONSTRAINT FK REFERENCES P ON DELETE CASCADE)", "[FK|A|P]"},
        // Quoted names, comments and literals.
        {"CREATE TABLE \"C\" (\"my col\" INTEGER, CONSTRAINT [fk one] FOREIGN KEY (`my col`) REFERENCES \"P\"\"X\" (ID))",
         "[fk one|my col|P\"X]"},
        {"CREATE TABLE C (A TEXT DEFAULT 'REFERENCES X', -- REFERENCES Y\n B INTEGER /* REFERENCES Z */ REFERENCES P)",
         "[|B|P]"},
        {"CREATE TABLE C (A INTEGER CHECK (A > (0)) REFERENCES P, B INTEGER)", "[|A|P]"},
        // Other table constraints hold no foreign key.
        {"CREATE TABLE C (A INTEGER, B INTEGER, PRIMARY KEY (A, B), UNIQUE (B), CONSTRAINT CK CHECK (A > 0), "
         "CONSTRAINT FK FOREIGN KEY (B) REFERENCES P)",
         "[FK|B|P]"},
        {"CREATE TABLE C (A INTEGER PRIMARY KEY, B VARCHAR(10))", ""},
        {"", ""},
        {"CREATE TABLE C (A INTEGER REFERENCES", "[|A|]"},
    };
    // Text cut off after REFERENCES still yields a key, with an empty table name.
    for (const Case& c : cases)
        EXPECT_EQ(describe(declaredForeignKeys(QString::fromUtf8(c.sql))), c.keys) << c.sql;
}

} // namespace
