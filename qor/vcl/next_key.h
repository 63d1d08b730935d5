#pragma once
// New keys of the repository's rows: a column's largest value plus one. Two clients
// may draw the same number at once; the insert that loses runs again with a new one
// (insertWithNewKeys), so that neither fails and no two rows share a key. So that the
// loser of one race does not lose every next one, transactions that draw keys take
// their turn: on PostgreSQL the first draw of a transaction waits for a lock that the
// transaction then holds to its end; on SQLite a transaction holds the write lock
// from its start anyway (qor/vcl/transaction.h). Outside a transaction the lock ends
// with the draw.
//
// Only the key columns of the repository's tables (Source/ledraDb/LEDRA.XML) go into
// the SQL, compared without regard to case; a condition is a column and an integer
// bound as a parameter, not a text.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "qor/string.h"
#include "qor/vcl/query.h"

namespace qor::vcl {

// How often an insert draws its keys anew before it gives up.
constexpr int keyDrawAttempts = 20;

// The largest value of the column plus one; 1 when the table (or the rows where
// conditionColumn holds conditionValue) has none. Runs on the calling thread's
// connection to the database of that name. BadIdentifierError "Bad identifier: "
// table "." column (and " where " the condition column) for a column that is no key
// column of the repository or a condition it does not take; nothing runs then.
// DatabaseError when the database is not open or the query fails.
int nextKey(const STRING& databaseName, const STRING& tableName, const STRING& columnName);
int nextKey(const STRING& databaseName, const STRING& tableName, const STRING& columnName,
            const STRING& conditionColumn, int conditionValue);

// One key of a new row: the insert's parameter that takes it and the column it is
// drawn from by nextKey (with its condition when conditionColumn is not empty).
struct NewKey {
    NewKey(const char* parameter, const STRING& table, const STRING& column)
        : parameter(parameter), table(table), column(column)
    {
    }
    NewKey(const char* parameter, const STRING& table, const STRING& column, const STRING& conditionColumn,
           int conditionValue)
        : parameter(parameter), table(table), column(column), conditionColumn(conditionColumn),
          conditionValue(conditionValue)
    {
    }

    const char* parameter;
    STRING table;
    STRING column;
    STRING conditionColumn;
    int conditionValue = 0;
};

// Runs the insert (its other parameters set) with every key drawn by nextKey, inside
// a savepoint of its own (qor/vcl/transaction.h; a transaction when none is open).
// When the insert fails and a drawn key now exists, another client took it: the
// savepoint is rolled back and the keys are drawn again, up to keyDrawAttempts
// times in all. Returns the keys inserted, in the order given. Any other failure, and
// the last one, is raised with the insert's rolled back.
std::vector<int> insertWithNewKeys(Query& insert, std::initializer_list<NewKey> keys);
// The same for one key; returns it.
int insertWithNewKey(Query& insert, const NewKey& key);

} // namespace qor::vcl
