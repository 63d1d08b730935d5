#include "qor/vcl/dataset.h"

#include <QSqlError>

#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/detail/query.h"
#include "qor/vcl/errors.h"

namespace qor::vcl {

Dataset::Dataset(const QSqlDatabase& connection, const TableSchema& table)
    : connection(connection), schema(table), quotedTable(detail::quotedName(table.name)), rows(connection), inserter(connection)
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

void Dataset::setValue(int field, const QVariant& value) { record.at(static_cast<std::size_t>(field)) = value; }

void Dataset::post()
{
    if (!prepared) {
        QString placeholders;
        for (std::size_t i = 0; i < record.size(); ++i)
            placeholders += i > 0 ? QStringLiteral(",?") : QStringLiteral("?");
        const QString sql = QStringLiteral("INSERT INTO ") + quotedTable + QStringLiteral(" (") + quotedFields +
                            QStringLiteral(") VALUES (") + placeholders + QLatin1Char(')');
        if (!inserter.prepare(sql))
            throw DatabaseError(DatabaseError::queryFailed, schema.name, detail::fromQString(inserter.lastError().text()));
        prepared = true;
    }
    for (std::size_t i = 0; i < record.size(); ++i)
        inserter.bindValue(static_cast<int>(i), record[i]);
    if (!inserter.exec())
        throw DatabaseError(DatabaseError::queryFailed, schema.name, detail::fromQString(inserter.lastError().text()));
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
