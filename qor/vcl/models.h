#pragma once
// The data-aware item models that forms bind to their grids, on the calling thread's
// connection to a named database (qor/vcl/database.h): filling a read-only query's
// model (whole, or its first rows with named values bound), reading a table's model whole, the failure of an editable table's model in
// the layer's own words, the columns of a table's key, and the base of a table model that writes rows its own way.

#include <QSqlQuery>
#include <QSqlTableModel>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <vector>

#include "qor/string.h"

class QSqlQueryModel;

namespace qor::vcl {

// Runs the statement into the model and fetches all its rows, so that the grid knows
// its row count at once.
void fillQueryModel(QSqlQueryModel& model, const STRING& databaseName, const char* sql);
// The same with the statement's named parameters bound: each key names one without
// its ':'. DatabaseError "Database Query Failed" with the database's name and the
// driver's words when the statement does not run; the model is then left as it was.
void fillQueryModel(QSqlQueryModel& model, const STRING& databaseName, const char* sql, const QVariantMap& values);

// A value for one named parameter of a statement: its name without the ':'.
struct NamedValue {
    QString name;
    QVariant value;
};

// Runs the statement with the values bound by name into the model and fetches only its
// first rows: the view fetches more as it scrolls to them, so that the first screen of
// a long result shows at once. Names compare without regard to case, as Query's do. A
// connection that the server ended, which its driver has closed, is opened again first.
// DatabaseError, and the model left empty: "Unknown Parameter" with the database's
// name and the value's name for a value whose name the statement lacks; "Parameter Not
// Set" for a parameter of the statement without a value; "Database Query Failed" with
// the driver's words (DatabaseBusyError when the database answered busy).
void openQueryModel(QSqlQueryModel& model, const STRING& databaseName, const STRING& sql,
                    const std::vector<NamedValue>& values);

// How a result column's values are written out: by the column's declared type where
// the engine tells it (SQLite's declared type, PostgreSQL's column type), else by the
// value the first row holds.
enum class ColumnKind {
    text,     // a string with a length limit
    memo,     // a text without one (TEXT on both engines)
    integer,  // SMALLINT, INTEGER, BIGINT: 64 bits whole
    boolean,
    floating, // DOUBLE, REAL, FLOAT, NUMERIC
    date,
    time,
    dateTime, // TIMESTAMP
    binary,   // BLOB, BYTEA
    other,    // a type the engine names that none of the above is
};
struct ResultColumn {
    QString name;
    ColumnKind kind;
};

// The rows of a statement run with its values (as openQueryModel runs them, with its
// errors) on the calling thread's connection, read forward once: a walk over a long
// result that keeps no row it has passed. It stands before its first row.
class ResultRows {
public:
    ResultRows(const STRING& databaseName, const STRING& sql, const std::vector<NamedValue>& values);

    // The result's columns, in order.
    const std::vector<ResultColumn>& columns() const { return resultColumns; }
    // Moves to the next row; false after the last.
    bool next() { return query.next(); }
    QVariant value(int column) const { return query.value(column); }

private:
    QSqlQuery query;
    std::vector<ResultColumn> resultColumns;
};
// The kind of a SQLite declared type ("VARCHAR(40)", "timestamp"); words without case.
ColumnKind columnKindOfDeclaredType(const QString& declared);

// The Qt type (a QMetaType::Type) the driver reports for the model's column; 0 for a
// column the model does not have.
int columnType(const QSqlQueryModel& model, int column);

// DatabaseError "Database Query Failed" with the model's table and the driver's words
// of its last failure; RowRefusedError with the rule's text alone when the model's own
// rules refused the row (TableModel::refuseRow).
[[noreturn]] void throwModelError(const QSqlTableModel& model);

// Selects every row of the model's table, read whole (SQLite reports no size and is
// fetched in steps); throwModelError when the select fails.
void selectAll(QSqlTableModel& model);

// The columns of the primary key of the model's table, in the key's order; empty when
// the table has none.
std::vector<QString> primaryKeyColumns(const QSqlTableModel& model);

// A table model that writes some rows its own way (through Query): a failure it
// catches becomes the model's last error, as the driver's would.
class TableModel : public QSqlTableModel {
public:
    using QSqlTableModel::QSqlTableModel;

    // The key under which the model's own insert wrote its last row, when it draws the
    // key itself (null otherwise): what the posted row is found by again.
    const QVariant& insertedKey() const { return lastInsertedKey; }

protected:
    void setStatementError(const char* text);
    // The row breaks a rule of the model's own, for the user to mend: the last error,
    // raised by throwModelError without the database's framing.
    void refuseRow(const char* text);
    void setInsertedKey(const QVariant& key) { lastInsertedKey = key; }

private:
    QVariant lastInsertedKey;
};

} // namespace qor::vcl
