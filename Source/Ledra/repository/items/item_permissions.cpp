// An item's own access-control entries, the logged-in user's effective permissions on
// it, and the application of entries to a subtree.

#include <exception>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/child_permissions.h"
#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_statements.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/number_text.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"

using qor::STRING;

namespace {

constexpr const char* applyDownStatus = "Perm Apply Down";

// The user's entries and those of his groups, each group id a parameter of its own.
STRING permissionsQuery(std::size_t groups, const char* begin = ItemSql::permissionsOfUser,
                        const char* end = ItemSql::permissionsEnd)
{
    STRING sql = begin;
    // Two groups give ":g0, :g1"; with none the whole group part is left out, and bindUser sets
    // theUser1 alone.
    if (groups > 0) {
        sql += "\n";
        sql += ItemSql::permissionsOfGroups;
        sql += "\n";
        for (std::size_t i = 0; i < groups; ++i) {
            sql += i == 0 ? ":g" : ", :g";
            sql += std::to_string(i).c_str();
        }
        sql += "\n";
        sql += ItemSql::permissionsOfGroupsEnd;
    }
    sql += "\n";
    sql += end;
    return sql;
}

// The user and his groups as the permission queries take them.
void bindUser(qor::vcl::Query& select, const std::vector<int32_t>& groups)
{
    // The parameter names must match those permissionsQuery wrote, so both calls need the same
    // group list.
    select.setInteger("theUser1", qor::vcl::currentUser.id);
    for (std::size_t i = 0; i < groups.size(); ++i)
        select.setInteger(("g" + std::to_string(i)).c_str(), groups[i]);
}

// The innermost scope of this thread, linked to the enclosing ones through outer; null when there
// is none.
thread_local const ChildPermissions* childPermissions = nullptr;

int findEntry(const qor::PODarray<AclEntry>& acl, int32_t userId)
{
    for (uint32_t i = 0; i < acl.size(); ++i)
        if (acl[i].userId == userId)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// "3,17" gives 3 and 17. An empty list gives no ids, but an empty piece, as in "3,,17", still goes
// to textToNumber.
std::vector<int32_t> groupIdsOfList(const STRING& list)
{
    std::vector<int32_t> ids;
    if (list.isEmpty())
        return ids;
    int start = 0;
    for (;;) {
        const int comma = list.searchChar(',', start);
        const STRING piece = list.subString(start, (comma < 0 ? list.getLength() : comma) - start);
        ids.push_back(qor::textToNumber<int32_t>(piece));
        if (comma < 0)
            return ids;
        start = comma + 1;
    }
}

ChildPermissions::ChildPermissions(int32_t parentId) : outer(childPermissions)
{
    const qor::vcl::UserOrGroup& user = qor::vcl::currentUser;
    // userPermissionsOn answers an administrator before it asks known(), so nothing needs to be
    // read.
    if (user.permissions & qor::vcl::systemAdministration)
        return;
    std::vector<int32_t> groups;
    try {
        groups = groupIdsOfList(user.groups);
    } catch (const std::exception&) {
        return; // each child's load fails as it would alone
    }
    qor::vcl::Query select(
        repositoryDatabaseName,
        permissionsQuery(groups.size(), ItemSql::childPermissionsOfUser, ItemSql::childPermissionsEnd).getText());
    select.setInteger("theParent", parentId);
    bindUser(select, groups);
    select.open();
    while (select.next())
        granted[select.getInteger(0)] |= select.getInteger(1);
    // Registered last: a constructor that throws runs no destructor, so registering before the
    // query could leave the thread pointing at a dead object.
    childPermissions = this;
}

ChildPermissions::~ChildPermissions()
{
    // A scope whose constructor returned early was never registered and must leave the pointer
    // alone.
    if (childPermissions == this)
        childPermissions = outer;
}

// Searches from the innermost scope outwards. An empty result means that no scope has an entry for
// the item, not that the user has no rights; userPermissionsOn then runs its own query.
std::optional<int32_t> ChildPermissions::known(int32_t permissionItem)
{
    for (const ChildPermissions* scope = childPermissions; scope; scope = scope->outer) {
        const auto found = scope->granted.find(permissionItem);
        if (found != scope->granted.end())
            return found->second;
    }
    return std::nullopt;
}

qor::PODarray<AclEntry> readAclOf(int32_t itemId)
{
    qor::vcl::Query select(repositoryDatabaseName, ItemSql::selectAcl);
    select.setInteger("theId", itemId);
    select.open();
    qor::PODarray<AclEntry> entries;
    while (select.next())
        entries.elementAt(entries.size()) = AclEntry{select.getInteger("user_id"), select.getInteger("permissions")};
    return entries;
}

// Replaces the entries in memory by the stored ones, so changes not yet saved are lost.
void THE_ITEM::loadAcl()
{
    acl = readAclOf(ID);
    aclLoaded = true;
    aclModified = false;
}

// The rights are the bitwise OR of the rows found for the user and his groups: rows of 1 and 4
// give 5, and no row gives 0.
int32_t userPermissionsOn(int32_t id, int32_t permissionId)
{
    const qor::vcl::UserOrGroup& user = qor::vcl::currentUser;
    if (user.permissions & qor::vcl::systemAdministration)
        return ItemPermission::all;
    if (id == 0)
        return 0;
    // A nonzero permissionId names the item whose entries count: item 12 with permissionId 5 is
    // judged by the entries of 5, with 0 by its own.
    const int32_t permissionItem = permissionId != 0 ? permissionId : id;
    if (const std::optional<int32_t> known = ChildPermissions::known(permissionItem))
        return *known;
    int32_t result = 0;
    const std::vector<int32_t> groups = groupIdsOfList(user.groups);
    qor::vcl::Query select(repositoryDatabaseName, permissionsQuery(groups.size()).getText());
    select.setInteger("theItem", permissionItem);
    bindUser(select, groups);
    select.open();
    while (select.next())
        result |= select.getInteger(0);
    return result;
}

// Works from the row without building an item object. A missing row gives 0, except to an
// administrator, who is answered before the row is read.
int32_t storedItemPermissions(int32_t itemId)
{
    if (qor::vcl::currentUser.permissions & qor::vcl::systemAdministration)
        return ItemPermission::all;
    qor::vcl::Query row(repositoryDatabaseName, ItemSql::selectRightsRow);
    row.setInteger("theId", itemId);
    row.open();
    if (!row.next())
        return 0;
    return THE_FILE::permissionsWhenReservedBy(userPermissionsOn(itemId, row.getInteger(0)), row.getInteger(1));
}

int32_t THE_ITEM::loadPermissions()
{
    permissions = userPermissionsOn(ID, PERMISSION_ID);
    permissionsUserId = qor::vcl::currentUser.id;
    aclLoaded = false;
    return permissions;
}

// Fresh rights are masked with those already held, so for the same user they can shrink but not
// grow: held 3 and now 6 leave 2. If the permissions were computed for another user, the mask is
// all.
int32_t THE_ITEM::rightsNow()
{
    const int32_t held = permissionsUserId == qor::vcl::currentUser.id ? permissions : ItemPermission::all;
    const bool ownEntriesLoaded = aclLoaded;
    permissions = loadPermissions() & held;
    // loadPermissions clears this flag; without restoring it, applyDown would read the entries
    // again over changes not yet saved.
    aclLoaded = ownEntriesLoaded;
    return permissions;
}

// If bit holds several bits, one of them is enough to pass. The item's permissions are refreshed
// on the way.
void THE_ITEM::requireRight(int32_t bit, Refusal refusal)
{
    if ((rightsNow() & bit) == 0)
        throw ItemError(refusalText(refusal));
}

void THE_ITEM::applyPermissionsDown(const qor::PODarray<AclEntry>& entries, int mode) { applyDown(entries, mode); }

// Returns true when the status sink asks to stop, which ends the recursion at every level; items
// saved before that are not undone here.
bool THE_ITEM::applyDown(const qor::PODarray<AclEntry>& entries, int mode)
{
    if (statusSink().setStatus(applyDownStatus, getItemPath(*this)))
        return true;
    // Only an item governed by its own entries is changed, and only if the user may edit its
    // permissions. Failing the right does not end the descent.
    if ((PERMISSION_ID == 0 || PERMISSION_ID == ID) && (rightsNow() & ItemPermission::editPermissions)) {
        if (mode == ApplyMode::replace) {
            aclModified = true;
            acl = entries;
        } else {
            // The stored entries must be in memory before they are merged or thinned out, since
            // the save below works from this list.
            if (!aclLoaded)
                loadAcl();
            for (uint32_t i = 0; i < entries.size(); ++i) {
                const int own = findEntry(acl, entries[i].userId);
                if (own >= 0) {
                    // Remove drops the user's whole entry, whatever bits were given; merge adds
                    // bits, so 1 with 6 becomes 7. Remove ignores users without an entry here.
                    if (mode == ApplyMode::remove)
                        acl.removeElementAt(static_cast<uint32_t>(own));
                    else
                        acl.elementAt(static_cast<uint32_t>(own)).permissions |= entries[i].permissions;
                    aclModified = true;
                } else if (mode == ApplyMode::merge) {
                    acl.elementAt(acl.size()) = entries[i];
                    aclModified = true;
                }
            }
        }
        if (aclModified)
            save();
    }
    // Only PERMISSION_ID 0 leads on to the children. An item naming itself there may have been
    // changed above, but its subtree is left alone.
    if (PERMISSION_ID != 0)
        return false;
    // loadChildren leaves out items on which the user has no right, so the descent does not reach
    // them.
    if (!childrenLoaded)
        loadChildren();
    // The children as they stand: a save below may load them anew.
    const ItemList below = children;
    for (uint32_t i = 0; i < below.size(); ++i)
        if (below[i]->applyDown(entries, mode))
            return true;
    return false;
}
