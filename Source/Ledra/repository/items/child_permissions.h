#pragma once
// The logged-in user's permissions on all the children of a folder, read at once while
// the children are loaded.

#include <cstdint>
#include <optional>
#include <unordered_map>

// While it lives, THE_ITEM::loadPermissions on the calling thread takes the logged-in
// user's permissions from one query over the entries of all the parent's children,
// read when it began, instead of a query per child: the same bits, for the items whose
// permission item (PERMISSION_ID, else their own id) is that of one of the children.
// Others query as always. Nothing is read for a System Administrator, nor when the
// group list is not one of integers (each load then fails as it would).
class ChildPermissions {
public:
    explicit ChildPermissions(int32_t parentId);
    ~ChildPermissions();
    ChildPermissions(const ChildPermissions&) = delete;
    ChildPermissions& operator=(const ChildPermissions&) = delete;

    // The bits for the permission item when a scope of the thread read them.
    static std::optional<int32_t> known(int32_t permissionItem);

private:
    std::unordered_map<int32_t, int32_t> granted; // permission item -> bits
    const ChildPermissions* outer;
};

// The logged-in user's permissions on the item of the id whose row names that
// permission item (0: its own entries), as THE_ITEM::loadPermissions works them out:
// every bit for a System Administrator, none for an unsaved item (id 0), else the
// bits of a ChildPermissions scope that read them, else one query.
int32_t userPermissionsOn(int32_t id, int32_t permissionId);

// The logged-in user's permissions on the stored item of that id, from its row's
// PERMISSION_ID and RESERVEDBY as THE_FILE::loadPermissions works them out (a file
// another user reserved leaves him See Contents at most), the bits PostgreSQL's
// policies ask of the rows that hang on the item: every bit for a System
// Administrator, none for an id without a row. DatabaseError.
int32_t storedItemPermissions(int32_t itemId);
