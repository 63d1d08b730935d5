#pragma once
// "Show References..." (the items standing for an item, its aliases) and "Show
// Links..." (every link of a file), each in its read-only list window
// (dialogs/item_path_list_form.h, which client_forms.h holds). Each object registers
// itself.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_SHOW_REFERENCES : public ACTION_BASE_MOVE {
public:
    // "Show References...": every item that passes the default test.
    const char* getLabel() const override;
    // The window shown modally for the item; ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_SHOW_LINKS : public ACTION_BASE_MOVE {
public:
    // A file item (THE_FILE and its kinds) shared by more than one link, passing the
    // default test.
    bool acceptItem(THE_ITEM& item) override;
    // "Show Links...".
    const char* getLabel() const override;
    // The window shown modally for the file; ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};
