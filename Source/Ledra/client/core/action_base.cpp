#include "Source/Ledra/client/core/action_base.h"

#include "Source/Ledra/client/core/byte_order.h"
#include "qor/vcl/users.h"

namespace {

ActionList& registry()
{
    static ActionList actions = [] {
        ActionList empty;
        empty.setGrowthStep(32);
        return empty;
    }();
    return actions;
}

int compareEntries(ACTION_BASE* const* a, ACTION_BASE* const* b, std::intptr_t)
{
    return compareActions(*a, *b);
}

} // namespace

ACTION_BASE::ACTION_BASE()
{
    ActionList& actions = registry();
    actions.elementAt(actions.size()) = this;
}

bool ACTION_BASE::acceptItem(THE_ITEM& item) { return item.ID > 0 && !item.isInTrash(); }

bool ACTION_BASE::acceptUser(const qor::vcl::UserOrGroup&) { return true; }

const ActionList& actionRegistry() { return registry(); }

void collectActions(const qor::vcl::UserOrGroup& user, THE_ITEM& item, ActionList& collected)
{
    collected.clear();
    const ActionList& actions = registry();
    for (uint32_t i = 0; i < actions.size(); ++i) {
        ACTION_BASE* action = actions[i];
        if (action->acceptUser(user) && action->acceptItem(item))
            collected.addElements(&action, 1);
    }
    collected.sortRange(0, collected.size() - 1, compareEntries);
}

int compareActions(const ACTION_BASE* a, const ACTION_BASE* b)
{
    const int groupA = a->getGroup();
    const int groupB = b->getGroup();
    if (groupA != groupB)
        return groupA - groupB;
    return compareBytes(a->getLabel(), b->getLabel());
}
