// Users and groups: the lookups and their cache, the user list, and the rebuild of the
// closure of groups, on both engines.

#include <gtest/gtest.h>

#include <string>
#include <cstdio>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "qor/vcl/database.h"
#include "qor/vcl/users.h"
#include "tests/support/user_rows.h"

namespace {

using namespace qor_test;
using qor::vcl::UserOrGroup;

class Users : public UserRows {};

// Each case builds the groups around user 1, rebuilds the closure and checks it twice: in the
// order updateRights leaves in the record, and as the pairs stored in u_rights. In the first case
// user 1 is in 5 and 5 is in 9, so that branch is followed to its end before the department 7 is
// taken, which gives "5,9,7".
TEST_P(Users, TheClosureFollowsGroupsDepthFirst)
{
    // The user 1 has department 7.
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> groups;  // id, department
        std::vector<std::pair<int, int>> members; // group, member
        // The order is part of the expectation here, since it shows the walk: a group's own
        // department (8 under group 5) comes before the user's department 7.
        const char* groupsText;
        // The same groups as stored for user 1, in ascending order; a group reached twice stands
        // here once.
        const char* pairs;
    } cases[] = {
        // In group 5, which is in group 9.
        {"the example", {{5, 0}, {9, 0}, {7, 0}}, {{5, 1}, {9, 5}}, "5,9,7", "5,7,9"},
        {"groups in each other", {{5, 0}, {6, 0}}, {{5, 1}, {6, 5}, {5, 6}}, "5,6,7", "5,6,7"},
        {"a department that is also a membership", {{7, 0}}, {{7, 1}}, "7", "7"},
        {"a group's department", {{5, 8}, {8, 0}}, {{5, 1}}, "5,8,7", "5,7,8"},
        {"a group that is gone", {}, {{4, 1}}, "4,7", "4,7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        execute(connection(), {"delete from u_member", "delete from user_tab"});
        // Lookups can answer from this cache, so the records of the case before must go along with
        // their rows.
        qor::vcl::userCache.clear();
        addUser(1, "u", qor::vcl::loginEnabled, "", 7);
        for (const auto& [id, department] : c.groups)
            addGroup(id, "g" + std::to_string(id), department);
        // A member may itself be a group: {9, 5} puts group 5 into group 9.
        for (const auto& [group, member] : c.members)
            addMember(group, member);
        // No expected list holds 99, so the rebuild has to remove old pairs and not just add new
        // ones.
        execute(connection(), {"insert into u_rights ( user_id, group_id ) values ( 1, 99 )"}); // stale
        UserOrGroup user;
        qor::vcl::loadUserById(databaseName, 1, user);
        // The same record is passed for both arguments, and its groups are read back from it
        // below.
        qor::vcl::updateRights(databaseName, user, user);
        EXPECT_EQ(bytes(user.groups), c.groupsText);
        EXPECT_EQ(rightsOf(1), c.pairs);
        // The deletes at the start of a round leave u_rights alone, so its pairs are removed here
        // before the next case.
        execute(connection(), {"delete from u_rights"});
    }
}

// A failure other than a pair already there is raised, and the rebuild is undone
// whole: the closure of before stays.
TEST_P(Users, AFailingRebuildIsRaisedAndLeavesTheClosureAsItWas)
{
    addUser(1, "u");
    for (int g : {5, 9})
        addGroup(g, "g" + std::to_string(g));
    addMember(5, 1);
    addMember(9, 5);
    // No membership leads to 99, so this pair can only be there afterwards if the old closure
    // survived.
    execute(connection(), {"insert into u_rights ( user_id, group_id ) values ( 1, 99 )"});
    // The database refuses the pair (1, 9).
    if (GetParam() == Engine::sqlite) {
        // In SQLite, raise(abort) takes back the failing statement but leaves an open transaction
        // standing, so earlier steps of a rebuild vanish only through a rollback.
        execute(connection(), {"create trigger refuse_nine before insert on u_rights when new.group_id = 9 "
                               "begin select raise(abort, 'pair refused'); end"});
    } else {
        // PostgreSQL needs a function for the trigger to call; returning new lets the pairs other
        // than 9 through.
        execute(connection(), {"create function refuse_nine() returns trigger language plpgsql as $$begin "
                               "if new.group_id = 9 then raise exception 'pair refused'; end if; return new; end$$",
                               "create trigger refuse_nine before insert on u_rights for each row "
                               "execute function refuse_nine()"});
    }
    UserOrGroup user;
    qor::vcl::loadUserById(databaseName, 1, user);
    const std::string failure = outcome([&] { qor::vcl::updateRights(databaseName, user, user); });
    // A search from the right that starts at position 0 can match only at the very beginning, so
    // this tests the prefix.
    EXPECT_EQ(failure.rfind("DatabaseError: ", 0), 0u) << failure;
    EXPECT_NE(failure.find("pair refused"), std::string::npos) << failure;
    // Seeing 99 alone proves both halves: the old pair is back, and the pair (1, 5) did not stay
    // behind.
    EXPECT_EQ(rightsOf(1), "99");
}

// The other client is another process with a connection and a cache of its own.
TEST_P(Users, TwoClientsRebuildingOneUserBothSucceed)
{
    addUser(1, "u");
    // Builds a chain: user 1 is in 10, 10 is in 11, and so on up to 28 in 29. The closure
    // therefore holds 20 groups, which makes a rebuild long enough to meet the other one.
    for (int g = 10; g < 30; ++g) {
        addGroup(g, "g" + std::to_string(g));
        addMember(g, g == 10 ? 1 : g - 1);
    }
    constexpr int rounds = 20;
    // Runs in both processes, each with its own database name. A fresh record with just the id is
    // used per round, so no groups carry over from the round before; the result is "ok" or the
    // text of the exception.
    auto rebuild = [](const char* name) {
        return outcome([&] {
            for (int round = 0; round < rounds; ++round) {
                UserOrGroup user;
                user.id = 1;
                qor::vcl::updateRights(name, user, user);
            }
        });
    };
    // Output still waiting in the stdio buffers would be copied into the child and could then be
    // written twice.
    std::fflush(nullptr);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The child must not return into the test runner, so an exception is caught here and both
        // ways out end in _exit. Status 0 means success, 1 a failed rebuild, and 2 an exception
        // outside the rebuild, for instance while opening.
        const std::string failure = outcome([&] {
            qor::vcl::Database own("LEDRA", "otherClient");
            own.open();
            const std::string result = rebuild("otherClient");
            if (result != "ok")
                std::fprintf(stderr, "the other client: %s\n", result.c_str());
            // _exit runs no destructors, so the connection is closed by hand first.
            own.close();
            ::_exit(result == "ok" ? 0 : 1);
        });
        std::fprintf(stderr, "the other client: %s\n", failure.c_str());
        ::_exit(2);
    }
    // An EXPECT, not an ASSERT: after a failure here the child must still be waited for.
    EXPECT_EQ(rebuild(databaseName), "ok");
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other client failed (its words stand above)";
    // The 20 groups of the chain, once each, although both clients wrote them.
    EXPECT_EQ(firstValue("select count(*) from u_rights where user_id = 1"), "20");
}

TEST_P(Users, LookupsFillTheRecordAndTheCache)
{
    addUser(3, "Carl", 5, "pw");
    addGroup(4, "staff", 2);
    UserOrGroup record;
    qor::vcl::loadUserById(databaseName, 3, record);
    EXPECT_EQ(record.id, 3);
    EXPECT_EQ(record.type, qor::vcl::userType);
    EXPECT_EQ(bytes(record.userName), "Carl");
    EXPECT_EQ(bytes(record.md5Password), "pw");
    EXPECT_EQ(record.permissions, 5);
    qor::vcl::loadUserById(databaseName, 4, record);
    EXPECT_EQ(record.type, qor::vcl::groupType);
    EXPECT_EQ(record.department, 2);

    // No row: id 0, the other fields as they were (the name lookup sets the name).
    qor::vcl::loadUserById(databaseName, 77, record);
    // The record still holds group 4 from the lookup before, which is how the untouched fields can
    // be told from cleared ones.
    EXPECT_EQ(record.id, 0);
    EXPECT_EQ(bytes(record.userName), "staff");
    qor::vcl::loadUserByName(databaseName, "nobody", record);
    EXPECT_EQ(record.id, 0);
    EXPECT_EQ(bytes(record.userName), "nobody");
    EXPECT_EQ(record.department, 2);

    // The cache folds ASCII case; the database compares exactly.
    qor::vcl::loadUserByName(databaseName, "CARL", record);
    EXPECT_EQ(record.id, 3);
    qor::vcl::userCache.clear();
    qor::vcl::loadUserByName(databaseName, "CARL", record);
    EXPECT_EQ(record.id, 0);
    // The group "staff" is a row of the same table but is not counted.
    EXPECT_EQ(qor::vcl::countUsers(databaseName), 1);
}

// loadUsers takes its order from whichever lookup ran last: after one by id the ids come as 1, 2,
// 3, after one by name as Adam, mike, zoe, that is 2, 3, 1. The lookups here serve only to set
// that mode.
TEST_P(Users, TheUserListFollowsTheLastLookupsMode)
{
    addUser(1, "zoe");
    addUser(2, "Adam");
    addUser(3, "mike");
    addGroup(4, "all");
    UserOrGroup record;
    qor::vcl::loadUserById(databaseName, 2, record);
    qor::vcl::loadUsers(databaseName);
    EXPECT_EQ(qor::vcl::userCache.size(), 3u) << "groups are not listed";
    EXPECT_EQ((std::vector<int>{qor::vcl::getUserIdAt(0), qor::vcl::getUserIdAt(1), qor::vcl::getUserIdAt(2)}),
              (std::vector<int>{1, 2, 3}));
    qor::vcl::loadUserByName(databaseName, "mike", record);
    qor::vcl::loadUsers(databaseName);
    EXPECT_EQ((std::vector<int>{qor::vcl::getUserIdAt(0), qor::vcl::getUserIdAt(1), qor::vcl::getUserIdAt(2)}),
              (std::vector<int>{2, 3, 1}));
    // The nearest indexes on either side of the valid range 0 to 2.
    for (int outside : {-1, 3})
        EXPECT_EQ(outcome([&] { qor::vcl::getUserIdAt(outside); }), "IndexError: Array Index Range Error") << outside;
    EXPECT_EQ(qor::vcl::userCache.size(), 3u) << "the cache does not grow";
}

INSTANTIATE_TEST_SUITE_P(Engines, Users, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
