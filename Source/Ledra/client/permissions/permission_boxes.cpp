/*
 * Keeps the ticks consistent with one another and converts them to and from a row's bits. A change
 * enters through clicked, which calls setBox for the dependent boxes, and setBox calls clicked
 * again for each box it really changes, so one click can run through several levels. The public
 * functions return new values and leave the caller's states alone.
 */
#include "Source/Ledra/client/permissions/permission_boxes.h"

#include "Source/Ledra/repository/items/item.h"

using namespace PermissionBox;

// Indexed by PermissionBox::Index, so the rows must stay in the order of that enum.
const std::array<PermissionBoxInfo, PermissionBox::count> permissionBoxes = {{
    {"See Contents", ItemPermission::seeContents, 0},
    {"Modify", ItemPermission::modify, 1},
    {"Complete", ItemPermission::completeTask, 2},
    {"Move", ItemPermission::move, 0},
    {"Add Version", ItemPermission::addVersion, 0},
    {"Add Items", ItemPermission::addItems, 0},
    {"Permissions", ItemPermission::editPermissions, 0},
    {"Delete Version", ItemPermission::deleteVersion, 0},
    {"Delete", ItemPermission::deleteItem, 1},
}};

namespace {

void clicked(PermissionStates& states, int box);

// A box set by the rules: a change acts as a click on it.
void setBox(PermissionStates& states, int box, bool checked)
{
    // A box already in the wanted state ends the recursion between setBox and clicked.
    if (states[box] == checked)
        return;
    states[box] = checked;
    clicked(states, box);
}

void clicked(PermissionStates& states, int box)
{
    // With See Contents, Modify and Move ticked, clearing See Contents first clears Modify; Move
    // is still ticked then, so the last rule ticks See Contents again. Move is cleared next, and
    // the closing setBox clears See Contents for good.
    if (box == seeContents && !states[seeContents]) {
        for (int needing : {modify, addVersion, addItems, editPermissions, move, deleteVersion})
            setBox(states, needing, false);
        // What the steps before ticked again through their own rules.
        setBox(states, seeContents, false);
    }
    if (box == modify && !states[modify]) {
        setBox(states, complete, false);
        setBox(states, modify, false);
    }
    if (box == deleteVersion && !states[deleteVersion]) {
        setBox(states, deleteItem, false);
        setBox(states, deleteVersion, false);
    }
    if (states[complete])
        setBox(states, modify, true);
    if (states[deleteItem])
        setBox(states, deleteVersion, true);
    if (states[deleteVersion] || states[move] || states[editPermissions] || states[addItems] || states[addVersion] ||
        states[modify])
        setBox(states, seeContents, true);
}

} // namespace

PermissionStates clickPermission(PermissionStates states, int box, bool checked)
{
    states[box] = checked;
    clicked(states, box);
    return states;
}

PermissionStates statesOfBits(PermissionStates shown, int32_t bits)
{
    // Each box is compared with the states as already changed by the boxes before it. Bits holding
    // only Complete, shown over empty boxes, leave See Contents and Modify alone at first, then
    // Complete ticks Modify, which ticks See Contents.
    for (int box : {seeContents, modify, complete, addVersion, addItems, deleteVersion, editPermissions, move, deleteItem}) {
        const bool checked = (bits & permissionBoxes[box].bit) != 0;
        if (shown[box] != checked)
            shown = clickPermission(shown, box, checked);
    }
    return shown;
}

int32_t bitsOfStates(const PermissionStates& states)
{
    int32_t bits = 0;
    for (int box = 0; box < count; ++box)
        if (states[box])
            bits |= permissionBoxes[box].bit;
    return bits;
}
