#pragma once
// What a new item takes over from its parent when it is first stored: the parent's
// stored access-control entries and the ids of its attribute values (version 0), read
// once per parent while a scope lives instead of once for every new child.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Source/Ledra/repository/items/item.h"

// While it lives, THE_ITEM::save of a new item on the calling thread takes the
// parent's stored entries and value ids from what the scope read for that parent
// first. For a walk that saves many new items inside one transaction that it holds
// for the scope's whole life (importTree's groups): on SQLite the transaction holds
// the write lock, so no other client changes the parents' rows meanwhile and the
// answers are those of a read per child. On PostgreSQL another client may commit a
// change of a parent's entries while the group runs; its later children then take the
// entries as they were at its first child. That is no worse than a read per child:
// the group's children are invisible to the other client until the group commits, so
// its change could not reach them either way, and a group is well under a second.
// The saves' own writes keep it exact: writing an item's entries, copying values to a
// new item or deleting an item's rows drops what the thread's scopes hold of that
// item; the walk writes no attribute values otherwise. A rollback
// inside the transaction that undoes the insert of a parent whose rows the scope read
// must end the scope with it (the id may be drawn again).
class InheritedRows {
public:
    InheritedRows();
    ~InheritedRows();
    InheritedRows(const InheritedRows&) = delete;
    InheritedRows& operator=(const InheritedRows&) = delete;

    // The parent's stored entries (readAclOf), through the thread's scope when one lives.
    static qor::PODarray<AclEntry> aclOf(int32_t parentId);
    // The ids of the parent's attribute values of version 0, likewise.
    static std::vector<int32_t> valueIdsOf(int32_t parentId);
    // Drops what the thread's scopes hold of the item: its rows were written.
    static void forget(int32_t itemId);

private:
    struct Rows {
        std::optional<qor::PODarray<AclEntry>> acl;
        std::optional<std::vector<int32_t>> valueIds;
    };
    std::unordered_map<int32_t, Rows> parents;
    InheritedRows* outer;
};
