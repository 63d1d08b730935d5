#pragma once
// Users and groups (user_tab: TYPE 0 user, 1 group), their direct memberships
// (U_MEMBER and the one more in DEPARTMENT) and the closure of every group a user
// reaches (u_rights): the record of one row, the lookups with the process's cache,
// the user list, and the rebuild of the closure. The cache and the current user
// belong to the main thread; nothing locks them.

#include <cstdint>

#include "qor/array.h"
#include "qor/sorted_array.h"
#include "qor/string.h"

namespace qor::vcl {

class Query;

// user_tab.TYPE.
constexpr int32_t userType = 0;
constexpr int32_t groupType = 1;

// User permission bits (user_tab.PERMISSIONS); -1 holds them all.
constexpr int32_t loginEnabled = 0x1;
constexpr int32_t groupAdministration = 0x2;
constexpr int32_t userAdministration = 0x4;
constexpr int32_t systemAdministration = 0x8;
constexpr int32_t allPermissions = -1;

// One user_tab row in memory; id 0: no such user or group.
class UserOrGroup {
public:
    // How the cache orders its records.
    enum CompareMode { byId, byName };

    int32_t id = 0;
    int32_t type = userType;
    STRING userName;
    STRING md5Password; // the stored password text (qor/crypto/password_hash.h)
    // The ids of every group reached, comma-separated in decimal; set only by
    // updateRights, empty after reading a row.
    STRING groups;
    int32_t department = 0;
    int32_t permissions = 0;

    // By id (the difference of the ids), or by name with ASCII letters folded.
    int compare(const UserOrGroup& other, CompareMode mode) const;
};

using UserCompare = DynamicComparator<UserOrGroup, UserOrGroup::CompareMode>;
// The rows read so far, in the order of the last lookup's mode (the comparator's).
using UserCache = SortedArray<UserOrGroup, UserCompare>;

// The logged-in user's record, which the login fills.
extern UserOrGroup currentUser;
// The process's cache of rows; in id mode at start.
extern UserCache userCache;

// The statements, with the parameters they name.
constexpr const char* selectUserByIdSQL = "select * from user_tab where id = :theId";
constexpr const char* selectUserByNameSQL = "select * from user_tab where username = :theName";
constexpr const char* selectAllUsersSQL = "select * from user_tab u where u.type = 0 order by username";
constexpr const char* countUsersSQL = "select count(*) from user_tab where type = 0";
constexpr const char* selectGroupIdsSQL = "select group_id from u_member where member_id = :theUser";
constexpr const char* deleteRightsSQL = "delete from u_rights where user_id = :userId";
// A pair written meanwhile by another rebuild of the same user is no conflict.
constexpr const char* insertRightSQL =
    "insert into u_rights ( user_id, group_id ) values( :theUser, :theGroup ) on conflict do nothing";

// The record from the query's current row: integers (NULL 0), texts (NULL empty),
// groups empty.
void readUserOrGroup(const Query& row, UserOrGroup& record);

// Fill the record from the cache, else from the row (which then joins the cache).
// Without a row the record's id is 0 and its other fields stay as they were (the
// name lookup sets the looked-up name first). The cache is sorted by the lookup's
// key first; names compare without ASCII case in the cache, exactly in the database.
// DatabaseError when a statement fails.
void loadUserById(const STRING& databaseName, int32_t id, UserOrGroup& record);
void loadUserByName(const STRING& databaseName, const STRING& name, UserOrGroup& record);

// Empties the cache and fills it with all users (no groups), ordered by the cache's
// current mode.
void loadUsers(const STRING& databaseName);
// The number of users (type 0).
int countUsers(const STRING& databaseName);
// The id of the cache's record at the index; IndexError "Array Index Range Error"
// outside the cache.
int32_t getUserIdAt(int index);

// The record's direct groups: its U_MEMBER rows, then its department when that is
// not 0 and not listed yet.
void loadGroupIds(const STRING& databaseName, const UserOrGroup& record, PODarray<int32_t>& list);

// Rebuilds the closure. The first call passes the user as both arguments: it deletes
// the user's u_rights rows and walks the groups depth first, in one transaction, each
// group reached once (also through cycles): a pair (user, group) and the group's id
// in groups, a group's own groups following it. With another group it walks from
// there, skipping the groups already in groups. Failures are raised (the rebuild
// rolled back).
void updateRights(const STRING& databaseName, UserOrGroup& user, const UserOrGroup& group);

} // namespace qor::vcl
