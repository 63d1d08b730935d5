#pragma once
// For the database layer's own use: the foreign keys written in a SQLite CREATE
// TABLE statement, the one place where SQLite keeps their constraint names.

#include <QList>
#include <QString>
#include <QStringList>

namespace qor::vcl::detail {

struct DeclaredForeignKey {
    QString name; // empty for an unnamed one
    QStringList columns;
    QString table;

    bool operator==(const DeclaredForeignKey&) const = default;
};

// The foreign keys in the order written: table constraints "[CONSTRAINT name]
// FOREIGN KEY (columns) REFERENCES table" and column constraints "[CONSTRAINT name]
// REFERENCES table". Quoted names ("x", `x`, [x]) are unquoted; comments and string
// literals are skipped. A text that is no CREATE TABLE statement gives what it can.
QList<DeclaredForeignKey> declaredForeignKeys(const QString& createTable);

} // namespace qor::vcl::detail
