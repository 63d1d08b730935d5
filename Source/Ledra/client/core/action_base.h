#pragma once
// The item actions: every command the user applies to an item through a popup is one
// static object of a class derived from one of the five group bases below. Its
// constructor appends it to the one process-wide registry while the program's static
// objects are made, before main runs; nothing else lists the actions. A popup offers
// the actions that accept the logged-in user and the item, sorted by group and label.
//
// The registry is made on first use, so an action of any library registers safely
// whichever library starts first. Units that define actions are linked whole (an
// object library, or a whole archive): nothing names an action, and a static library
// drops object files that nothing references. The registry is filled before main and
// read only by the GUI thread afterwards.

#include <cstdint>

#include "Source/Ledra/repository/items/item.h"
#include "qor/array.h"

namespace qor::vcl {
class UserOrGroup;
}

// What perform returns: the window's reaction.
namespace ActionResult {
constexpr uint8_t nothing = 0; // nothing to do (also any value not named here)
constexpr uint8_t redraw = 1;  // repaint the grid
constexpr uint8_t reload = 2;  // reload the view, the target item selected
} // namespace ActionResult

// The popup groups, in the order the popup shows them.
namespace ActionGroup {
constexpr int properties = 0;   // properties and viewers
constexpr int permissions = 10; // permissions and keys
constexpr int move = 20;        // organising: move, copy, link, delete, import, refresh
constexpr int check = 30;       // check-in, check-out, assigned work, tests
constexpr int versions = 40;    // versions, locks, history, editing
} // namespace ActionGroup

class ACTION_BASE {
public:
    // Appends the action to the registry.
    ACTION_BASE();
    ACTION_BASE(const ACTION_BASE&) = delete;
    ACTION_BASE& operator=(const ACTION_BASE&) = delete;

    // ---- Virtual operations ----
    // Whether the action applies to the item; asked with the very item perform
    // would get. Default: the item is stored (ID above 0, so not the virtual root) and
    // not in a trash.
    virtual bool acceptItem(THE_ITEM& item);
    // Whether the action is offered to the user. Default: always.
    virtual bool acceptUser(const qor::vcl::UserOrGroup& user);
    // The popup group (ActionGroup), supplied by the group bases.
    virtual int getGroup() const = 0;
    // The menu caption, a constant text.
    virtual const char* getLabel() const = 0;
    // The command, on the GUI thread while no other action runs; it may show modal
    // dialogs or run a job under the progress window and return after it. Returns an
    // ActionResult. An exception that leaves it makes the window reload and show its
    // text.
    virtual uint8_t perform(ItemPointer item) = 0;

protected:
    // Actions are static objects, never deleted through this class.
    ~ACTION_BASE() = default;
};

// The group bases: each supplies the group only.
class ACTION_BASE_PROPERTIES : public ACTION_BASE {
public:
    int getGroup() const override { return ActionGroup::properties; }
};
class ACTION_BASE_PERMISSIONS : public ACTION_BASE {
public:
    int getGroup() const override { return ActionGroup::permissions; }
};
class ACTION_BASE_MOVE : public ACTION_BASE {
public:
    int getGroup() const override { return ActionGroup::move; }
};
class ACTION_BASE_CHECK : public ACTION_BASE {
public:
    int getGroup() const override { return ActionGroup::check; }
};
class ACTION_BASE_VERSIONS : public ACTION_BASE {
public:
    int getGroup() const override { return ActionGroup::versions; }
};

using ActionList = qor::Array<ACTION_BASE*>;

// Every action in construction order (growth step 32); it owns none of them.
const ActionList& actionRegistry();

// Empties collected (freeing its storage), then fills it with the registered actions
// whose acceptUser with the user and then acceptItem with the item are true (acceptItem
// is not asked of an action that refuses the user), sorted by compareActions.
void collectActions(const qor::vcl::UserOrGroup& user, THE_ITEM& item, ActionList& collected);

// The popup order: the group first (the difference of the groups); within a group the
// labels byte by byte as unsigned values, without locale or case folding, the first
// different byte deciding (-1 or 1) and a label that is a prefix of the other first.
// Equal labels give 0.
int compareActions(const ACTION_BASE* a, const ACTION_BASE* b);
