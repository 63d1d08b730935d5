// The copy of all data from one live schema's database into another's: the
// destination is emptied and filled in the order of the references, record by record
// and field by field by name (each value as the engine holds it, detail/engine_rows.h),
// in one transaction; and the emptying of a database on its own.

#include <QSqlError>
#include <QSqlQuery>

#include "qor/vcl/database_schema.h"
#include "qor/vcl/dataset.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/detail/query.h"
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
    from->open();
    int64_t count = 0;
    while (from->next()) {
        if (!source.acceptRecord(*from, tableName))
            continue;
        ++count;
        if (logger) {
            ++logger->tableCount;
            ++logger->totalCount;
            if (logger->tableCount % progressStep == 0)
                logger->showProgress();
        }
        copyRecord(*from, *to, tableName);
    }
    to->flush();
    closeTable(std::move(to), tableName);
    source.closeTable(std::move(from), tableName);
    transaction.commit();
    if (logger)
        logger->stream << " " << count << " record(s)\n";
    return count;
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

} // namespace qor::vcl
