// Transaction scopes on both engines: the outermost commits or rolls back everything,
// inner ones their savepoint, a failed statement inside an inner scope leaves the
// outer one usable (PostgreSQL would spoil it otherwise), and the queued actions run
// once the fate of the work is known.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "qor/vcl/errors.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"
#include "tests/support/repository_databases.h"

namespace {

using namespace qor_test;
using qor::vcl::Query;
using qor::vcl::Transaction;

// Parameterized fixture that gives each test a way to write rows to config, to read back what is
// left there, and to log which queued actions ran.
class Transactions : public RepositoryTest {
protected:
    // Static, so that a lambda without captures can call it too.
    static void addEntry(const char* name)
    {
        Query insert(databaseName, "insert into config ( entry_name, int_value ) values ( :entry_name, 1 )");
        insert.setText("entry_name", name);
        insert.execute();
    }

    // The entries other than dbVersion, in name order, joined by blanks.
    std::string entries() const
    {
        QSqlQuery query(connection());
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(query.exec(QStringLiteral("select entry_name from config where entry_name <> 'dbVersion' "
                                              "order by entry_name")));
        std::string names;
        while (query.next())
            names += (names.empty() ? "" : " ") + query.value(0).toString().toStdString();
        return names;
    }

    std::vector<std::string> ran;
    std::function<void()> note(const char* what)
    {
        // The name is logged when the action runs, not when it is queued, so ran shows the running
        // order. The lambda keeps the bare pointer, so what must outlive it, as the literals
        // passed here do.
        return [this, what] { ran.emplace_back(what); };
    }
};

TEST_P(Transactions, TheOutermostScopeCommitsOrRollsBackEverything)
{
    {
        Transaction scope(databaseName);
        EXPECT_TRUE(scope.isOutermost());
        addEntry("a");
        scope.commit();
    }
    EXPECT_EQ(entries(), "a");
    EXPECT_EQ(outcome([&] {
                  Transaction scope(databaseName);
                  addEntry("b");
                  {
                      Transaction inner(databaseName);
                      EXPECT_FALSE(inner.isOutermost());
                      addEntry("c");
                      inner.commit();
                  }
                  // The exception leaves the outer scope uncommitted, so c is lost along with b
                  // although the inner scope had committed: an inner commit only hands its work to
                  // the scope around it.
                  throw qor::LibraryException("Stop");
              }),
              "LibraryException: Stop");
    EXPECT_EQ(entries(), "a");
    {
        Transaction scope(databaseName);
        addEntry("d");
    } // left without commit
    EXPECT_EQ(entries(), "a");
}

TEST_P(Transactions, AnInnerScopeUndoesOnlyItsOwnWork)
{
    Transaction scope(databaseName);
    addEntry("a");
    {
        Transaction inner(databaseName);
        addEntry("b");
        // Takes back b alone. The outer scope goes on with a, and a second inner scope can be
        // opened at the same depth.
        inner.rollback();
    }
    {
        Transaction inner(databaseName);
        addEntry("c");
        inner.commit();
    }
    scope.commit();
    EXPECT_EQ(entries(), "a c");
}

// A walk opens scopes of the same depths again and again (their statements are
// prepared once on SQLite): in every round each still undoes or keeps its own work.
TEST_P(Transactions, ScopesOfTheSameDepthsUsedAgainInLaterTransactionsUndoOnlyTheirOwnWork)
{
    for (int round = 1; round <= 3; ++round) {
        Transaction scope(databaseName);
        for (const char* inner : {"a", "b", "c"}) {
            const bool keep = std::string(inner) != "b";
            Transaction middle(databaseName);
            {
                Transaction innermost(databaseName);
                // The round number keeps the names apart, as in 1a or 3c. The innermost scope
                // always commits, so whether the entry stays depends on middle, and then on the
                // round's outer scope.
                addEntry((std::to_string(round) + inner).c_str());
                innermost.commit();
            }
            if (keep)
                middle.commit();
            else
                middle.rollback();
        }
        // The second round's whole transaction goes.
        if (round != 2)
            scope.commit();
    }
    // Every b went with its middle scope, and round 2 left its outer scope without commit.
    EXPECT_EQ(entries(), "1a 1c 3a 3c");
}

// Scopes at three depths, each ending by commit or rollback, taken again and again as a
// walk takes them for every file (SQLite keeps their statements prepared): each time
// exactly the work of the scopes that stay is kept.
TEST_P(Transactions, ScopesTakenAgainAndAgainKeepExactlyTheWorkOfThoseThatStay)
{
    struct Case {
        bool innerCommits;
        bool middleCommits;
        bool outerCommits;
        const char* kept;
    };
    // Each kept text follows from the three endings. With inner committed, middle rolled back and
    // outer committed, c has joined b in middle and both go, leaving a. An outer rollback leaves
    // nothing, whatever the inner scopes did.
    const Case cases[] = {
        {true, true, true, "a b c"}, {false, true, true, "a b"}, {true, false, true, "a"},
        {false, false, true, "a"},   {true, true, false, ""},    {false, true, false, ""},
    };
    const auto end = [](Transaction& scope, bool commits) {
        if (commits)
            scope.commit();
        else
            scope.rollback();
    };
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(round) + ": " + c.kept);
            {
                Transaction outer(databaseName);
                addEntry("a");
                {
                    Transaction middle(databaseName);
                    addEntry("b");
                    {
                        Transaction inner(databaseName);
                        addEntry("c");
                        end(inner, c.innerCommits);
                    }
                    end(middle, c.middleCommits);
                }
                end(outer, c.outerCommits);
            }
            EXPECT_EQ(entries(), c.kept);
            // The next case enters the same names again, and entry_name refuses duplicates, so
            // rows left here would make its inserts fail.
            Query clear(databaseName, "delete from config where entry_name <> 'dbVersion'");
            clear.execute();
        }
    }
}

TEST_P(Transactions, AFailedStatementInAnInnerScopeLeavesTheOuterOneUsable)
{
    Transaction scope(databaseName);
    addEntry("a");
    // Only the failure itself is checked, not its message. The exception skips the commit, so
    // inner rolls back to its savepoint on the way out, and the insert of b below proves that the
    // outer scope still works.
    EXPECT_NE(outcome([] {
                  Transaction inner(databaseName);
                  addEntry("a"); // the same entry_name again: the key refuses it
                  inner.commit();
              }),
              "ok");
    addEntry("b");
    scope.commit();
    EXPECT_EQ(entries(), "a b");
}

TEST_P(Transactions, QueuedActionsRunOnceTheFateOfTheWorkIsKnown)
{
    {
        Transaction scope(databaseName);
        scope.afterCommit(note("outer committed"));
        scope.afterRollback(note("outer undone"));
        {
            Transaction kept(databaseName);
            kept.afterCommit(note("kept committed"));
            kept.afterRollback(note("kept undone"));
            kept.commit();
        }
        {
            Transaction dropped(databaseName);
            dropped.afterCommit(note("dropped committed"));
            dropped.afterRollback(note("dropped undone first"));
            dropped.afterRollback(note("dropped undone last"));
        }
        // The dropped scope's fate is settled as soon as it ends, so its rollback actions run at
        // once, last queued first, and its commit action never runs. Nothing of kept shows yet,
        // although it has committed: its actions wait for the outer scope.
        EXPECT_EQ(ran, (std::vector<std::string>{"dropped undone last", "dropped undone first"}));
        ran.clear();
        scope.commit();
    }
    // Commit actions run in the order they were queued, those of the kept inner scope included.
    EXPECT_EQ(ran, (std::vector<std::string>{"outer committed", "kept committed"}));
    ran.clear();
    {
        Transaction scope(databaseName);
        scope.afterCommit(note("outer committed"));
        scope.afterRollback(note("outer undone"));
        // Shares the block with scope and is declared after it, so it is destroyed first, as the
        // innermost scope must be.
        Transaction kept(databaseName);
        kept.afterRollback(note("kept undone"));
        kept.commit();
    }
    // The outer scope was left without commit, which also undoes the work of kept, so both
    // rollback actions run, in reverse order.
    EXPECT_EQ(ran, (std::vector<std::string>{"kept undone", "outer undone"}));
}

TEST_P(Transactions, OnlyTheInnermostScopeEnds)
{
    Transaction scope(databaseName);
    Transaction inner(databaseName);
    // The refusal does no harm to either scope: inner can still commit, and then scope.
    EXPECT_EQ(outcome([&] { scope.commit(); }), "DatabaseError: Transaction Not Innermost: ledraDB");
    inner.commit();
    addEntry("a");
    scope.commit();
    EXPECT_EQ(entries(), "a");
}

TEST_P(Transactions, AWriteTransactionRunsAgainWholeWhenTheDatabaseIsBusy)
{
    const auto busy = [] { throw qor::vcl::DatabaseBusyError(qor::vcl::DatabaseError::queryFailed, databaseName); };
    // Counted outside the action, so the number survives the rollbacks. The attempts write try1,
    // try2 and try3, and the first two are undone with their transactions.
    int attempts = 0;
    qor::vcl::runWriteTransaction(databaseName, [&] {
        addEntry(("try" + std::to_string(++attempts)).c_str());
        if (attempts < 3)
            busy();
    });
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(entries(), "try3") << "the busy attempts undone";

    attempts = 0;
    EXPECT_EQ(outcome([&] {
                  qor::vcl::runWriteTransaction(databaseName, [&] {
                      ++attempts;
                      busy();
                  });
              }),
              "DatabaseBusyError: Database Query Failed: ledraDB");
    EXPECT_EQ(attempts, qor::vcl::writeTransactionAttempts) << "a few times at most";

    // Other failures pass at once, and inside a transaction nothing runs twice.
    attempts = 0;
    EXPECT_NE(outcome([&] {
                  qor::vcl::runWriteTransaction(databaseName, [&] {
                      ++attempts;
                      Query(databaseName, "insert into no_table values ( 1 )").execute();
                  });
              }),
              "ok");
    EXPECT_EQ(attempts, 1);
    attempts = 0;
    // With this scope already open, the busy error reaches the caller after a single attempt,
    // since a repeat could not start the outer work again.
    Transaction outer(databaseName);
    EXPECT_EQ(outcome([&] {
                  qor::vcl::runWriteTransaction(databaseName, [&] {
                      ++attempts;
                      busy();
                  });
              }),
              "DatabaseBusyError: Database Query Failed: ledraDB");
    EXPECT_EQ(attempts, 1);
}

// Runs each test above once per engine, with engineName supplying the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, Transactions, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
