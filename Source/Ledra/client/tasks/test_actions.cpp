/*
 * Runs the two popup commands on tests. Preparing loads the task list remembered by the folder,
 * presets the shared dialog, shows it modally and, after OK, passes the chosen user and task list
 * id to prepareTest. Browsing only opens the item for viewing. Both actions are single static
 * objects handed out by reference.
 */
#include "Source/Ledra/client/tasks/test_actions.h"

#include <QComboBox>
#include <QLineEdit>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/tasks/tasklist.h"
#include "Source/Ledra/tasks/test_folder.h"
#include "Source/Ledra/client/tasks/test_prepare_form.h"
#include "Source/Ledra/tasks/test_preparation.h"
#include "Source/Ledra/tasks/test_protocol.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/users.h"

namespace {

ACTION_TEST_PREPARE prepare;
ACTION_OPEN browse;

} // namespace

ACTION_TEST_PREPARE& testPrepareAction() { return prepare; }
ACTION_OPEN& openAction() { return browse; }

bool ACTION_TEST_PREPARE::acceptItem(THE_ITEM& item)
{
    // By its class: every item of kind 22 is one, and an item without a factory has no kind.
    return dynamic_cast<const THE_TEST_FOLDER*>(&item) && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_TEST_PREPARE::perform(ItemPointer item)
{
    auto* folder = dynamic_cast<THE_TEST_FOLDER*>(item.get());
    if (!folder)
        return ActionResult::nothing;
    TTestPrepareForm& form = testPrepareForm();
    form.assignedToTag = folder->ASSIGNED_TO;
    // The dialog is the same object at each run, so without this reset a list chosen for another
    // folder would be carried over.
    form.chosenTaskList = nullptr;
    if (folder->TASK_LIST != 0) {
        const ItemPointer remembered = loadItem(folder->TASK_LIST);
        // When the id yields null or another kind of item, the choice stays empty and, unless the
        // user picks a list, prepareTest gets 0.
        if (dynamic_cast<THE_TASKLIST*>(remembered.get()))
            form.chosenTaskList = remembered;
    }
    form.EditTaskList->setText(form.chosenTaskList ? qor::vcl::toQString(getItemPath(*form.chosenTaskList)) : QString());
    if (frond::showModal(form) != frond::mrOk)
        return ActionResult::reload;

    const int32_t userId = qor::vcl::getUserIdAt(form.ComboBoxAssignedTo->currentIndex());
    const int32_t taskListId = form.chosenTaskList ? form.chosenTaskList->ID : 0;
    prepareTest(*folder, userId, taskListId);
    return ActionResult::reload;
}

bool ACTION_OPEN::acceptItem(THE_ITEM& item)
{
    return dynamic_cast<const THE_TEST_EXEC_FOLDER*>(&item) && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_OPEN::perform(ItemPointer item)
{
    // The qualified call bypasses virtual dispatch; a plain open() would use the protocol's own
    // version and start its run.
    item->THE_ITEM::open();
    return ActionResult::nothing;
}
