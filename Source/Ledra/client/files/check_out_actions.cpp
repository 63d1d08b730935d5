/*
 * Reserves files for a task, changes that task and gives reservations up. The actions that need a
 * task go through chooseTask, which shows the one shared check-out dialog; the choice then lies in
 * the form's selectedTaskId, where the calling perform picks it up. A single file is changed on
 * the item first and then saved, while a folder goes to a THREAD_CHECK_OUT_TREE job that calls
 * checkOutTree.
 */
#include "Source/Ledra/client/files/check_out_actions.h"

#include <QCheckBox>

#include <cstring>

#include "Source/Ledra/client/files/check_in_actions.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/check_out_form.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/folders/source_tree.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "frond/modal_dialogs.h"

namespace {

// In this order: the registry keeps it.
ACTION_CHECK_OUT checkOut;
ACTION_CHECK_OUT_TREE checkOutTree_;
ACTION_ASSIGNED_TASK assignedTask;
ACTION_CANCEL_CHECK_OUT cancelCheckOut;

bool isStrictReservation(THE_ITEM& item)
{
    auto* file = dynamic_cast<THE_FILE_BASE*>(&item);
    return file && file->isReservedByMe(true);
}

// Shows the check-out dialog with the caption and, or without, the box: true after OK.
bool chooseTask(const char* caption, bool withBox)
{
    TCheckOutForm& form = checkOutForm();
    form.setWindowTitle(QString::fromLatin1(caption));
    // Hiding the box keeps its checked state, so only a caller that passes true should read it.
    form.CheckBoxIncludeExtensions->setVisible(withBox);
    return frond::showModal(form) == frond::mrOk;
}

} // namespace

ACTION_CHECK_OUT& checkOutAction() { return checkOut; }
ACTION_CHECK_OUT_TREE& checkOutTreeAction() { return checkOutTree_; }
ACTION_ASSIGNED_TASK& assignedTaskAction() { return assignedTask; }
ACTION_CANCEL_CHECK_OUT& cancelCheckOutAction() { return cancelCheckOut; }

qor::STRING baseNameOf(const qor::STRING& name)
{
    const char* text = name.getText();
    const char* dot = std::strrchr(text, '.');
    // For report.final.doc the last dot is at index 12, so 13 characters stay. A leading dot
    // counts too: .profile and .login both give a lone dot and so share one base.
    return dot ? name.subString(0, static_cast<int>(dot - text) + 1) : name;
}

bool ACTION_CHECK_OUT::acceptItem(THE_ITEM& item)
{
    auto* file = dynamic_cast<THE_FILE_BASE*>(&item);
    return file && file->canReserve() && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_CHECK_OUT::perform(ItemPointer item)
{
    auto* file = dynamic_cast<THE_FILE_BASE*>(item.get());
    if (!file)
        return ActionResult::nothing;
    // Without a directory for the working copy the reservation would write none.
    const ItemPointer folder = loadParent(*file);
    if (!folder || folder->getPath(nullptr).isEmpty())
        throw ItemError(refusalText(Refusal::noLocalPath));
    if (!chooseTask("Check Out", true))
        return ActionResult::nothing;
    TCheckOutForm& form = checkOutForm();
    const int32_t task = form.selectedTaskId;
    try {
        file->reserve(task);
        file->save();
    } catch (const ItemError&) {
        // Another user took it meanwhile: the row tells who and since when.
        const ItemPointer stored = file->reservedBy != 0 ? reloadItem(file->ID) : ItemPointer();
        auto* held = dynamic_cast<THE_FILE_BASE*>(stored.get());
        // The fresh row decides: if the file is gone or nobody holds it, the failure had another
        // cause and the first error goes on unchanged.
        if (!held || held->reservedBy == 0)
            throw;
        throw ItemError(qor::STRING(refusalText(Refusal::cannotReserve)) + ": " + reservedByText(*held));
    }
    // A null parent stands for both an unchecked box and a folder that was not found; either way
    // the file itself is already reserved and saved.
    const ItemPointer parent = form.CheckBoxIncludeExtensions->isChecked() ? loadParent(*file) : ItemPointer();
    if (!parent)
        return ActionResult::redraw;
    // The case-insensitive type makes Main.cpp, with the base "Main.", take MAIN.H along; a file
    // named just Main has no dot and is left out.
    const qor::CI_STRING base(baseNameOf(file->getDisplayName()));
    if (!parent->childrenLoaded)
        parent->loadChildren();
    // The children as loaded now: a reservation saved below changes no list.
    const ItemList children = parent->children;
    for (uint32_t i = 0; i < children.size(); ++i) {
        auto* other = dynamic_cast<THE_FILE_BASE*>(children[i].get());
        // The file itself is reserved already: canReserve passes it over.
        if (!other || !other->canReserve() || !(base == baseNameOf(other->getDisplayName())))
            continue;
        // Outside the try block: a failure here ends the loop with its own error and is not turned
        // into the message about another holder.
        other->reserve(task);
        other->save();
    }
    return ActionResult::redraw;
}

bool ACTION_CHECK_OUT_TREE::acceptItem(THE_ITEM& item)
{
    return dynamic_cast<THE_SOURCE_FOLDER*>(&item) && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_CHECK_OUT_TREE::perform(ItemPointer item)
{
    if (!dynamic_cast<THE_SOURCE_FOLDER*>(item.get()))
        return ActionResult::nothing;
    if (item->getPath(nullptr).isEmpty())
        throw ItemError(refusalText(Refusal::noLocalPath));
    if (!chooseTask("Check Out", false))
        return ActionResult::nothing;
    // The task number is copied into the job, so a later use of the dialog cannot change it.
    runJob(new THREAD_CHECK_OUT_TREE(item, checkOutForm().selectedTaskId));
    return ActionResult::reload;
}

bool ACTION_ASSIGNED_TASK::acceptItem(THE_ITEM& item) { return isStrictReservation(item) && ACTION_BASE::acceptItem(item); }

uint8_t ACTION_ASSIGNED_TASK::perform(ItemPointer item)
{
    auto* file = dynamic_cast<THE_FILE_BASE*>(item.get());
    if (!file)
        return ActionResult::nothing;
    // Set before chooseTask, which shows the dialog with whatever task the form holds.
    checkOutForm().selectedTaskId = file->reservedFor;
    if (chooseTask("Assigned Task", false)) {
        file->reservedFor = checkOutForm().selectedTaskId;
        file->save();
    }
    return ActionResult::nothing;
}

bool ACTION_CANCEL_CHECK_OUT::acceptItem(THE_ITEM& item)
{
    return isStrictReservation(item) && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_CANCEL_CHECK_OUT::perform(ItemPointer item)
{
    auto* file = dynamic_cast<THE_FILE_BASE*>(item.get());
    if (!file)
        return ActionResult::nothing;
    // Has to come before save: when it throws, save is not reached and no redraw is reported.
    file->cancelReservation();
    file->save();
    return ActionResult::redraw;
}

THREAD_CHECK_OUT_TREE::THREAD_CHECK_OUT_TREE(const ItemPointer& folder, int32_t taskId) : taskId(taskId)
{
    item = folder;
}

THREAD_CHECK_OUT_TREE::~THREAD_CHECK_OUT_TREE() = default;

void THREAD_CHECK_OUT_TREE::perform()
{
    if (auto* folder = dynamic_cast<THE_SOURCE_FOLDER*>(item.get()))
        checkOutTree(*folder, taskId);
}
