#include "qor/vcl/dataset.h"

#include <QSqlError>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/detail/query.h"
#include "qor/vcl/errors.h"

namespace qor::vcl {

namespace {

std::uint64_t nextSerial()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

} // namespace

Dataset::Dataset(const QSqlDatabase& connection, const TableSchema& table)
    : connection(connection), schema(table), serialNumber(nextSerial()), quotedTable(detail::quotedName(table.name)),
      rows(connection), inserter(connection), lastInserter(connection)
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

// The record being built is the tail of pending, after the posted rows: its values are
// bound from where they were set.
void Dataset::insert()
{
    pending.resize(posted);
    pending.resize(posted + schema.fields.size());
}

const QVariant& Dataset::newValue(int field) const
{
    if (field < 0 || pending.size() - posted <= static_cast<std::size_t>(field))
        throw std::out_of_range("Dataset::newValue");
    return pending[posted + static_cast<std::size_t>(field)];
}

void Dataset::setValue(int field, QVariant value)
{
    if (field < 0 || pending.size() - posted <= static_cast<std::size_t>(field))
        throw std::out_of_range("Dataset::setValue");
    pending[posted + static_cast<std::size_t>(field)] = std::move(value);
}

namespace {

// Bound values per statement: SQLite's smallest limit, far below PostgreSQL's. Each
// statement costs a round trip to a server, so the rows go in batches that fill it.
constexpr std::size_t maxBoundValues = 999;
constexpr std::size_t maxBatchRows = 200;

} // namespace

void Dataset::prepareInsert(QSqlQuery& query, int rowCount)
{
    const std::size_t fieldCount = schema.fields.size();
    QString sql = QStringLiteral("INSERT INTO ") + quotedTable + QStringLiteral(" (") + quotedFields +
                  QStringLiteral(") VALUES ");
    for (std::size_t i = 0; i < static_cast<std::size_t>(rowCount) * fieldCount; ++i) {
        sql += i % fieldCount == 0 ? (i == 0 ? QStringLiteral("(") : QStringLiteral("),(")) : QStringLiteral(",");
        sql += placeholders[static_cast<qsizetype>(i)];
    }
    sql += QLatin1Char(')');
    if (!query.prepare(sql))
        throw DatabaseError(DatabaseError::queryFailed, schema.name, detail::fromQString(query.lastError().text()));
}

void Dataset::insertRows(QSqlQuery& query)
{
    for (std::size_t i = 0; i < posted; ++i)
        query.bindValue(placeholders[static_cast<qsizetype>(i)], pending[i]);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(posted));
    posted = 0;
    if (!query.exec())
        throw DatabaseError(DatabaseError::queryFailed, schema.name, detail::fromQString(query.lastError().text()));
}

void Dataset::post()
{
    const std::size_t fieldCount = schema.fields.size();
    if (pending.size() - posted != fieldCount)
        insert(); // a record of NULLs
    if (batchRows == 0) {
        batchRows =
            static_cast<int>(std::clamp<std::size_t>(maxBoundValues / std::max<std::size_t>(fieldCount, 1), 1, maxBatchRows));
        for (std::size_t i = 0; i < static_cast<std::size_t>(batchRows) * fieldCount; ++i)
            placeholders.append(QStringLiteral(":v") + QString::number(i));
        prepareInsert(inserter, batchRows);
    }
    posted += fieldCount;
    if (posted == static_cast<std::size_t>(batchRows) * fieldCount)
        insertRows(inserter);
}

void Dataset::flush()
{
    if (posted == 0)
        return;
    prepareInsert(lastInserter, static_cast<int>(posted / schema.fields.size()));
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
