#pragma once
// The popup menu of an item's actions, as the main window's Functions button and the
// grid's right click show it: the entries of popupEntries (action_popup.h) as menu
// entries, each carrying its tag.

#include <functional>

#include "qor/string.h"

#include "Source/Ledra/client/core/action_base.h"

class QMenu;

// Empties the menu, then adds the note (popupNote, action_popup.h) when there is one, as
// an entry that cannot be chosen followed by a separator, then the entries of the
// collected list: a separator, or an entry captioned with the action's label (shown as
// it is written) whose data is its tag. Choosing an entry calls chosen with the tag; a
// failure leaving chosen is shown in the exception box (frond/exception_box.h).
void fillActionMenu(QMenu& menu, const qor::STRING& note, const ActionList& collected,
                    const std::function<void(int tag)>& chosen);
