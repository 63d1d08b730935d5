// The walks in key order on both engines: every row once, in key order, across batch
// ends, also while the walker changes the rows it was handed and adds others; a
// walk ended by its walker; a key of two columns.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qor/vcl/keyed_walk.h"
#include "qor/vcl/query.h"
#include "tests/support/repository_databases.h"

namespace {

using namespace qor_test;
using qor::vcl::Query;

class KeyedWalk : public RepositoryTest {
protected:
    void addStorage(int id) const
    {
        execute(connection(), {("insert into I_STORAGE ( ID, USAGE_COUNT, FILE_PATH ) values ( " + std::to_string(id) +
                                ", 1, 'f' )")
                                   .c_str()});
    }

    // The ids of I_STORAGE walked with the batch size; each row's usage count raised as
    // it is handed on, the ids in addWhenSeen added when their key comes round.
    std::vector<int> walkStorage(int batchRows, int stopAt = 0, std::vector<std::pair<int, int>> addWhenSeen = {})
    {
        std::vector<int> seen;
        const bool complete = qor::vcl::walkInKeyOrder<int>(
            databaseName, "select ID from I_STORAGE where ID > :lastId order by ID", {"lastId"},
            [](const Query& row) { return row.getInteger("ID"); }, [](int id) { return std::vector<int64_t>{id}; },
            [&](int id) {
                seen.push_back(id);
                Query raise(databaseName, "update I_STORAGE set USAGE_COUNT = USAGE_COUNT + 1 where ID = :id");
                raise.setInteger("id", id);
                raise.execute();
                for (const auto& [when, add] : addWhenSeen)
                    if (when == id)
                        addStorage(add);
                return id != stopAt;
            },
            batchRows);
        EXPECT_EQ(complete, stopAt == 0);
        return seen;
    }
};

TEST_P(KeyedWalk, EveryRowOnceInKeyOrderAcrossTheBatches)
{
    for (int id : {7, 3, 9, 1, 5, 11})
        addStorage(id);
    const struct {
        const char* name;
        int batchRows;
    } cases[] = {{"one row a batch", 1}, {"two, the last batch full", 2}, {"four, the last batch short", 4},
                 {"one batch", 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walkStorage(c.batchRows), (std::vector<int>{1, 3, 5, 7, 9, 11}));
    }
    EXPECT_EQ(firstValue("select sum(USAGE_COUNT) from I_STORAGE"), std::to_string(6 + 4 * 6))
        << "each row changed once per walk";
}

TEST_P(KeyedWalk, RowsAddedDuringTheWalkAreSeenWhenTheirKeyLiesAhead)
{
    for (int id : {10, 20, 30, 40})
        addStorage(id);
    // At 20: 25 ahead, beyond the batch read; 5 behind, never seen.
    EXPECT_EQ(walkStorage(2, 0, {{20, 25}, {20, 5}}), (std::vector<int>{10, 20, 25, 30, 40}));
}

TEST_P(KeyedWalk, TheWalkerEndsTheWalk)
{
    for (int id = 1; id <= 6; ++id)
        addStorage(id);
    EXPECT_EQ(walkStorage(2, 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(walkStorage(2, 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_P(KeyedWalk, AKeyOfTwoColumns)
{
    for (const char* row : {"3, 1", "1, 2", "2, 5", "1, 1", "2, 0"})
        execute(connection(), {(std::string("insert into I_EXIF_DATA ( ITEM_ID, VERSION ) values ( ") + row + " )").c_str()});
    using Key = std::vector<int64_t>;
    std::vector<std::string> seen;
    EXPECT_TRUE(qor::vcl::walkInKeyOrder<Key>(
        databaseName,
        "select ITEM_ID, VERSION from I_EXIF_DATA where ITEM_ID > :lastItem or ( ITEM_ID = :lastItem2 and VERSION > "
        ":lastVersion ) order by ITEM_ID, VERSION",
        {"lastItem", "lastItem2", "lastVersion"},
        [](const Query& row) { return Key{row.getInteger("ITEM_ID"), row.getInteger("VERSION")}; },
        [](const Key& key) { return Key{key[0], key[0], key[1]}; },
        [&](const Key& key) {
            seen.push_back(std::to_string(key[0]) + "/" + std::to_string(key[1]));
            return true;
        },
        2));
    EXPECT_EQ(seen, (std::vector<std::string>{"1/1", "1/2", "2/0", "2/5", "3/1"}));
}

TEST_P(KeyedWalk, AnEmptyTableIsNoRow)
{
    EXPECT_EQ(walkStorage(2), std::vector<int>());
}

INSTANTIATE_TEST_SUITE_P(Engines, KeyedWalk, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
