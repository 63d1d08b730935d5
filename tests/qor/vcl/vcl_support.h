/*
 * Turns literal values into the field, index, validity and reference descriptions of a table, and
 * turns tables back into text. The builders return single records, which fillTable adds to a
 * TableSchema in the order given. describe prints the records in their stored order, so two tables
 * with the same records in a different order give different texts. insertRow stands apart from the
 * schema records and writes to an open Qt connection. Nothing here keeps state between calls.
 */
#pragma once
// Helpers of the database layer's tests: schema records built in one line and tables
// as text for readable comparisons. The databases themselves, the alias file and the
// private PostgreSQL cluster are in tests/support/test_databases.h.

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/qor/support.h"
#include "qor/vcl/database_schema.h"
#include "qor/vcl/table_schema.h"
#include "tests/support/test_databases.h"

namespace qor_test {

using qor::STRING;
using qor::vcl::DatabaseSchema;
using qor::vcl::FieldDesc;
using qor::vcl::IndexDesc;
using qor::vcl::ReferenceDesc;
using qor::vcl::TableSchema;
using qor::vcl::ValidityDesc;

// ---- Records ---------------------------------------------------------------------------

inline FieldDesc field(uint16_t number, const char* name, uint16_t type, uint16_t subType = 0, uint16_t unit1 = 0,
                       uint16_t unit2 = 0)
{
    return FieldDesc{number, name, type, subType, unit1, unit2};
}

// Bundles the three switches so that a call to indexDesc names a kind of key instead of listing
// bare true and false values.
struct IndexFlags {
    bool primary = false;
    bool unique = false;
    bool descending = false;
};
// The values follow the member order primary, unique, descending; a primary key is marked unique
// as well.
constexpr IndexFlags primaryKey{true, true, false};
constexpr IndexFlags uniqueKey{false, true, false};
constexpr IndexFlags plainKey{false, false, false};
constexpr IndexFlags descendingKey{false, false, true};

// The order of keys is the order of the index columns: {3, 1} gives keyFields[0] = 3, keyFields[1]
// = 1 and keyCount = 2. The numbers go into an array of fixed size, so there may be at most
// maxKeyFields of them.
inline IndexDesc indexDesc(const char* name, IndexFlags flags, std::initializer_list<uint16_t> keys, bool maintained = true)
{
    IndexDesc result;
    result.name = name;
    result.primary = flags.primary;
    result.unique = flags.unique;
    result.descending = flags.descending;
    result.maintained = maintained;
    for (uint16_t key : keys)
        result.keyFields[result.keyCount++] = key;
    return result;
}

inline ValidityDesc required(uint16_t number) { return ValidityDesc{number, true}; }

// Each pair is a field number of this table followed by the one it refers to in the other table.
// {{2, 1}, {3, 4}} gives thisFields 2, 3 and otherFields 1, 4 with pairCount 2. The limit of
// maxKeyFields holds for the pairs too.
inline ReferenceDesc reference(const char* name, int type, const char* table,
                               std::initializer_list<std::pair<uint16_t, uint16_t>> pairs)
{
    ReferenceDesc result;
    result.name = name;
    result.type = type;
    result.referencedTable = table;
    for (const auto& pair : pairs) {
        result.thisFields[result.pairCount] = pair.first;
        result.otherFields[result.pairCount] = pair.second;
        // Raised only after both sides are written, so the two arrays stay in step under one
        // count.
        ++result.pairCount;
    }
    return result;
}

template <class T>
void append(qor::Array<T>& array, std::initializer_list<T> records)
{
    // elementAt with the current size as index extends the array by one element, so the records
    // land behind those already there.
    for (const T& record : records)
        array.elementAt(array.size()) = record;
}

// Adds to the four lists without clearing them, so filling one table twice doubles its records.
// The table's name and type are left to the caller.
inline void fillTable(TableSchema& table, std::initializer_list<FieldDesc> fields, std::initializer_list<IndexDesc> indexes,
                      std::initializer_list<ValidityDesc> checks, std::initializer_list<ReferenceDesc> references)
{
    append(table.fields, fields);
    append(table.indexes, indexes);
    append(table.validityChecks, checks);
    append(table.references, references);
}

// ---- Tables as text ----------------------------------------------------------------------

inline std::string keyList(uint16_t count, const std::array<uint16_t, qor::vcl::maxKeyFields>& keys)
{
    std::string text;
    // Just the first count entries are in use; the rest of the fixed array stays out of the text.
    // Keys 3 and 1 with count 2 give "3,1", and a count of 0 gives an empty text.
    for (uint16_t k = 0; k < count; ++k)
        text += (k ? "," : "") + std::to_string(keys[k]);
    return text;
}

// One line per record, every member shown.
inline std::string describe(const TableSchema& table)
{
    // Flags are written as 0 or 1, the default of the stream. A change to this format changes the
    // texts that tests compare.
    std::ostringstream out;
    out << "TABLE " << table.name.getText() << " type=" << table.tableType.getText() << "\n";
    for (uint32_t i = 0; i < table.fields.size(); ++i) {
        const FieldDesc& f = table.fields[i];
        out << "  FIELD " << f.fieldNumber << " " << f.name.getText() << " type=" << f.type << " sub=" << f.subType
            << " unit1=" << f.unit1 << " unit2=" << f.unit2 << "\n";
    }
    for (uint32_t i = 0; i < table.indexes.size(); ++i) {
        const IndexDesc& x = table.indexes[i];
        // The quotes keep an empty index name visible in the line.
        out << "  INDEX '" << x.name.getText() << "' primary=" << x.primary << " unique=" << x.unique
            << " desc=" << x.descending << " maintained=" << x.maintained << " keys=" << keyList(x.keyCount, x.keyFields)
            << "\n";
    }
    for (uint32_t i = 0; i < table.validityChecks.size(); ++i)
        out << "  VALIDITY " << table.validityChecks[i].fieldNumber << " required=" << table.validityChecks[i].required
            << "\n";
    for (uint32_t i = 0; i < table.references.size(); ++i) {
        const ReferenceDesc& r = table.references[i];
        out << "  REFERENCES '" << r.name.getText() << "' type=" << r.type << " table=" << r.referencedTable.getText()
            << " this=" << keyList(r.pairCount, r.thisFields) << " other=" << keyList(r.pairCount, r.otherFields) << "\n";
    }
    return out.str();
}

inline std::string describe(const DatabaseSchema& schema)
{
    // Tables follow each other without a separator, as the text of a table ends with a line break;
    // a schema without tables gives an empty text.
    std::string text;
    for (uint32_t i = 0; i < schema.tables.size(); ++i)
        text += describe(schema.tables[i]);
    return text;
}

// Inserts one row; values by position, an invalid QVariant for NULL.
inline void insertRow(const QSqlDatabase& db, const char* table, const std::vector<QVariant>& values)
{
    // Builds one placeholder per value, so three values give "?,?,?". The statement names no
    // columns, so the values must match the table's columns in number and order.
    QString marks;
    for (std::size_t i = 0; i < values.size(); ++i)
        marks += i ? QStringLiteral(",?") : QStringLiteral("?");
    QSqlQuery query(db);
    // The table name is pasted in as it stands, because a placeholder can stand only for a value.
    // A failed ASSERT leaves just this function: the caller runs on with the failure recorded.
    ASSERT_TRUE(query.prepare(QStringLiteral("INSERT INTO ") + QString::fromLatin1(table) + QStringLiteral(" VALUES (") +
                              marks + QLatin1Char(')')));
    for (const QVariant& value : values)
        query.addBindValue(value);
    ASSERT_TRUE(query.exec()) << table << ": " << query.lastError().text().toStdString();
}

} // namespace qor_test
