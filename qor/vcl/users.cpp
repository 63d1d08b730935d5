/*
 * Loads user and group records through one shared cache and writes out the groups a user belongs
 * to, directly or through other groups. A look-up by id or by name first puts the cache in that
 * order, then searches it and asks the database only for a record it lacks. updateRights walks
 * from group to group, storing a row for each new one and adding its id to the user's
 * comma-separated list.
 */
#include "qor/vcl/users.h"

#include <set>

#include "qor/array.h"
#include "qor/number_text.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"

namespace qor::vcl {

UserOrGroup currentUser;
UserCache userCache;

namespace {

int foldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The run-time library's case-insensitive byte comparison: ASCII letters folded.
int compareNamesFolded(const STRING& a, const STRING& b)
{
    // Unsigned, so that bytes above 127 sort after the ASCII letters instead of as negative
    // values.
    const auto* x = reinterpret_cast<const unsigned char*>(a.getText());
    const auto* y = reinterpret_cast<const unsigned char*>(b.getText());
    for (;; ++x, ++y) {
        const int difference = foldAscii(*x) - foldAscii(*y);
        // Equal bytes that are 0 end both texts at once. A shorter text ends in a difference, its
        // 0 against a letter, so neither pointer runs past its end: "Ann" sorts before "anna".
        if (difference != 0 || *x == 0)
            return difference;
    }
}

// Sorts the cache by the mode when it is in another one.
void useMode(UserOrGroup::CompareMode mode)
{
    UserCompare& comparator = userCache.getComparator();
    if (comparator.getMode() == mode)
        return;
    comparator.setMode(mode);
    // Fewer than two records are in order already, and an empty cache has no last index to pass
    // below.
    if (userCache.size() < 2)
        return;
    auto compare = [mode](const UserOrGroup* a, const UserOrGroup* b) { return a->compare(*b, mode); };
    quickSortRange(userCache.getStorage(), 0, userCache.size() - 1, compare);
}

// The cache's record equal to the probe under the current mode, or the row of the
// query bound by the caller; false without either.
bool lookUp(const UserOrGroup& probe, Query& query, UserOrGroup& record)
{
    // loadUserByName passes one object as probe and record, so the probe must not be read after
    // record is written.
    if (const int found = userCache.findElement(probe); found >= 0) {
        record = userCache[static_cast<uint32_t>(found)];
        return true;
    }
    query.open();
    if (!query.next())
        return false;
    readUserOrGroup(query, record);
    userCache.addElement(record);
    return true;
}

bool isReached(const std::set<int32_t>& reached, int32_t id) { return reached.count(id) != 0; }

// One step of the walk: the groups of group, each not reached yet.
void walkGroups(const STRING& databaseName, UserOrGroup& user, const UserOrGroup& group, std::set<int32_t>& reached)
{
    PODarray<int32_t> list;
    loadGroupIds(databaseName, group, list);
    for (uint32_t i = 0; i < list.size(); ++i) {
        const int32_t groupId = list[i];
        if (isReached(reached, groupId))
            continue;
        Query insert(databaseName, insertRightSQL);
        insert.setInteger("theUser", user.id);
        insert.setInteger("theGroup", groupId);
        insert.execute();
        // Marked before the recursion, so that groups containing each other end the walk. For user
        // 3 in group 5, with 5 in 7 and 7 in 5, it stores 5, then 7, and stops at the second 5;
        // the list is "5,7".
        reached.insert(groupId);
        if (!user.groups.isEmpty())
            user.groups += ",";
        user.groups += formatNumber(groupId);
        UserOrGroup reachedGroup;
        loadUserById(databaseName, groupId, reachedGroup);
        // An id without a record keeps its row and its place in the list, but leads no further.
        if (reachedGroup.id != 0)
            walkGroups(databaseName, user, reachedGroup, reached);
    }
}

} // namespace

int UserOrGroup::compare(const UserOrGroup& other, CompareMode mode) const
{
    // Compared rather than subtracted, as the difference of two distant ids can overflow.
    if (mode == byId)
        return id < other.id ? -1 : id > other.id ? 1 : 0;
    return compareNamesFolded(userName, other.userName);
}

void readUserOrGroup(const Query& row, UserOrGroup& record)
{
    record.id = row.getInteger("ID");
    record.type = row.getInteger("TYPE");
    record.department = row.getInteger("DEPARTMENT");
    record.permissions = row.getInteger("PERMISSIONS");
    record.userName = row.getText("USERNAME");
    record.md5Password = row.getText("MD5_PASSWD");
    // The list is not part of the row; clearing it keeps a reused record from carrying the
    // previous user's groups.
    record.groups = STRING();
}

void loadUserById(const STRING& databaseName, int32_t id, UserOrGroup& record)
{
    useMode(UserOrGroup::byId);
    UserOrGroup probe;
    probe.id = id;
    Query query(databaseName, selectUserByIdSQL);
    query.setInteger("theId", id);
    // Id 0 is the sign for not found; the record's other fields stay as they were.
    if (!lookUp(probe, query, record))
        record.id = 0;
}

void loadUserByName(const STRING& databaseName, const STRING& name, UserOrGroup& record)
{
    useMode(UserOrGroup::byName);
    record.userName = name;
    Query query(databaseName, selectUserByNameSQL);
    query.setText("theName", name);
    if (!lookUp(record, query, record))
        record.id = 0;
}

void loadUsers(const STRING& databaseName)
{
    userCache.clear();
    Query query(databaseName, selectAllUsersSQL);
    query.open();
    while (query.next()) {
        UserOrGroup record;
        readUserOrGroup(query, record);
        userCache.addElement(record);
    }
}

int countUsers(const STRING& databaseName)
{
    Query query(databaseName, countUsersSQL);
    query.open();
    return query.next() ? query.getInteger(0) : 0;
}

// The index counts in the cache's present order, which a look-up in the other mode changes: with 1
// "Zoe" and 2 "Ann", index 0 gives 1 by id but 2 by name.
int32_t getUserIdAt(int index)
{
    if (index < 0)
        throw IndexError();
    return userCache[static_cast<uint32_t>(index)].id;
}

void loadGroupIds(const STRING& databaseName, const UserOrGroup& record, PODarray<int32_t>& list)
{
    list.clear();
    Query query(databaseName, selectGroupIdsSQL);
    query.setInteger("theUser", record.id);
    query.open();
    while (query.next())
        list.elementAt(list.size()) = query.getInteger(0);
    // The department counts as one more group, added last unless it is 0 or listed: rows 4 and 6
    // with department 9 give 4, 6, 9.
    if (record.department != 0 && list.findElement(record.department) < 0)
        list.elementAt(list.size()) = record.department;
}

void updateRights(const STRING& databaseName, UserOrGroup& user, const UserOrGroup& group)
{
    std::set<int32_t> reached;
    // With another record as group, the walk only adds to the rights: ids already in the user's
    // list count as reached and are neither stored again nor followed.
    if (user.id != group.id) {
        ArrayOfStrings listed;
        listed.createElements(user.groups, ",", true);
        for (uint32_t i = 0; i < listed.size(); ++i)
            reached.insert(textToNumber<int32_t>(listed[i]));
        walkGroups(databaseName, user, group, reached);
        return;
    }
    // With the user as its own starting point, the rights are rebuilt from nothing. If the walk
    // throws, the scope ends without commit and the deleted rows come back.
    Transaction rebuild(databaseName);
    Query remove(databaseName, deleteRightsSQL);
    remove.setInteger("userId", user.id);
    remove.execute();
    user.groups = STRING();
    walkGroups(databaseName, user, group, reached);
    rebuild.commit();
}

} // namespace qor::vcl
