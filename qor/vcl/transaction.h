#pragma once
// A transaction scope on the calling thread's connection to a named database
// (qor/vcl/database.h). The outermost scope of a thread begins a transaction (on
// SQLite an immediate one, which takes the write lock at once, so that what it reads
// stays true until it commits); a scope inside another takes a savepoint. Scopes
// nest strictly: the innermost one ends first.
//
// A scope that ends without commit, by an exception or otherwise, rolls back what
// was done inside it: the whole transaction, or back to its savepoint. On PostgreSQL
// a failed statement spoils the whole transaction until then, so work that may fail
// and go on runs in a scope of its own.
//
// Actions can be queued to run once the work is known to stay (after the outermost
// commit) or known to be undone (after the rollback that undoes it). A committed
// inner scope hands its actions to the scope around it; an inner scope that rolls
// back runs its rollback actions at once and drops the others.

#include <functional>

#include "qor/string.h"

namespace qor::vcl {

class Transaction {
public:
    // Begins the transaction or takes the savepoint. DatabaseError when the database
    // is not open or the statement fails.
    explicit Transaction(const STRING& databaseName);
    // Rolls back unless committed or rolled back; never throws.
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Commits the transaction (the outermost scope) or releases the savepoint; then,
    // for the outermost scope, runs the queued commit actions in their order (an
    // action's exception is raised once all have run; the commit stands). A commit
    // that fails rolls back, runs the rollback actions and raises DatabaseError.
    // DatabaseError "Transaction Not Innermost" when a scope inside this one is open.
    void commit();
    // Rolls back now; the rollback actions run, the last queued first. An action's
    // exception is dropped. DatabaseError "Transaction Not Innermost" as for commit.
    void rollback();

    void afterCommit(std::function<void()> action);
    void afterRollback(std::function<void()> action);

    bool isOutermost() const { return level == 0; }

private:
    void finish(bool committing);

    STRING databaseName;
    std::size_t level = 0; // scopes around this one
    bool active = true;
};

// How often runWriteTransaction runs its work when the database answers busy.
constexpr int writeTransactionAttempts = 5;

// Runs work in a small transaction of its own, which begins as a writer (on SQLite the
// write lock at once, after the connection's wait for another writer), and commits it;
// when the database answers busy (DatabaseBusyError, qor/vcl/errors.h), the whole of
// it runs again, writeTransactionAttempts times at most. For writes that a lookup
// found missing: the lookup's read is over before the work begins (Query::open). In an
// open transaction the work runs once, in a savepoint of it. What the work throws
// otherwise passes through, with the work undone.
void runWriteTransaction(const STRING& databaseName, const std::function<void()>& work);

} // namespace qor::vcl
