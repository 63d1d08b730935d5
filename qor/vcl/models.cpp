#include "qor/vcl/models.h"

#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlField>
#include <QSqlRecord>

#include <utility>

#include "qor/vcl/database.h"
#include "qor/vcl/detail/query.h"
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

void openQueryModel(QSqlQueryModel& model, const STRING& databaseName, const STRING& sql,
                    const std::vector<NamedValue>& values)
{
    model.clear();
    const QString text = toQString(sql);
    const QStringList parameters = detail::statementParameters(text);
    std::vector<const QVariant*> bound(static_cast<std::size_t>(parameters.size()), nullptr);
    for (const NamedValue& value : values) {
        qsizetype i = parameters.size() - 1;
        while (i >= 0 && parameters.at(i).compare(value.name, Qt::CaseInsensitive) != 0)
            --i;
        if (i < 0)
            throw DatabaseError(DatabaseError::unknownParameter, databaseName, fromQString(value.name));
        bound[static_cast<std::size_t>(i)] = &value.value;
    }
    for (std::size_t i = 0; i < bound.size(); ++i)
        if (!bound[i])
            throw DatabaseError(DatabaseError::parameterNotSet, databaseName,
                                fromQString(parameters.at(static_cast<qsizetype>(i))));
    QSqlDatabase connection = threadConnection(databaseName);
    // The driver closes a connection that the server ended (found as the model let go
    // of its last result): it is opened once more, in the driver's words when it fails.
    if (!connection.isOpen() && !connection.open())
        detail::throwQueryFailed(connection, databaseName, connection.lastError());
    QSqlQuery query(connection);
    bool ran = query.prepare(text);
    for (std::size_t i = 0; ran && i < bound.size(); ++i)
        query.bindValue(QLatin1Char(':') + parameters.at(static_cast<qsizetype>(i)), *bound[i]);
    if (!ran || !query.exec())
        detail::throwQueryFailed(connection, databaseName, query.lastError());
    model.setQuery(std::move(query));
    if (model.lastError().isValid()) {
        const QSqlError failure = model.lastError();
        model.clear();
        detail::throwQueryFailed(connection, databaseName, failure);
    }
}

int columnType(const QSqlQueryModel& model, int column)
{
    const QSqlRecord columns = model.record();
    return column >= 0 && column < columns.count() ? columns.field(column).metaType().id() : 0;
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
