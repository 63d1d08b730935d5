/*
 * Turns a collected list into popup entries and later runs the chosen one. A tag from popupEntries
 * is an index into that same list, so dispatchAction must get the list unchanged; it empties the
 * list, and an old tag used again then does nothing.
 */
#include "Source/Ledra/client/core/action_popup.h"

#include <exception>

#include "Source/Ledra/repository/files/file_item.h"

namespace {

constexpr const char* separatorCaption = "-";

} // namespace

qor::STRING popupNote(THE_ITEM& item)
{
    auto* file = dynamic_cast<THE_FILE_BASE*>(&item);
    if (!file || file->reservedBy == 0 || file->isReservedByMe(true))
        return {};
    return reservedByText(*file);
}

std::vector<PopupEntry> popupEntries(const ActionList& collected)
{
    std::vector<PopupEntry> entries;
    int previousGroup = -1;
    for (uint32_t i = 0; i < collected.size(); ++i) {
        const int group = collected[i]->getGroup();
        // Actions of the groups 0, 0, 20 give the tags 0, 1, -1, 2: a separator uses up no index.
        if (i > 0 && group != previousGroup)
            entries.push_back({separatorCaption, -1});
        entries.push_back({collected[i]->getLabel(), static_cast<int>(i)});
        previousGroup = group;
    }
    return entries;
}

void dispatchAction(ActionList& collected, int tag, const ItemPointer& target, const ActionReactions& reactions)
{
    if (tag < 0 || static_cast<uint32_t>(tag) >= collected.size()) {
        collected.clear();
        return;
    }
    ACTION_BASE* action = collected[static_cast<uint32_t>(tag)];
    uint8_t result = ActionResult::nothing;
    try {
        result = action->perform(target);
    } catch (const std::exception&) {
        collected.clear();
        reactions.reload();
        throw;
    } catch (...) {
        collected.clear();
        throw;
    }
    // Emptied before the reaction runs, so that a list the reaction collects anew is not wiped
    // afterwards.
    collected.clear();
    if (result == ActionResult::redraw)
        reactions.redraw();
    else if (result == ActionResult::reload)
        reactions.reload();
}
