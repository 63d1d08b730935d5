// The catalog reader of PostgreSQL: pg_catalog, tables of the current schema only
// (ordinary and partitioned ones). Field numbers are positions among the columns
// that are not dropped; an index key that is an expression names no field (0).
// A table's references are its own foreign keys (DEPENDENT), then those of other
// tables that point at it (MASTER).

#include <QSqlQuery>
#include <QVariant>

#include "qor/vcl/detail/catalog.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/detail/query.h"
#include "qor/vcl/errors.h"

namespace qor::vcl::detail {

namespace {

// The position of column number attnum of table relid among its live columns.
QString positionOf(const QString& relid, const QString& attnum)
{
    // Counts the live columns numbered up to attnum: with columns 1, 2 and 3 of which 2 was
    // dropped, attnum 3 gives 2. An expression key has attnum 0, matches no column and so gives 0.
    // Both arguments are spliced in as SQL expressions, not bound as values.
    return QStringLiteral("(SELECT count(*) FROM pg_catalog.pg_attribute p WHERE p.attrelid = %1 "
                          "AND p.attnum > 0 AND NOT p.attisdropped AND p.attnum <= %2)")
        .arg(relid, attnum);
}

// A foreign key's pairs; "this" is the side of the table being read.
QString referenceQuery(const char* thisSide, const char* otherSide, const char* thisKeys, const char* otherKeys)
{
    // The two key arrays are unnested side by side, so each row pairs the nth column of one side
    // with the nth of the other. Constraint names are unique only within a table, hence con.oid in
    // the order: it keeps the pairs of one key together, and k.ord keeps them as declared.
    return QStringLiteral("SELECT con.oid, con.conname, oc.relname, %1, %2 "
                          "FROM pg_catalog.pg_constraint con "
                          "JOIN pg_catalog.pg_class oc ON oc.oid = con.%3 "
                          "CROSS JOIN LATERAL unnest(con.%4, con.%5) WITH ORDINALITY AS k(this, other, ord) "
                          "WHERE con.contype = 'f' AND con.%6 = ? "
                          "ORDER BY con.conname, oc.relname, con.oid, k.ord")
        .arg(positionOf(QLatin1String("con.") + QLatin1String(thisSide), QStringLiteral("k.this")),
             positionOf(QLatin1String("con.") + QLatin1String(otherSide), QStringLiteral("k.other")),
             QLatin1String(otherSide), QLatin1String(thisKeys), QLatin1String(otherKeys), QLatin1String(thisSide));
}

// Holds nothing but the connection: each call asks the server anew, so changes to the tables show
// at the next call.
class PostgresCatalog : public Catalog {
public:
    explicit PostgresCatalog(const QSqlDatabase& connection) : connection(connection) {}

    QStringList tableNames() override
    {
        // Partitions have relkind 'r' themselves, so they are listed beside their partitioned
        // table; views and foreign tables are not.
        return firstColumn(connection, QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c "
                                                      "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                                      "WHERE n.nspname = pg_catalog.current_schema() "
                                                      "AND c.relkind IN ('r', 'p') ORDER BY c.relname"));
    }

    // Needs table.name set on entry. The oid is looked up first, so an unknown table throws before
    // anything is added.
    void readTable(TableSchema& table) override
    {
        const QVariant relid = tableId(table.name);
        // The filter and order must match those of positionOf: the nth row here is the column that
        // it numbers n.
        QSqlQuery columns = runQuery(connection,
                                     QStringLiteral("SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), "
                                                    "a.attnotnull FROM pg_catalog.pg_attribute a "
                                                    "WHERE a.attrelid = ? AND a.attnum > 0 AND NOT a.attisdropped "
                                                    "ORDER BY a.attnum"),
                                     {relid});
        while (columns.next())
            addLiveField(table, columns.value(0).toString(), columns.value(1).toString(), columns.value(2).toBool());

        // Gives one row per key column, the primary key's first because false sorts before true.
        // The indnkeyatts limit drops INCLUDE columns: an index on (a, b DESC) INCLUDE (c) yields
        // two rows, and only b's has the lowest option bit, which marks descending order.
        QSqlQuery indexes = runQuery(
            connection,
            QStringLiteral("SELECT ic.relname, i.indisprimary, i.indisunique, %1, (k.opt & 1) = 1 "
                           "FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid "
                           "CROSS JOIN LATERAL unnest(i.indkey::pg_catalog.int2[], i.indoption::pg_catalog.int2[]) "
                           "WITH ORDINALITY AS k(attnum, opt, ord) "
                           "WHERE i.indrelid = ? AND k.ord <= i.indnkeyatts "
                           "ORDER BY NOT i.indisprimary, ic.relname, k.ord")
                .arg(positionOf(QStringLiteral("i.indrelid"), QStringLiteral("k.attnum"))),
            {relid});
        QList<IndexKeyRow> indexRows;
        while (indexes.next())
            indexRows.append(IndexKeyRow{indexes.value(0).toString(), indexes.value(1).toBool(), indexes.value(2).toBool(),
                                         fieldPosition(indexes.value(3).toLongLong()), indexes.value(4).toBool()});
        addLiveIndexes(table, indexRows);

        QList<ReferencePairRow> referenceRows;
        // conrelid is the table that declares the key, so this pass finds the table's own foreign
        // keys.
        readReferences(referenceRows, referenceDependent,
                       referenceQuery("conrelid", "confrelid", "conkey", "confkey"), relid);
        // The same query with the sides swapped. A key that points at its own table is found by
        // both passes.
        readReferences(referenceRows, referenceMaster,
                       referenceQuery("confrelid", "conrelid", "confkey", "conkey"), relid);
        addLiveReferences(table, referenceRows);
    }

private:
    // The name must match exactly, case included; PostgreSQL stores names created without quotes
    // in lower case.
    QVariant tableId(const STRING& name)
    {
        QSqlQuery query = runQuery(connection,
                                   QStringLiteral("SELECT c.oid FROM pg_catalog.pg_class c "
                                                  "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                                  "WHERE c.relname = ? AND n.nspname = pg_catalog.current_schema() "
                                                  "AND c.relkind IN ('r', 'p')"),
                                   {toQString(name)});
        if (!query.next())
            throw DatabaseError(DatabaseError::unknownTable, name);
        return query.value(0);
    }

    // Appends without clearing, so two calls gather into one list in call order.
    void readReferences(QList<ReferencePairRow>& rows, int type, const QString& sql, const QVariant& relid)
    {
        QSqlQuery query = runQuery(connection, sql, {relid});
        // The type before the oid keeps the two readings of a self-referencing key apart, since
        // both carry the same oid.
        while (query.next())
            rows.append(ReferencePairRow{QString::number(type) + QLatin1Char(':') + query.value(0).toString(),
                                         query.value(1).toString(), type, query.value(2).toString(),
                                         fieldPosition(query.value(3).toLongLong()), fieldPosition(query.value(4).toLongLong())});
    }

    // A QSqlDatabase is a handle: the copy shares the caller's connection and opens no second one.
    QSqlDatabase connection;
};

} // namespace

std::unique_ptr<Catalog> makePostgresCatalog(const QSqlDatabase& connection)
{
    return std::make_unique<PostgresCatalog>(connection);
}

} // namespace qor::vcl::detail
