// Reading a live database's schema through its driver's catalog reader
// (qor/vcl/detail/catalog.h), and the building steps the readers share.

#include "qor/vcl/database_schema.h"
#include "qor/vcl/detail/catalog.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/logical_type.h"

namespace qor::vcl {

namespace detail {

// Picks the catalog reader by the name of the connection's Qt driver. An unknown driver ends in
// the exception below, never in a null pointer, so callers dereference the result without a test.
std::unique_ptr<Catalog> catalogFor(const QSqlDatabase& connection)
{
    const QString driver = connection.driverName();
    if (driver == QStringLiteral("QSQLITE"))
        return makeSqliteCatalog(connection);
    if (driver == QStringLiteral("QPSQL"))
        return makePostgresCatalog(connection);
    throw DatabaseError(DatabaseError::unsupportedDriver, fromQString(driver));
}

uint16_t fieldPosition(qint64 position)
{
    // Positions count from 1, and 0 stands for one that does not fit. The range is tested before
    // the cast because the cast alone would wrap: 65537 would come out as field 1, where this
    // gives 0.
    return position < 1 || position > UINT16_MAX ? uint16_t{0} : static_cast<uint16_t>(position);
}

void addLiveField(TableSchema& table, const QString& name, const QString& columnType, bool notNull)
{
    const LogicalType logical = logicalTypeOf(fromQString(columnType));
    FieldDesc& field = table.fields.elementAt(table.fields.size());
    // The new element already counts in size() here, so the first field gets number 1 and the
    // numbers follow the order in which the columns are added.
    field.fieldNumber = fieldPosition(table.fields.size());
    field.name = fromQString(name);
    field.type = logical.type;
    field.subType = logical.subType;
    field.unit1 = logical.unit1;
    // A nullable column gets no entry at all, so validityChecks may be shorter than fields;
    // fieldNumber is what ties a check to its field.
    if (notNull) {
        ValidityDesc& check = table.validityChecks.elementAt(table.validityChecks.size());
        check.fieldNumber = field.fieldNumber;
        check.required = true;
    }
}

namespace {

// Calls take(first, end) for every run of rows [first, end) of one group.
template <class Row, class Group, class Take>
void forEachRun(const QList<Row>& rows, Group group, Take take)
{
    // Only neighbouring rows are compared, so the rows of one group must arrive side by side.
    // Groups a, a, b give the runs [0, 2) and [2, 3), while a, b, a would give three. A run holds
    // at least one row, so the callers may read rows[first] without a test; an empty list calls
    // nothing.
    for (qsizetype first = 0; first < rows.size();) {
        qsizetype end = first + 1;
        while (end < rows.size() && group(rows[end]) == group(rows[first]))
            ++end;
        take(first, end);
        first = end;
    }
}

} // namespace

void addLiveIndexes(TableSchema& table, const QList<IndexKeyRow>& rows)
{
    forEachRun(rows, [](const IndexKeyRow& row) { return row.index; }, [&](qsizetype first, qsizetype end) {
        IndexDesc index;
        // Name, primary and unique come from the run's first row alone; the later rows add just
        // their key field and direction.
        index.name = fromQString(rows[first].index);
        index.primary = rows[first].primary;
        index.unique = rows[first].unique;
        index.maintained = true;
        // Starts true and is and-ed with each key row below, so one ascending column is enough to
        // make the whole index count as ascending.
        index.descending = true;
        for (qsizetype i = first; i < end; ++i) {
            table.addKeyField(index, rows[i].field);
            index.descending = index.descending && rows[i].descending;
        }
        table.indexes.elementAt(table.indexes.size()) = index;
    });
}

void addLiveReferences(TableSchema& table, const QList<ReferencePairRow>& rows)
{
    // Runs are told apart by group and not by name, so two neighbouring references that share a
    // name stay separate. Each row of a run adds one field pair, in row order, which is how a key
    // of several columns is kept together.
    forEachRun(rows, [](const ReferencePairRow& row) { return row.group; }, [&](qsizetype first, qsizetype end) {
        ReferenceDesc reference;
        reference.name = fromQString(rows[first].name);
        reference.type = rows[first].type;
        reference.referencedTable = fromQString(rows[first].referencedTable);
        for (qsizetype i = first; i < end; ++i)
            table.addFieldPair(reference, rows[i].thisField, rows[i].otherField);
        table.references.elementAt(table.references.size()) = reference;
    });
}

} // namespace detail

namespace {

void readWith(detail::Catalog& catalog, TableSchema& table, const STRING& tableName, const STRING& type)
{
    // The addLive functions append to these lists, so without the clearing a second read of the
    // same table would double its fields and indexes. The name has to be set before the catalog is
    // called, since the table is the only argument it gets.
    table.fields.clear();
    table.indexes.clear();
    table.validityChecks.clear();
    table.references.clear();
    table.name = tableName;
    table.tableType = type;
    catalog.readTable(table);
}

} // namespace

void TableSchema::readTable(const QSqlDatabase& connection, const STRING& tableName, const STRING& type)
{
    // The catalog is made before readWith starts clearing, so an unsupported driver throws with
    // the table still as it was.
    readWith(*detail::catalogFor(connection), *this, tableName, type);
}

void DatabaseSchema::readDatabase(const QSqlDatabase& liveConnection)
{
    // Connections are compared by name; when the schema already holds this one, it is neither
    // dropped nor assigned again.
    if (liveConnection.connectionName() != connection.connectionName()) {
        dropConnection();
        connection = liveConnection;
    }
    tables.clear();
    std::unique_ptr<detail::Catalog> catalog = detail::catalogFor(liveConnection);
    const STRING tableType = detail::fromQString(liveConnection.driverName());
    for (const QString& tableName : catalog->tableNames()) {
        if (tableName.contains(QLatin1Char('.')))
            continue; // the engine cannot open a table by such a name
        const STRING name = detail::fromQString(tableName);
        readWith(*catalog, findOrCreateTable(name), name, tableType);
    }
    // Emptied for every driver but refilled on PostgreSQL only, so a schema read from SQLite ends
    // without security entries, even if it held some before.
    security.clear();
    if (liveConnection.driverName() == QStringLiteral("QPSQL"))
        detail::readLiveSecurity(*this, liveConnection);
}

} // namespace qor::vcl
