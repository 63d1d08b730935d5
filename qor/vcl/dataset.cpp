#include "qor/vcl/dataset.h"

#include <QSqlError>

#include <algorithm>
#include <iterator>

#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/detail/query.h"
#include "qor/vcl/errors.h"

namespace qor::vcl {

Dataset::Dataset(const QSqlDatabase& connection, const TableSchema& table)
    : connection(connection), schema(table), quotedTable(detail::quotedName(table.name)), rows(connection),
      inserter(connection), lastInserter(connection)
{
    const bool postgres = connection.driverName() == QStringLiteral("QPSQL");
    for (uint32_t i = 0; i < schema.fields.size(); ++i) {
        const QString name = detail::quotedName(schema.fields[i].name);
        if (i > 0) {
            quotedFields += QLatin1Char(',');
            selectedFields += QLatin1Char(',');
        }
        quotedFields += name;
        if (postgres && schema.fields[i].type == fieldTypeTimeStamp)
            selectedFields += QStringLiteral("to_char(") + name + QStringLiteral(", 'YYYY-MM-DD\"T\"HH24:MI:SS.MS')");
        else
            selectedFields += name;
    }
}

Dataset::~Dataset()
{
    rows.clear();
    inserter.clear();
    lastInserter.clear();
}

int Dataset::fieldIndex(const STRING& fieldName) const
{
    const FieldDesc* field = schema.findField(fieldName);
    return field ? static_cast<int>(field - schema.fields.getStorage()) : -1;
}

void Dataset::openRows(const char* condition, bool forwardOnly)
{
    QString sql = QStringLiteral("SELECT ") + selectedFields + QStringLiteral(" FROM ") + quotedTable;
    if (condition)
        sql += QStringLiteral(" WHERE ") + QString::fromLatin1(condition);
    rows.clear();
    rows.setForwardOnly(forwardOnly);
    if (!rows.exec(sql))
        throw DatabaseError(DatabaseError::queryFailed, schema.name, detail::fromQString(rows.lastError().text()));
}

void Dataset::open() { openRows(nullptr, true); }

void Dataset::openBuffered(const char* condition) { openRows(condition, false); }

bool Dataset::next() { return rows.next(); }

bool Dataset::isNull(int field) const { return rows.isNull(field); }

QVariant Dataset::value(int field) const { return rows.value(field); }

void Dataset::close() { rows.clear(); }

void Dataset::insert() { record.assign(schema.fields.size(), QVariant()); }

const QVariant& Dataset::newValue(int field) const { return record.at(static_cast<std::size_t>(field)); }

void Dataset::setValue(int field, QVariant value) { record.at(static_cast<std::size_t>(field)) = std::move(value); }

namespace {

// Bound values per statement: SQLite's smallest limit, far below PostgreSQL's. Each
// statement costs a round trip to a server, so the rows go in batches that fill it.
constexpr std::size_t maxBoundValues = 999;
constexpr std::size_t maxBatchRows = 200;

} // namespace

void Dataset::prepareInsert(QSqlQuery& query, int rowCount)
{
    QString row = QStringLiteral("(");
    for (std::size_t i = 0; i < record.size(); ++i)
        row += i > 0 ? QStringLiteral(",?") : QStringLiteral("?");
    row += QLatin1Char(')');
    QString sql = QStringLiteral("INSERT INTO ") + quotedTable + QStringLiteral(" (") + quotedFields +
                  QStringLiteral(") VALUES ") + row;
    for (int i = 1; i < rowCount; ++i)
        sql += QLatin1Char(',') + row;
    if (!query.prepare(sql))
        throw DatabaseError(DatabaseError::queryFailed, schema.name, detail::fromQString(query.lastError().text()));
}

void Dataset::insertRows(QSqlQuery& query)
{
    for (std::size_t i = 0; i < pending.size(); ++i)
        query.bindValue(static_cast<int>(i), pending[i]);
    pending.clear();
    if (!query.exec())
        throw DatabaseError(DatabaseError::queryFailed, schema.name, detail::fromQString(query.lastError().text()));
}

void Dataset::post()
{
    if (batchRows == 0) {
        batchRows = static_cast<int>(std::clamp<std::size_t>(maxBoundValues / std::max<std::size_t>(record.size(), 1),
                                                             1, maxBatchRows));
        prepareInsert(inserter, batchRows);
    }
    pending.insert(pending.end(), std::make_move_iterator(record.begin()), std::make_move_iterator(record.end()));
    if (pending.size() == static_cast<std::size_t>(batchRows) * record.size())
        insertRows(inserter);
}

void Dataset::flush()
{
    if (pending.empty())
        return;
    prepareInsert(lastInserter, static_cast<int>(pending.size() / record.size()));
    insertRows(lastInserter);
}

const std::vector<int>& Dataset::fieldsMatching(const Dataset& source)
{
    if (matchedSource != &source) {
        matchedFields.clear();
        for (uint32_t i = 0; i < source.schema.fields.size(); ++i)
            matchedFields.push_back(fieldIndex(source.schema.fields[i].name));
        matchedSource = &source;
    }
    return matchedFields;
}

} // namespace qor::vcl
