#include "qor/vcl/detail/query.h"

#include <QSqlError>

#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/errors.h"

namespace qor::vcl::detail {

QSqlQuery runQuery(const QSqlDatabase& connection, const QString& sql, std::initializer_list<QVariant> values)
{
    QSqlQuery query(connection);
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant& value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok)
        throw DatabaseError(DatabaseError::queryFailed, fromQString(connection.connectionName()),
                            fromQString(query.lastError().text()));
    return query;
}

void runStatement(const QSqlDatabase& connection, const QString& sql)
{
    QSqlQuery query(connection);
    if (!query.exec(sql))
        throw DatabaseError(DatabaseError::queryFailed, fromQString(connection.connectionName()),
                            fromQString(query.lastError().text()));
}

QString quotedName(const STRING& name)
{
    QString text = toQString(name);
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QStringList firstColumn(const QSqlDatabase& connection, const QString& sql)
{
    QSqlQuery query = runQuery(connection, sql);
    QStringList texts;
    while (query.next())
        texts.append(query.value(0).toString());
    return texts;
}

} // namespace qor::vcl::detail
