#pragma once
// The factories of the four test kinds, one static object each, made by this
// library's static initialisation (registerTestFactories) in their kinds' order.

#include "Source/Ledra/repository/items/item_factory.h"

// Kind 22 "Test Folder": below any folder (THE_FOLDER or a kind derived from it) and
// below another test folder, made with the shared item create dialog; the base copy,
// so that a copy remembers no task list.
class FACTORY_TEST_FOLDER : public FACTORY_KIND<FACTORY_SIMPLE_BASE> {
public:
    FACTORY_TEST_FOLDER();
    ItemPointer createItem(int32_t id) const override;
};

// Kind 23 "Test Step": only directly below a test folder (kind 22), made with the test
// step editor (task_services.h).
class FACTORY_TEST_STEP : public FACTORY_KIND<> {
public:
    FACTORY_TEST_STEP();
    ItemPointer createItem(int32_t id) const override;
    // The installed test step editor; null without one, and then the kind is not
    // offered.
    ItemCreateDialog* getCreateForm() const override;
    // A new step from the editor's values after OK: named (with its extension) and
    // described as typed, below the parent (setParent, no force), its expected result
    // and assignee set, stored as the last of the parent's rows (saveAsLastStep).
    // Without an editor a new step object with ID 0, nothing set and nothing stored.
    // The failures of setParent and the save; nothing is then stored.
    ItemPointer createWithDialog(THE_ITEM* parent) const override;
    // A copy of a test step below the parent: named the new name, or the source's
    // display name when that is empty; its description, expected result and assignee,
    // COPYID the source's ID; stored as the last of the parent's rows. Null, and
    // nothing stored, for a source that is no test step. The failures of setParent and
    // the save.
    ItemPointer createCopy(THE_ITEM* parent, const THE_ITEM& source, const qor::STRING& newName) const override;
};

// Kind 24 "Test Protocol": below any folder and below a test folder; made only by the
// preparation of a test, never from the Add Item list. The base copy: a copied
// protocol is untested and has no task list.
class FACTORY_TEST_EXEC_FOLDER : public FACTORY_KIND<> {
public:
    FACTORY_TEST_EXEC_FOLDER();
    ItemPointer createItem(int32_t id) const override;
};

// Kind 25 "Test Protocol Step": only directly below a protocol (kind 24); made only by
// the preparation. The base copy: untested, with empty results.
class FACTORY_TEST_EXEC_STEP : public FACTORY_KIND<> {
public:
    FACTORY_TEST_EXEC_STEP();
    ItemPointer createItem(int32_t id) const override;
};

// Constructs the four factories once, in their kinds' order; true.
bool registerTestFactories();
