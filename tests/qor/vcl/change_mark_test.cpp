// The change mark on both engines: it stays while the database is only read, and moves
// with every commit, the calling thread's own and another connection's, and with a new
// connection of the thread.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "qor/vcl/change_mark.h"
#include "qor/vcl/query.h"
#include "tests/support/repository_databases.h"

namespace {

using namespace qor_test;
using qor::vcl::changeMark;
using qor::vcl::Query;

class ChangeMarks : public RepositoryTest {
protected:
    static std::string mark() { return changeMark(databaseName).getText(); }

    static void addEntry(const char* name)
    {
        Query insert(databaseName, "insert into config ( entry_name, int_value ) values ( :entry_name, 1 )");
        insert.setText("entry_name", name);
        insert.execute();
    }
    static int entries()
    {
        Query count(databaseName, "select count(*) from config");
        count.open();
        count.next();
        return count.getInteger(0);
    }
    // The work on the connection of a thread of its own, as another client.
    static void elsewhere(const std::function<void()>& work)
    {
        std::thread client(work);
        client.join();
    }
};

// PostgreSQL's mark moves with writes to other databases of the server too, which
// other tests may make at the same time: that a read leaves it is asked until once no
// such write came between.
TEST_P(ChangeMarks, StaysWhileReadAndMovesWithEveryCommit)
{
    const auto leftByReads = [] {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const std::string before = mark();
            entries();
            elsewhere([] { entries(); });
            if (mark() == before)
                return true;
        }
        return false;
    };
    EXPECT_FALSE(mark().empty());
    EXPECT_TRUE(leftByReads());

    const std::string beforeOwn = mark();
    addEntry("own");
    EXPECT_NE(mark(), beforeOwn) << "this thread's own write";

    const std::string beforeOther = mark();
    elsewhere([] { addEntry("other"); });
    EXPECT_NE(mark(), beforeOther) << "another connection's write";

    // A new connection of this thread tells itself from the old one.
    const std::string beforeReopen = mark();
    database.close();
    database.open();
    EXPECT_NE(mark(), beforeReopen);
    EXPECT_TRUE(leftByReads()) << "on the new connection";
}

INSTANTIATE_TEST_SUITE_P(Engines, ChangeMarks, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
