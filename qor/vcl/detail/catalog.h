#pragma once
// For the database layer's own use: the catalogs of a live database, one reader per
// driver, and the building steps they share. A catalog reader lists the tables and
// fills one table's descriptor arrays; the shared steps turn the rows that the
// catalogs give into descriptor records, so that both drivers describe a table alike.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

#include "qor/vcl/database_schema.h"
#include "qor/vcl/table_schema.h"

namespace qor::vcl::detail {

class Catalog {
public:
    virtual ~Catalog() = default;
    // Every table of the database (PostgreSQL: of the current schema), names as stored.
    virtual QStringList tableNames() = 0;
    // Fills the arrays of the table whose name is set; they are empty when called.
    // DatabaseError "Unknown Table" when the database has no such table.
    virtual void readTable(TableSchema& table) = 0;
};

// The reader for the connection's driver; DatabaseError "Unsupported Driver" for
// a driver without one.
std::unique_ptr<Catalog> catalogFor(const QSqlDatabase& connection);

std::unique_ptr<Catalog> makeSqliteCatalog(const QSqlDatabase& connection);
std::unique_ptr<Catalog> makePostgresCatalog(const QSqlDatabase& connection);

// The security statements that a PostgreSQL database's catalog names (its current
// schema's), replacing the schema's; and what a live schema lacks of the expected
// ones (qor/vcl/schema_security.cpp).
void readLiveSecurity(DatabaseSchema& schema, const QSqlDatabase& connection);
STRING securityDifferences(const DatabaseSchema& live, const DatabaseSchema& expected);

// A field with its logical type (qor/vcl/logical_type.h), and for a NOT NULL column
// the required validity check.
void addLiveField(TableSchema& table, const QString& name, const QString& columnType, bool notNull);

// One key field of an index; the rows of one index follow each other in key order.
struct IndexKeyRow {
    QString index;
    bool primary = false;
    bool unique = false;
    uint16_t field = 0; // 0: an expression, naming no field
    bool descending = false;
};
// Appends an index per run of rows with one name. Live indexes are maintained, and
// descending when every key field is.
void addLiveIndexes(TableSchema& table, const QList<IndexKeyRow>& rows);

// One field pair of a reference; the rows of one reference follow each other and
// share the group.
struct ReferencePairRow {
    QString group;
    QString name;
    int type = referenceDependent;
    QString referencedTable;
    uint16_t thisField = 0;
    uint16_t otherField = 0;
};
void addLiveReferences(TableSchema& table, const QList<ReferencePairRow>& rows);

// A field position as the catalogs give it: 0 when it names no field, else 1 to 65535.
uint16_t fieldPosition(qint64 position);

} // namespace qor::vcl::detail
