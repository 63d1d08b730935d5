#pragma once
// The client's actions as the popup finds them: one by its label, and the labels
// offered for an item to the logged-in user.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/action_base.h"
#include "qor/vcl/users.h"

namespace qor_test {

inline ACTION_BASE& registeredAction(const char* label)
{
    const ActionList& registry = actionRegistry();
    for (uint32_t i = 0; i < registry.size(); ++i)
        if (std::string(registry[i]->getLabel()) == label)
            return *registry[i];
    throw std::runtime_error(std::string("no action ") + label);
}

inline std::vector<std::string> offeredLabels(THE_ITEM& item)
{
    ActionList collected;
    collectActions(qor::vcl::currentUser, item, collected);
    std::vector<std::string> labels;
    for (uint32_t i = 0; i < collected.size(); ++i)
        labels.push_back(collected[i]->getLabel());
    return labels;
}

inline bool isOffered(THE_ITEM& item, const char* label)
{
    const std::vector<std::string> labels = offeredLabels(item);
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

} // namespace qor_test
