// The catalog reader of SQLite: sqlite_master for the tables and their CREATE
// statements, the table-valued pragmas for columns, indexes and foreign keys.
// Tables named sqlite_... are SQLite's own and left out.
//
// SQLite lists no index for a rowid table's single INTEGER PRIMARY KEY: an unnamed
// primary index is made up for it, and the column counts as NOT NULL, as it cannot
// hold one. Foreign keys are named from the CREATE statement; a table's MASTER
// references are the other tables' foreign keys that point at it.

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <map>

#include "qor/vcl/detail/catalog.h"
#include "qor/vcl/detail/qt_text.h"
#include "qor/vcl/detail/query.h"
#include "qor/vcl/detail/sqlite_table_sql.h"
#include "qor/vcl/errors.h"

namespace qor::vcl::detail {

namespace {

struct Column {
    QString name;
    QString type;
    bool notNull = false;
};

struct TableInfo {
    QString createSql;
    QList<Column> columns;
    QStringList primaryKey; // in key order
};

struct ForeignKey {
    QString name;
    QString table;
    QStringList from;
    QStringList to; // the referenced table's primary key where the statement names no columns
};

class SqliteCatalog : public Catalog {
public:
    explicit SqliteCatalog(const QSqlDatabase& connection) : connection(connection) {}

    QStringList tableNames() override
    {
        return firstColumn(connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                      "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    }

    void readTable(TableSchema& table) override
    {
        const QString name = toQString(table.name);
        const TableInfo& info = tableInfo(name);
        if (info.createSql.isNull())
            throw DatabaseError(DatabaseError::unknownTable, table.name);

        QList<IndexKeyRow> indexRows = listedIndexes(name);
        const bool hasPrimaryIndex = !indexRows.isEmpty() && indexRows.first().primary;
        const bool rowidKey = !hasPrimaryIndex && info.primaryKey.size() == 1;
        for (const Column& column : info.columns) {
            const bool isRowid = rowidKey && column.name.compare(info.primaryKey.first(), Qt::CaseInsensitive) == 0;
            addLiveField(table, column.name, column.type, column.notNull || isRowid);
        }
        if (rowidKey)
            indexRows.prepend(IndexKeyRow{QString(), true, true, position(info, info.primaryKey.first()), false});
        addLiveIndexes(table, indexRows);
        addLiveReferences(table, referenceRows(name));
    }

private:
    const TableInfo& tableInfo(const QString& name)
    {
        const QString key = name.toLower(); // SQLite's names are case-insensitive
        auto cached = tables.find(key);
        if (cached != tables.end())
            return cached->second;
        TableInfo info;
        QSqlQuery master = runQuery(
            connection, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"), {name});
        if (master.next()) {
            info.createSql = master.value(0).toString();
            if (info.createSql.isNull())
                info.createSql = QStringLiteral(""); // known, though without a statement
        }
        QSqlQuery columns = runQuery(
            connection, QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?) ORDER BY cid"), {name});
        QList<QPair<int, QString>> keyParts;
        while (columns.next()) {
            info.columns.append(Column{columns.value(0).toString(), columns.value(1).toString(), columns.value(2).toInt() != 0});
            if (columns.value(3).toInt() > 0)
                keyParts.append({columns.value(3).toInt(), columns.value(0).toString()});
        }
        std::sort(keyParts.begin(), keyParts.end());
        for (const auto& part : keyParts)
            info.primaryKey.append(part.second);
        return tables.emplace(key, info).first->second;
    }

    static uint16_t position(const TableInfo& info, const QString& column)
    {
        for (qsizetype i = 0; i < info.columns.size(); ++i)
            if (info.columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
                return fieldPosition(i + 1);
        return 0;
    }

    // The indexes SQLite lists, the primary key's first.
    QList<IndexKeyRow> listedIndexes(const QString& name)
    {
        QSqlQuery query = runQuery(connection,
                                   QStringLiteral("SELECT il.name, il.origin = 'pk', il.\"unique\", ii.cid, ii.\"desc\" "
                                                  "FROM pragma_index_list(?) AS il, pragma_index_xinfo(il.name) AS ii "
                                                  "WHERE ii.key = 1 ORDER BY il.origin <> 'pk', il.name, ii.seqno"),
                                   {name});
        QList<IndexKeyRow> rows;
        while (query.next()) {
            const qint64 column = query.value(3).toLongLong(); // -1 the rowid, -2 an expression
            rows.append(IndexKeyRow{query.value(0).toString(), query.value(1).toBool(), query.value(2).toBool(),
                                    column >= 0 ? fieldPosition(column + 1) : uint16_t{0}, query.value(4).toBool()});
        }
        return rows;
    }

    QList<ForeignKey> foreignKeys(const QString& name)
    {
        // SQLite numbers a table's foreign keys from the last one written.
        QSqlQuery query = runQuery(
            connection,
            QStringLiteral("SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?) ORDER BY id DESC, seq"),
            {name});
        QList<ForeignKey> keys;
        qint64 lastId = -1;
        while (query.next()) {
            if (keys.isEmpty() || query.value(0).toLongLong() != lastId) {
                lastId = query.value(0).toLongLong();
                keys.append(ForeignKey{QString(), query.value(1).toString(), {}, {}});
            }
            keys.last().from.append(query.value(2).toString());
            keys.last().to.append(query.value(3).toString());
        }
        QList<DeclaredForeignKey> declared = declaredForeignKeys(tableInfo(name).createSql);
        for (ForeignKey& key : keys) {
            if (key.to.first().isEmpty())
                key.to = tableInfo(key.table).primaryKey;
            key.name = takeName(declared, key);
        }
        return keys;
    }

    // The name of the first declaration of the same columns and table, used up.
    static QString takeName(QList<DeclaredForeignKey>& declared, const ForeignKey& key)
    {
        for (qsizetype i = 0; i < declared.size(); ++i) {
            const DeclaredForeignKey& candidate = declared[i];
            if (candidate.table.compare(key.table, Qt::CaseInsensitive) != 0 || candidate.columns.size() != key.from.size())
                continue;
            bool same = true;
            for (qsizetype c = 0; c < key.from.size(); ++c)
                same = same && candidate.columns[c].compare(key.from[c], Qt::CaseInsensitive) == 0;
            if (same)
                return declared.takeAt(i).name;
        }
        return QString();
    }

    void addPairs(QList<ReferencePairRow>& rows, const QString& group, const ForeignKey& key, int type,
                  const QString& otherTable, const TableInfo& thisInfo, const TableInfo& otherInfo)
    {
        const QStringList& thisColumns = type == referenceDependent ? key.from : key.to;
        const QStringList& otherColumns = type == referenceDependent ? key.to : key.from;
        for (qsizetype i = 0; i < thisColumns.size(); ++i)
            rows.append(ReferencePairRow{group, key.name, type, otherTable, position(thisInfo, thisColumns[i]),
                                         i < otherColumns.size() ? position(otherInfo, otherColumns[i]) : uint16_t{0}});
    }

    // The table's own foreign keys (DEPENDENT), then those of every table that
    // point at it (MASTER).
    QList<ReferencePairRow> referenceRows(const QString& name)
    {
        QList<ReferencePairRow> rows;
        int group = 0;
        for (const ForeignKey& key : foreignKeys(name))
            addPairs(rows, QString::number(group++), key, referenceDependent, key.table, tableInfo(name), tableInfo(key.table));
        for (const QString& other : tableNames()) {
            for (const ForeignKey& key : foreignKeys(other))
                if (key.table.compare(name, Qt::CaseInsensitive) == 0)
                    addPairs(rows, QString::number(group++), key, referenceMaster, other, tableInfo(name), tableInfo(other));
        }
        return rows;
    }

    QSqlDatabase connection;
    std::map<QString, TableInfo> tables; // by lower-case name; references to entries stay valid
};

} // namespace

std::unique_ptr<Catalog> makeSqliteCatalog(const QSqlDatabase& connection)
{
    return std::make_unique<SqliteCatalog>(connection);
}

} // namespace qor::vcl::detail
