#pragma once
// For the database layer's own use: what the calling thread holds of one named
// database (qor/vcl/database.h): its connection and the transaction scopes open on
// it (qor/vcl/transaction.h), the innermost last; on SQLite the statements it has
// prepared (statement_cache.h).

#include <QSqlDatabase>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "qor/string.h"
#include "qor/vcl/detail/statement_cache.h"

namespace qor::vcl::detail {

// One transaction scope: the actions queued for after the commit and after a rollback.
struct TransactionLevel {
    std::vector<std::function<void()>> afterCommit;
    std::vector<std::function<void()>> afterRollback;
    // PostgreSQL: the scope took the turn to draw keys (qor/vcl/next_key.h) or was
    // handed it by a committed scope inside it.
    bool holdsKeyDrawTurn = false;
};

struct ThreadDatabase {
    QSqlDatabase connection;
    std::vector<TransactionLevel> levels;
    // None on other engines: a PostgreSQL statement prepared on the server may not
    // outlive a change of the tables it reads.
    std::shared_ptr<StatementCache> statements;
    // Tells this connection from every other the process opened, also one opened later
    // under the same name.
    uint64_t serial = 0;
    // PostgreSQL: whether the database draws keys through its own functions
    // (qor_max_key, qor_key_taken), which see the rows that row security hides;
    // asked at the first draw. -1 not asked yet, 0 no, 1 yes.
    int keyFunctions = -1;
};

// The calling thread's record of the database, its connection as threadConnection
// (qor/vcl/database.h) gives it, with the same failures.
ThreadDatabase& threadDatabase(const STRING& databaseName);

} // namespace qor::vcl::detail
