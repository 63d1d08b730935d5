#pragma once
// The popup's commands of the test kinds: "Prepare Test..." on a test folder, which
// asks for the tester and a task list (TTestPrepareForm) and prepares a protocol
// beside the folder (test_preparation.h), and "Browse" on a protocol, which shows its
// steps rather than starting its run.

#include "Source/Ledra/client/core/action_base.h"

class ACTION_TEST_PREPARE : public ACTION_BASE_CHECK {
public:
    const char* getLabel() const override { return "Prepare Test..."; }
    // A stored test folder outside the trash.
    bool acceptItem(THE_ITEM& item) override;
    // For a test folder: the dialog preset with the folder's remembered user and its
    // task list (shown by its path; none when the id gives no task list any more),
    // shown modally; on OK the selected user (qor::vcl::getUserIdAt: IndexError "Array
    // Index Range Error", nothing stored, with none selected) and the chosen task list
    // handed to prepareTest. ActionResult::reload whatever the dialog's answer;
    // ActionResult::nothing for another kind. The failures of prepareTest leave it,
    // nothing stored.
    uint8_t perform(ItemPointer item) override;
};

class ACTION_OPEN : public ACTION_BASE_PROPERTIES {
public:
    const char* getLabel() const override { return "Browse"; }
    // A stored protocol outside the trash.
    bool acceptItem(THE_ITEM& item) override;
    // The item shown in the main window as any item shows itself (THE_ITEM::open);
    // ActionResult::nothing.
    uint8_t perform(ItemPointer item) override;
};

// The one action of each, registered by their unit's static initialisation.
ACTION_TEST_PREPARE& testPrepareAction();
ACTION_OPEN& openAction();
