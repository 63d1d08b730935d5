#pragma once
// The nine boxes of the permissions dialog and the rules between them. Each box stands
// for one item permission bit; a box needs others (every box needs See Contents,
// Complete needs Modify, Delete needs Delete Version), and a click keeps that true by
// ticking what the clicked box needs, or by clearing what needs it. The rules are a
// pure function of the nine states, so that the dialog and its tests share them.

#include <array>
#include <cstdint>

namespace PermissionBox {
// The boxes, in the dialog's column order.
enum Index {
    seeContents,
    modify,
    complete,
    move,
    addVersion,
    addItems,
    editPermissions,
    deleteVersion,
    deleteItem,
    count
};
} // namespace PermissionBox

// One box: its caption, its bit and how far it is indented below the box it needs.
struct PermissionBoxInfo {
    const char* caption;
    int32_t bit;
    int indent;
};

// The boxes in PermissionBox order.
extern const std::array<PermissionBoxInfo, PermissionBox::count> permissionBoxes;

// Whether each box is ticked, in PermissionBox order.
using PermissionStates = std::array<bool, PermissionBox::count>;

// The states after the user set the box to checked. Every box the rules change acts
// as if clicked in turn: clearing See Contents clears Modify, Add Version, Add Items,
// Permissions, Move and Delete Version, then See Contents once more; clearing Modify
// clears Complete, clearing Delete Version clears Delete; then Complete ticks Modify,
// Delete ticks Delete Version, and any of Modify, Add Version, Add Items, Permissions,
// Move and Delete Version ticks See Contents.
PermissionStates clickPermission(PermissionStates states, int box, bool checked);

// The states that show a row's bits: starting from what the boxes show, each box that
// differs from its bit is set as a click would set it, in the order See Contents,
// Modify, Complete, Add Version, Add Items, Delete Version, Permissions, Move, Delete.
// A row stored with a bit whose needs are missing so shows them ticked.
PermissionStates statesOfBits(PermissionStates shown, int32_t bits);

// The OR of the ticked boxes' bits.
int32_t bitsOfStates(const PermissionStates& states);
