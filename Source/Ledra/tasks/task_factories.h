#pragma once
// The factories of the two task kinds, one static object each, made by this library's
// static initialisation (registerTaskFactories) in that order: the task list's first,
// so that it precedes the task's in every list built from the registry.

#include "Source/Ledra/repository/items/item_factory.h"

// Kind 7 "Task List": below any folder (THE_FOLDER or a kind derived from it), made
// with the shared item create dialog; the base copy.
class FACTORY_TASKLIST : public FACTORY_KIND<FACTORY_SIMPLE_BASE> {
public:
    FACTORY_TASKLIST();
    ItemPointer createItem(int32_t id) const override;
};

// Kind 8 "Task": only below a task list, made with the task editor (task_services.h).
class FACTORY_TASK : public FACTORY_KIND<> {
public:
    FACTORY_TASK();
    ItemPointer createItem(int32_t id) const override;
    // The installed task editor; null without one, and then the kind is not offered.
    ItemCreateDialog* getCreateForm() const override;
    // A new task from the editor's values after OK: named (with its extension) and
    // described as typed, below the parent (setParent, no force), every member and the
    // assignee set, stored. Without an editor a new task object with ID 0, nothing set
    // and nothing stored. The failures of setParent and THE_TASK::save; nothing is then
    // stored.
    ItemPointer createWithDialog(THE_ITEM* parent) const override;
    // A copy of a task below the parent: named the new name, or the source's display
    // name when that is empty; its description, every member and the assignee copied,
    // COPYID the source's ID; stored. Null, and nothing stored, for a source that is no
    // task. The failures of setParent and THE_TASK::save.
    ItemPointer createCopy(THE_ITEM* parent, const THE_ITEM& source, const qor::STRING& newName) const override;
};

// Constructs the two factories once, task list first; true.
bool registerTaskFactories();
