#include "qor/vcl/next_key.h"

#include <QString>
#include <QtGlobal>

#include <string>

#include "qor/vcl/database.h"
#include "qor/vcl/detail/thread_database.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/transaction.h"

namespace qor::vcl {

namespace {

// A column whose values nextKey draws, and the column of its condition (none: the
// whole table), in the order of the description file's tables.
struct KeyColumn {
    const char* table;
    const char* column;
    const char* conditionColumn;
};

constexpr KeyColumn keyColumns[] = {
    {"CATEGORIES", "ID", nullptr},
    {"C_ATTR_DEFS", "ID", nullptr},
    {"C_ATTR_VALUES", "ID", nullptr},
    {"ITEM_TREE", "ID", nullptr},
    {"I_FILES", "ID", nullptr},
    {"I_FILE_VERS", "ID", nullptr},
    {"I_FILE_VERS", "VERSION", "FILE_ID"}, // version numbers count within one document
    {"I_LOCAL_FOLDER", "ID", nullptr},
    {"I_STORAGE", "ID", nullptr},
    {"I_TASK_TYPES", "ID", nullptr},
    {"REMOTE_SERVER", "ID", nullptr},
    {"user_tab", "ID", nullptr},
};

bool sameName(const STRING& given, const char* known) { return CI_STRING(given) == known; }

// The key column that the names give, or BadIdentifierError.
const KeyColumn& keyColumn(const STRING& tableName, const STRING& columnName, const STRING& conditionColumn)
{
    for (const KeyColumn& key : keyColumns) {
        if (!sameName(tableName, key.table) || !sameName(columnName, key.column))
            continue;
        if (conditionColumn.isEmpty() ? key.conditionColumn == nullptr
                                      : key.conditionColumn && sameName(conditionColumn, key.conditionColumn))
            return key;
    }
    STRING named = tableName + "." + columnName;
    if (!conditionColumn.isEmpty())
        named += " where " + conditionColumn;
    throw BadIdentifierError(named);
}

// " where " the condition column " = :conditionValue", or nothing.
STRING conditionText(const KeyColumn& key)
{
    return key.conditionColumn ? STRING(" where ") + key.conditionColumn + " = :conditionValue" : STRING();
}

// On PostgreSQL the transactions that draw keys take their turn: a transaction-level
// lock (one for all tables, so that two of them cannot wait for each other's) is held
// from the first draw to the end of the transaction. Without it the client that lost a
// race loses the next one too: the winner draws again before the loser has rolled
// back, and a loop of inserts from two clients soon runs out of attempts. SQLite
// needs none: a transaction there holds the write lock from its start.
constexpr qint64 keyDrawLock = 0x4c65647261; // "Ledra"

void takeTurnToDraw(const STRING& databaseName)
{
    detail::ThreadDatabase& database = detail::threadDatabase(databaseName);
    if (database.connection.driverName() != QStringLiteral("QPSQL"))
        return;
    // Asked once per transaction, not at every draw (a tree check-in draws three keys
    // per file): the scope that took the lock holds it, or the scope around once it
    // committed; a scope rolled back is gone with whatever it took.
    for (const detail::TransactionLevel& level : database.levels)
        if (level.holdsKeyDrawTurn)
            return;
    const STRING sql = STRING("select pg_advisory_xact_lock(") + std::to_string(keyDrawLock).c_str() + ")";
    Query lock(databaseName, sql.getText());
    lock.open();
    if (!database.levels.empty())
        database.levels.back().holdsKeyDrawTurn = true;
}

// Whether the keys are drawn through the database's functions: a database under row
// security provides them, since a member's own max() would miss the rows he may not
// see and draw a key that another row holds.
bool drawsThroughFunctions(const STRING& databaseName)
{
    detail::ThreadDatabase& database = detail::threadDatabase(databaseName);
    if (database.keyFunctions < 0) {
        database.keyFunctions = 0;
        if (database.connection.driverName() == QStringLiteral("QPSQL")) {
            Query probe(databaseName, "select case when to_regproc('qor_max_key') is null then 0 else 1 end");
            probe.open();
            database.keyFunctions = probe.next() && probe.getInteger(0) != 0 ? 1 : 0;
        }
    }
    return database.keyFunctions == 1;
}

// The arguments that the key functions take first: the table, the column, the
// condition's column (null without one) and its value.
void bindKeyArguments(Query& query, const KeyColumn& key, int conditionValue)
{
    query.setText("keyTable", key.table);
    query.setText("keyColumn", key.column);
    if (key.conditionColumn)
        query.setText("conditionColumn", key.conditionColumn);
    else
        query.setNull("conditionColumn", ValueKind::text);
    query.setInteger("conditionValue", conditionValue);
}

int drawKey(const STRING& databaseName, const KeyColumn& key, int conditionValue)
{
    takeTurnToDraw(databaseName);
    if (drawsThroughFunctions(databaseName)) {
        Query query(databaseName, "select qor_max_key(:keyTable, :keyColumn, :conditionColumn, :conditionValue)");
        bindKeyArguments(query, key, conditionValue);
        query.open();
        return query.next() ? query.getInteger(0) + 1 : 1;
    }
    const STRING sql = STRING("select max(") + key.column + ") from " + key.table + conditionText(key);
    Query query(databaseName, sql.getText());
    if (key.conditionColumn)
        query.setInteger("conditionValue", conditionValue);
    query.open();
    // A null maximum (no rows) reads as 0.
    return query.next() ? query.getInteger(0) + 1 : 1;
}

// Whether a row of the key's table (within its condition) holds the value.
bool keyTaken(const STRING& databaseName, const KeyColumn& key, int conditionValue, int value)
{
    if (drawsThroughFunctions(databaseName)) {
        Query query(databaseName,
                    "select case when qor_key_taken(:keyTable, :keyColumn, :conditionColumn, :conditionValue, :keyValue) "
                    "then 1 else 0 end");
        bindKeyArguments(query, key, conditionValue);
        query.setInteger("keyValue", value);
        query.open();
        return query.next() && query.getInteger(0) != 0;
    }
    STRING sql = STRING("select count(*) from ") + key.table + conditionText(key);
    sql += key.conditionColumn ? " and " : " where ";
    sql += STRING(key.column) + " = :keyValue";
    Query query(databaseName, sql.getText());
    if (key.conditionColumn)
        query.setInteger("conditionValue", conditionValue);
    query.setInteger("keyValue", value);
    query.open();
    return query.next() && query.getLargeInteger(0) > 0;
}

} // namespace

int nextKey(const STRING& databaseName, const STRING& tableName, const STRING& columnName)
{
    return drawKey(databaseName, keyColumn(tableName, columnName, STRING()), 0);
}

int nextKey(const STRING& databaseName, const STRING& tableName, const STRING& columnName,
            const STRING& conditionColumn, int conditionValue)
{
    return drawKey(databaseName, keyColumn(tableName, columnName, conditionColumn), conditionValue);
}

std::vector<int> insertWithNewKeys(Query& insert, std::initializer_list<NewKey> keys)
{
    const STRING& databaseName = insert.databaseName();
    std::vector<const KeyColumn*> columns;
    for (const NewKey& key : keys)
        columns.push_back(&keyColumn(key.table, key.column, key.conditionColumn));

    for (int attempt = 1;; ++attempt) {
        std::vector<int> drawn;
        Transaction savepoint(databaseName);
        std::size_t k = 0;
        for (const NewKey& key : keys) {
            drawn.push_back(drawKey(databaseName, *columns[k++], key.conditionValue));
            insert.setInteger(key.parameter, drawn.back());
        }
        try {
            insert.execute();
        } catch (const DatabaseError&) {
            // On PostgreSQL nothing else runs in the transaction before this.
            savepoint.rollback();
            bool taken = false;
            k = 0;
            for (const NewKey& key : keys) {
                taken = taken || keyTaken(databaseName, *columns[k], key.conditionValue, drawn[k]);
                ++k;
            }
            if (!taken || attempt >= keyDrawAttempts)
                throw;
            continue;
        }
        savepoint.commit();
        return drawn;
    }
}

int insertWithNewKey(Query& insert, const NewKey& key) { return insertWithNewKeys(insert, {key}).front(); }

} // namespace qor::vcl
