/*
 * Gathers the action objects as they are constructed and picks those that fit a user and an item.
 * Each constructor adds its object to one registry; collectActions filters that list and sorts it
 * with compareActions, so the actions of one group stand together.
 */
#include "Source/Ledra/client/core/action_base.h"

#include "Source/Ledra/client/core/byte_order.h"
#include "qor/static_registry.h"
#include "qor/vcl/users.h"

namespace {

qor::StaticRegistry<ActionList>& registry()
{
    static qor::StaticRegistry<ActionList> actions;
    return actions;
}

int compareEntries(ACTION_BASE* const* a, ACTION_BASE* const* b, std::intptr_t)
{
    return compareActions(*a, *b);
}

} // namespace

ACTION_BASE::ACTION_BASE() { registry().add(this); }

bool ACTION_BASE::acceptItem(THE_ITEM& item) { return item.ID > 0 && !item.isInTrash(); }

bool ACTION_BASE::acceptUser(const qor::vcl::UserOrGroup&) { return true; }

const ActionList& actionRegistry() { return registry().list(); }

void collectActions(const qor::vcl::UserOrGroup& user, THE_ITEM& item, ActionList& collected)
{
    collected.clear();
    const ActionList& actions = registry().list();
    for (uint32_t i = 0; i < actions.size(); ++i) {
        ACTION_BASE* action = actions[i];
        if (action->acceptUser(user) && action->acceptItem(item))
            collected.addElements(&action, 1);
    }
    // Both bounds are inclusive indexes. popupEntries relies on this sort, since it puts a
    // separator wherever two neighbours differ in group.
    collected.sortRange(0, collected.size() - 1, compareEntries);
}

int compareActions(const ACTION_BASE* a, const ACTION_BASE* b)
{
    const int groupA = a->getGroup();
    const int groupB = b->getGroup();
    // Move (20) against check (30) gives -10, so move comes first whatever the labels are.
    if (groupA != groupB)
        return groupA - groupB;
    return compareBytes(a->getLabel(), b->getLabel());
}
