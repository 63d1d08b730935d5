/*
 * Runs SQL on the calling thread's connection, hands the rows over as an item model or as a
 * forward walk, and turns failures into exceptions. For openQueryModel and ResultRows, bindByName
 * first matches values to parameters and runNamed then executes; fillQueryModel binds for itself.
 * Column kinds come from SQLite's declared types, or from the driver's Qt types where there is
 * none. Table models carry a failure as their last error, in which a code of this layer's own
 * tells a row refused by the model's rules from a driver's failure.
 */
#include "qor/vcl/models.h"

#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

#include <cstring>

#include <utility>

#include "qor/vcl/database.h"
#include "qor/vcl/detail/query.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/qt_text.h"

namespace qor::vcl {

// The columns of an active query, in order, by their kinds.
std::vector<ResultColumn> resultColumnsOf(const QSqlQuery& query);

void fillQueryModel(QSqlQueryModel& model, const STRING& databaseName, const char* sql)
{
    model.setQuery(QString::fromLatin1(sql), threadConnection(databaseName));
    // A driver that reports no result size makes the model load rows in steps; the loop runs until
    // none are left, so rowCount() is then the full count.
    while (model.canFetchMore())
        model.fetchMore();
}

void fillQueryModel(QSqlQueryModel& model, const STRING& databaseName, const char* sql, const QVariantMap& values)
{
    QSqlQuery query(threadConnection(databaseName));
    bool ran = query.prepare(QString::fromUtf8(sql));
    // Keys come without the colon that Qt's placeholders carry: "id" binds ":id". After a failed
    // prepare nothing is bound, and the query's error is still that of the prepare.
    for (auto value = values.begin(); ran && value != values.end(); ++value)
        query.bindValue(QLatin1Char(':') + value.key(), value.value());
    if (!ran || !query.exec())
        throw DatabaseError(DatabaseError::queryFailed, databaseName, fromQString(query.lastError().text()));
    // The model is first touched here, after the statement has run, so a failure above leaves its
    // old rows in place.
    model.setQuery(std::move(query));
    while (model.canFetchMore())
        model.fetchMore();
}

namespace {

// The statement's parameters, each with the value bound to it; the values' names
// checked against the statement's before any connection is asked for.
struct NamedBinding {
    QString text;
    QStringList parameters;
    // These point into the caller's vector of values, which must outlive the binding and stay
    // unchanged until the statement has run.
    std::vector<const QVariant*> bound; // one per parameter
};

NamedBinding bindByName(const STRING& databaseName, const STRING& sql, const std::vector<NamedValue>& values)
{
    NamedBinding binding{toQString(sql), {}, {}};
    binding.parameters = detail::statementParameters(binding.text);
    const QStringList& parameters = binding.parameters;
    binding.bound.assign(static_cast<std::size_t>(parameters.size()), nullptr);
    for (const NamedValue& value : values) {
        // With parameters ID and NAME, a value named "name" stops at index 1; an unmatched name
        // runs down to -1. When two values have the same name, the later one replaces the earlier.
        qsizetype i = parameters.size() - 1;
        while (i >= 0 && parameters.at(i).compare(value.name, Qt::CaseInsensitive) != 0)
            --i;
        if (i < 0)
            throw DatabaseError(DatabaseError::unknownParameter, databaseName, fromQString(value.name));
        binding.bound[static_cast<std::size_t>(i)] = &value.value;
    }
    // A null pointer means that no value was given. A null QVariant counts as given and passes.
    for (std::size_t i = 0; i < binding.bound.size(); ++i)
        if (!binding.bound[i])
            throw DatabaseError(DatabaseError::parameterNotSet, databaseName,
                                fromQString(parameters.at(static_cast<qsizetype>(i))));
    return binding;
}

// Runs the statement with its values on the calling thread's connection (opened again
// when the server ended it) into the query, which then stands before its first row.
QSqlDatabase runNamed(QSqlQuery& query, const STRING& databaseName, const NamedBinding& binding, bool forwardOnly)
{
    QSqlDatabase connection = threadConnection(databaseName);
    // The driver closes a connection that the server ended (found as the model let go
    // of its last result): it is opened once more, in the driver's words when it fails.
    if (!connection.isOpen() && !connection.open())
        detail::throwQueryFailed(connection, databaseName, connection.lastError());
    query = QSqlQuery(connection);
    // Qt needs this set before the statement is prepared.
    query.setForwardOnly(forwardOnly);
    bool ran = query.prepare(binding.text);
    // The placeholder is spelled as the statement has it, not as the caller wrote it, because Qt
    // matches placeholder names with regard to case while bindByName does not.
    for (std::size_t i = 0; ran && i < binding.bound.size(); ++i)
        query.bindValue(QLatin1Char(':') + binding.parameters.at(static_cast<qsizetype>(i)), *binding.bound[i]);
    if (!ran || !query.exec())
        detail::throwQueryFailed(connection, databaseName, query.lastError());
    return connection;
}

} // namespace

void openQueryModel(QSqlQueryModel& model, const STRING& databaseName, const STRING& sql,
                    const std::vector<NamedValue>& values)
{
    // Cleared before anything can throw, so every failure leaves the model empty. It also lets go
    // of the previous result before runNamed asks whether the connection is still open.
    model.clear();
    const NamedBinding binding = bindByName(databaseName, sql, values);
    QSqlQuery query;
    // Not forward-only: QSqlQueryModel seeks within its result and refuses a forward-only query.
    const QSqlDatabase connection = runNamed(query, databaseName, binding, false);
    model.setQuery(std::move(query));
    // setQuery already fetches the first rows, so an error can turn up here although the statement
    // ran. The error is copied first because clear() resets it.
    if (model.lastError().isValid()) {
        const QSqlError failure = model.lastError();
        model.clear();
        detail::throwQueryFailed(connection, databaseName, failure);
    }
}

ResultRows::ResultRows(const STRING& databaseName, const STRING& sql, const std::vector<NamedValue>& values)
{
    // The temporary binding lives until runNamed returns, which is long enough, as the values are
    // bound and the statement executed by then. The columns are read from the active query, before
    // the first next().
    runNamed(query, databaseName, bindByName(databaseName, sql, values), true);
    resultColumns = resultColumnsOf(query);
}

int columnType(const QSqlQueryModel& model, int column)
{
    const QSqlRecord columns = model.record();
    return column >= 0 && column < columns.count() ? columns.field(column).metaType().id() : 0;
}

ColumnKind columnKindOfDeclaredType(const QString& declared)
{
    // The length is cut off and blanks are evened out, so "timestamp(6) without time zone" becomes
    // "TIMESTAMP" and matches a whole word below. Whether there was a parenthesis is remembered
    // apart.
    const QString type = declared.section(QLatin1Char('('), 0, 0).simplified().toUpper();
    const bool limited = declared.contains(QLatin1Char('('));
    struct Word {
        const char* word;
        ColumnKind kind;
    };
    // Exact words first; then SQLite's own rules of affinity for the rest.
    static const Word words[] = {
        {"DATE", ColumnKind::date},
        {"TIME", ColumnKind::time},
        {"TIMESTAMP", ColumnKind::dateTime},
        {"DATETIME", ColumnKind::dateTime},
        {"TIMESTAMP WITHOUT TIME ZONE", ColumnKind::dateTime},
        {"BOOLEAN", ColumnKind::boolean},
        {"BOOL", ColumnKind::boolean},
        {"TEXT", ColumnKind::memo},
        {"CLOB", ColumnKind::memo},
    };
    for (const Word& w : words)
        if (type == QLatin1String(w.word))
            return w.kind;
    // The order of these tests decides names that fit several: "INT" anywhere wins, so "BIGINT"
    // and also "INTERVAL" are integers.
    if (type.contains(QLatin1String("INT")))
        return ColumnKind::integer;
    // "VARCHAR(40)" is a text and plain "VARCHAR" a memo. "TEXT(20)" never gets here: it matched
    // the exact word TEXT and is a memo in spite of its length.
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("TEXT")))
        return limited ? ColumnKind::text : ColumnKind::memo;
    if (type.contains(QLatin1String("BLOB")) || type.contains(QLatin1String("BINARY")))
        return ColumnKind::binary;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
        type.contains(QLatin1String("DOUB")) || type.contains(QLatin1String("NUMERIC")) ||
        type.contains(QLatin1String("DECIMAL")))
        return ColumnKind::floating;
    return ColumnKind::other;
}

namespace {

// The kind by the Qt type the driver gives a column (the value's type where SQLite
// knows no declared one); a string of no length is a memo.
ColumnKind columnKindOfField(const QSqlField& field)
{
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return ColumnKind::integer;
    case QMetaType::Bool:
        return ColumnKind::boolean;
    case QMetaType::Double:
    case QMetaType::Float:
        return ColumnKind::floating;
    case QMetaType::QDate:
        return ColumnKind::date;
    case QMetaType::QTime:
        return ColumnKind::time;
    case QMetaType::QDateTime:
        return ColumnKind::dateTime;
    case QMetaType::QByteArray:
        return ColumnKind::binary;
    case QMetaType::QString:
    // A column whose type the driver cannot tell is treated as a string.
    case QMetaType::UnknownType:
        return field.length() > 0 ? ColumnKind::text : ColumnKind::memo;
    default:
        return ColumnKind::other;
    }
}

// The SQLite statement behind an active query; null for another driver.
sqlite3_stmt* sqliteStatementOf(const QSqlQuery& query)
{
    const QSqlResult* result = query.result();
    const QVariant handle = result ? result->handle() : QVariant();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    // The variant stores the statement pointer itself, so constData() is the address of that
    // pointer. The statement still belongs to the query and must not be finalized or used after
    // it.
    return *static_cast<sqlite3_stmt* const*>(handle.constData());
}

} // namespace

std::vector<ResultColumn> resultColumnsOf(const QSqlQuery& query)
{
    const QSqlRecord record = query.record();
    sqlite3_stmt* statement = sqliteStatementOf(query);
    std::vector<ResultColumn> columns;
    for (int i = 0; i < record.count(); ++i) {
        // SQLite declares a type only for a result column taken straight from a table column; for
        // an expression such as count(*) it returns null, and the driver's field type decides
        // instead.
        const char* declared = statement ? sqlite3_column_decltype(statement, i) : nullptr;
        const ColumnKind kind = declared ? columnKindOfDeclaredType(QString::fromUtf8(declared))
                                         : columnKindOfField(record.field(i));
        columns.push_back({record.fieldName(i), kind});
    }
    return columns;
}

namespace {

// Marks a model's own refusal among its last errors.
const QString refusedRowCode = QStringLiteral("qor-row-refused");

} // namespace

void throwModelError(const QSqlTableModel& model)
{
    // databaseText() holds the rule's text alone, as refuseRow stored it, whereas text() would
    // join the driver's and the database's parts.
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
    // For a key over two columns this gives two names; without a key the index is empty and so is
    // the result.
    const QSqlIndex primary = model.primaryKey();
    for (int i = 0; i < primary.count(); ++i)
        columns.push_back(primary.fieldName(i));
    return columns;
}

void TableModel::setStatementError(const char* text)
{
    // No native code is set, so throwModelError reports this as a failed query with the table's
    // name.
    setLastError(QSqlError(QString(), QString::fromUtf8(text), QSqlError::StatementError));
}

void TableModel::refuseRow(const char* text)
{
    // The code is what makes throwModelError raise RowRefusedError; the text has to go in as the
    // database text, since that is the part it reads.
    setLastError(QSqlError(QString(), QString::fromUtf8(text), QSqlError::StatementError, refusedRowCode));
}

} // namespace qor::vcl
