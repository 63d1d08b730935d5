/*
 * Keeps the thread's scopes as a stack linked through outer. Lookups read and fill the innermost
 * scope only; without one they go to the database every time.
 */
#include "Source/Ledra/repository/items/inherited_rows.h"

#include "Source/Ledra/repository/items/attribute_copies.h"

namespace {

thread_local InheritedRows* innermost = nullptr;

} // namespace

InheritedRows::InheritedRows() : outer(innermost) { innermost = this; }

InheritedRows::~InheritedRows()
{
    if (innermost == this)
        innermost = outer;
}

qor::PODarray<AclEntry> InheritedRows::aclOf(int32_t parentId)
{
    if (!innermost)
        return readAclOf(parentId);
    // The optional tells a parent not read yet from one read and found empty, which is not queried
    // again.
    std::optional<qor::PODarray<AclEntry>>& known = innermost->parents[parentId].acl;
    if (!known)
        known = readAclOf(parentId);
    return *known;
}

std::vector<int32_t> InheritedRows::valueIdsOf(int32_t parentId)
{
    if (!innermost)
        return attributeValueIds(parentId, 0);
    std::optional<std::vector<int32_t>>& known = innermost->parents[parentId].valueIds;
    if (!known)
        known = attributeValueIds(parentId, 0);
    return *known;
}

void InheritedRows::forget(int32_t itemId)
{
    // Outer scopes are cleared too, since they answer again once the inner one ends.
    for (InheritedRows* scope = innermost; scope; scope = scope->outer)
        scope->parents.erase(itemId);
}
