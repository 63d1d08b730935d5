#pragma once
// The popup of an item's actions, without the menu itself: the entries a collected
// list gives (collectActions, action_base.h), and what choosing one does. The main
// window (for the item it shows) and the grid (for a clicked child) each keep their
// own collected list and target item, and follow the same two rules; only their
// reactions to an action's result differ.

#include <functional>
#include <vector>

#include "Source/Ledra/client/core/action_base.h"

// One entry of the popup: an action, or a separator between two groups.
struct PopupEntry {
    const char* caption; // the action's label; "-" for a separator
    int tag;             // the action's index in the collected list; -1 for a separator
    bool isSeparator() const { return tag < 0; }
};

// The entries in the list's order, a separator before each action whose group
// differs from the one before it: none first or last, one between two groups. An
// empty list gives no entries.
std::vector<PopupEntry> popupEntries(const ActionList& collected);

// The line the popup shows above its entries, for reading, not choosing: for a file
// that is reserved other than by the user on this computer, who holds it and since
// when (reservedByText), since Check Out is not offered for it; empty for any other
// item.
qor::STRING popupNote(THE_ITEM& item);

// How the window answers an action's result.
struct ActionReactions {
    std::function<void()> redraw; // repaint the grid
    std::function<void()> reload; // show the view again with the target item selected
};

// The entry of that tag was chosen: a tag not below the list's count (or negative)
// does nothing; otherwise the action performs on the target, then redraw for
// ActionResult::redraw, reload for ActionResult::reload, nothing for any other
// result. The collected list is empty afterwards, however it ended. A std::exception
// leaving perform (the library's exceptions among them) reloads the view and is
// raised again as it was, for the window to show its text; any other exception passes
// without a reload.
void dispatchAction(ActionList& collected, int tag, const ItemPointer& target, const ActionReactions& reactions);
