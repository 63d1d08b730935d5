#pragma once
// For the database layer's own use: running a statement with bound values and
// reporting a failure as a DatabaseError.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>

namespace qor::vcl::detail {

// Prepares sql (positional '?' placeholders), binds the values in order, runs it
// forward-only. DatabaseError "Database Query Failed: " and the driver's text.
QSqlQuery runQuery(const QSqlDatabase& connection, const QString& sql, std::initializer_list<QVariant> values = {});

// The first column of every row of a query, as texts.
QStringList firstColumn(const QSqlDatabase& connection, const QString& sql);

} // namespace qor::vcl::detail
