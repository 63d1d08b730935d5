#include "qor/vcl/models.h"

#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlQueryModel>

#include <utility>

#include "qor/vcl/database.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/qt_text.h"

namespace qor::vcl {

void fillQueryModel(QSqlQueryModel& model, const STRING& databaseName, const char* sql)
{
    model.setQuery(QString::fromLatin1(sql), threadConnection(databaseName));
    while (model.canFetchMore())
        model.fetchMore();
}

void fillQueryModel(QSqlQueryModel& model, const STRING& databaseName, const char* sql, const QVariantMap& values)
{
    QSqlQuery query(threadConnection(databaseName));
    bool ran = query.prepare(QString::fromUtf8(sql));
    for (auto value = values.begin(); ran && value != values.end(); ++value)
        query.bindValue(QLatin1Char(':') + value.key(), value.value());
    if (!ran || !query.exec())
        throw DatabaseError(DatabaseError::queryFailed, databaseName, fromQString(query.lastError().text()));
    model.setQuery(std::move(query));
    while (model.canFetchMore())
        model.fetchMore();
}

namespace {

// Marks a model's own refusal among its last errors.
const QString refusedRowCode = QStringLiteral("qor-row-refused");

} // namespace

void throwModelError(const QSqlTableModel& model)
{
    if (model.lastError().nativeErrorCode() == refusedRowCode)
        throw RowRefusedError(fromQString(model.lastError().databaseText()));
    throw DatabaseError(DatabaseError::queryFailed, fromQString(model.tableName()), fromQString(model.lastError().text()));
}

void selectAll(QSqlTableModel& model)
{
    if (!model.select())
        throwModelError(model);
    while (model.canFetchMore())
        model.fetchMore();
}

std::vector<QString> primaryKeyColumns(const QSqlTableModel& model)
{
    std::vector<QString> columns;
    const QSqlIndex primary = model.primaryKey();
    for (int i = 0; i < primary.count(); ++i)
        columns.push_back(primary.fieldName(i));
    return columns;
}

void TableModel::setStatementError(const char* text)
{
    setLastError(QSqlError(QString(), QString::fromUtf8(text), QSqlError::StatementError));
}

void TableModel::refuseRow(const char* text)
{
    setLastError(QSqlError(QString(), QString::fromUtf8(text), QSqlError::StatementError, refusedRowCode));
}

} // namespace qor::vcl
