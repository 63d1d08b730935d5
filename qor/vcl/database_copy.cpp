// The copy of all data from one live schema's database into another's: the
// destination is emptied and filled in the order of the references, record by record
// and field by field by name (each value as the engine holds it, detail/engine_rows.h),
// or between two SQLite files whole records at a time where nothing needs converting
// (detail/record_transfer.h), in one transaction; and the emptying of a database on
// its own.

#include <QSqlError>
#include <QSqlQuery>

#include <typeinfo>

#include "qor/vcl/database_schema.h"
#include "qor/vcl/dataset.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/detail/query.h"
#include "qor/vcl/detail/record_transfer.h"
#include "qor/vcl/schema_transaction.h"
#include "qor/vcl/detail/table_walk.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/progress_loger.h"

namespace qor::vcl {

namespace {

constexpr int64_t progressStep = 1000; // records of a table between two reports


} // namespace

// ---- The whole copy ---------------------------------------------------------------------

int64_t DatabaseSchema::copyTables(DatabaseSchema& source, ProgressLoger* logger)
{
    SchemaTransaction transaction(*this);
    emptyTables();
    int64_t total = 0;
    detail::forEachUnmarkedTable(*this, [&](TableSchema& table) { total += copyTableTree(source, table, logger); });
    transaction.commit();
    return total;
}

int64_t DatabaseSchema::copyTableTree(DatabaseSchema& source, TableSchema& table, ProgressLoger* logger)
{
    table.inProgress = true;
    int64_t count = 0;
    detail::forEachUnmarkedReferenced(*this, table, referenceDependent,
                                      [&](TableSchema& other) { count += copyTableTree(source, other, logger); });
    const TableSchema* from = source.findTable(table.name);
    if (from && from->fields.size() > 0)
        count += copyTable(source, from->getFileName(), logger);
    table.done = true;
    return count;
}

int64_t DatabaseSchema::copyTable(DatabaseSchema& source, const STRING& tableName, ProgressLoger* logger)
{
    if (logger) {
        logger->tableName = tableName;
        logger->tableCount = 0;
        logger->showProgress();
        logger->stream << "Copy table " << tableName.getText();
    }
    SchemaTransaction transaction(*this);
    std::unique_ptr<Dataset> from = source.openTable(tableName);
    std::unique_ptr<Dataset> to = openTable(tableName);
    int64_t count = 0;
    const auto counted = [&] {
        ++count;
        if (logger) {
            ++logger->tableCount;
            ++logger->totalCount;
            if (logger->tableCount % progressStep == 0)
                logger->showProgress();
        }
    };
    if (const std::optional<int64_t> moved = transferRecords(source, tableName, *from, *to)) {
        // The records are all in at once: the window hears of them as the row by row
        // copy would have told it.
        for (int64_t i = 0; i < *moved; ++i)
            counted();
    } else {
        from->open();
        while (from->next()) {
            if (!source.acceptRecord(*from, tableName))
                continue;
            counted();
            copyRecord(*from, *to, tableName);
        }
        to->flush();
    }
    closeTable(std::move(to), tableName);
    source.closeTable(std::move(from), tableName);
    transaction.commit();
    if (logger)
        logger->stream << " " << count << " record(s)\n";
    return count;
}

std::optional<int64_t> DatabaseSchema::transferRecords(DatabaseSchema& source, const STRING& tableName, const Dataset& from,
                                                       const Dataset& to)
{
    if (datasetAccess != DatasetAccess::engine || source.datasetAccess != DatasetAccess::engine)
        return std::nullopt;
    const STRING any("1");
    const STRING sourceHooks = source.hookedRecords(tableName);
    const STRING hooks = hookedRecords(tableName);
    if (sourceHooks == any || hooks == any)
        return std::nullopt;
    // Another source's file stays attached until the transaction ends.
    if (attachedSource && !attachedSource->attaches(source.connection))
        return std::nullopt;
    if (!attachedSource)
        attachedSource = detail::AttachedSource::attach(source.connection, connection);
    if (!attachedSource)
        return std::nullopt;
    return attachedSource->transfer(from.table(), to.table(), "(" + sourceHooks + ") OR (" + hooks + ")");
}

// ---- Emptying -----------------------------------------------------------------------------

void DatabaseSchema::emptyTables()
{
    detail::forEachUnmarkedTable(*this, [&](TableSchema& table) { emptyTable(table); });
}

void DatabaseSchema::emptyTable(TableSchema& table)
{
    table.inProgress = true;
    detail::forEachUnmarkedReferenced(*this, table, referenceMaster, [&](TableSchema& other) { emptyTable(other); });
    SchemaTransaction transaction(*this);
    QSqlQuery query(connection);
    if (!query.exec(QStringLiteral("DELETE FROM ") + detail::quotedName(table.getFileName())))
        throw DatabaseError(DatabaseError::queryFailed, table.name, detail::fromQString(query.lastError().text()));
    query.clear();
    transaction.commit();
    table.done = true;
}

// ---- The virtual operations ---------------------------------------------------------------

std::unique_ptr<Dataset> DatabaseSchema::openTable(const STRING& tableName)
{
    const TableSchema* table = findTable(tableName);
    if (!table)
        throw DatabaseError(DatabaseError::unknownTable, tableName);
    return std::make_unique<Dataset>(connection, *table, datasetAccess);
}

void DatabaseSchema::copyRecord(Dataset& source, Dataset& destination, const STRING& tableName)
{
    destination.insert();
    destination.carryRecord(source, tableName);
    fixRecord(destination, tableName);
    destination.post();
}

void DatabaseSchema::closeTable(std::unique_ptr<Dataset> dataset, const STRING&)
{
    if (dataset)
        dataset->close();
}

bool DatabaseSchema::acceptRecord(Dataset&, const STRING&) { return true; }

void DatabaseSchema::fixRecord(Dataset&, const STRING&) {}

STRING DatabaseSchema::hookedRecords(const STRING&) const
{
    // A subclass may have hooks of its own without saying which records they change.
    return STRING(typeid(*this) == typeid(DatabaseSchema) ? "0" : "1");
}

} // namespace qor::vcl
