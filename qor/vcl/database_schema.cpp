/*
 * Finds, adds and validates the tables of a schema and lets go of its connection. Lookups go
 * through CI_STRING keys, so names that differ only in case reach the same table.
 */
#include "qor/vcl/database_schema.h"

#include "qor/vcl/db_connector.h"
#include "qor/vcl/detail/record_transfer.h"
#include "qor/vcl/errors.h"

namespace qor::vcl {

DatabaseSchema::DatabaseSchema() = default;

DatabaseSchema::~DatabaseSchema() { dropConnection(); }

void DatabaseSchema::dropConnection()
{
    // The attachment lives on this connection, so it goes before the connection closes.
    attachedSource.reset();
    if (ownsConnection)
        closeConnection(connection);
    // A connection that is not owned stays open; only this handle to it is dropped.
    connection = QSqlDatabase();
    ownsConnection = false;
}

TableSchema& DatabaseSchema::findOrCreateTable(const STRING& tableName)
{
    return tables.getOrCreateElement(CI_STRING(tableName));
}

TableSchema* DatabaseSchema::findTable(const STRING& tableName)
{
    const int i = tables.findElement(CI_STRING(tableName));
    // A negative index means no such table, so it is tested before the cast to unsigned.
    return i < 0 ? nullptr : &tables.elementAt(static_cast<uint32_t>(i));
}

const TableSchema* DatabaseSchema::findTable(const STRING& tableName) const
{
    const int i = tables.findElement(CI_STRING(tableName));
    return i < 0 ? nullptr : &tables[static_cast<uint32_t>(i)];
}

TableSchema& DatabaseSchema::addDescribedTable(const STRING& tableName)
{
    // Looked up first, since findOrCreateTable would quietly return the existing table.
    if (findTable(tableName))
        throw BadSchemaError("duplicate table " + tableName);
    return findOrCreateTable(tableName);
}

void DatabaseSchema::validate() const
{
    for (uint32_t t = 0; t < tables.size(); ++t) {
        const TableSchema& table = tables[t];
        table.validate();
        for (uint32_t r = 0; r < table.references.size(); ++r) {
            const ReferenceDesc& reference = table.references[r];
            const TableSchema* other = findTable(tableBaseName(reference.referencedTable));
            if (!other)
                continue; // a table this schema does not describe: nothing to hold the numbers against
            // With a pairCount of 2, otherFields[0] and otherFields[1] must both name fields of
            // the other table; the error names the referencing one.
            for (uint16_t k = 0; k < reference.pairCount; ++k)
                if (!other->fieldAt(reference.otherFields[k]))
                    throw BadSchemaError(table.name);
        }
    }
}

} // namespace qor::vcl
