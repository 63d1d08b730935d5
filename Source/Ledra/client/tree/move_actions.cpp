#include "Source/Ledra/client/tree/move_actions.h"

#include <QLineEdit>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/tree/thread_copying.h"
#include "Source/Ledra/forms/copy_move_link_form.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/folders/alias.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_place.h"
#include "Source/Ledra/repository/repository_database.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/transaction.h"

using qor::STRING;

namespace {

// In the order the unit registers them.
ACTION_MOVE moving;
ACTION_COPY copying;
ACTION_LINK linking;
ACTION_ALIAS aliasing;
ACTION_BOOKMARK bookmarking;

// The dialog's caption of each action.
namespace Caption {
constexpr const char* move = "Move Item";
constexpr const char* copy = "Copy Item";
constexpr const char* link = "Link Item";
constexpr const char* alias = "Make Alias";
constexpr const char* bookmark = "Make Bookmark";
} // namespace Caption

bool hasFlag(const THE_ITEM& item, uint32_t flag) { return (item.kindFlags & flag) != 0; }

// The copy-move dialog prepared with the target, the item's display name and the
// caption, shown modally; whether the user confirmed it.
bool confirmed(TCopyMoveLinkForm& form, const THE_ITEM& item, const ItemPointer& target, const char* caption)
{
    form.prepare(target, item.getDisplayName(), QString::fromLatin1(caption));
    return frond::showModal(form) == frond::mrOk;
}

STRING typedName(const TCopyMoveLinkForm& form) { return qor::vcl::fromQString(form.EditName->text()); }

// A new alias of the original below the target, stored.
void makeAlias(const THE_ITEM& original, const ItemPointer& target, const STRING& name)
{
    const ItemPointer made = createItemOfType(ItemKind::alias, 0);
    auto* alias = dynamic_cast<THE_ALIAS*>(made.get());
    if (!alias)
        throw ItemError("No alias kind");
    alias->setName(name);
    alias->description = original.description;
    alias->setParent(target.get(), false);
    alias->ORIGINAL_ID = original.ID;
    alias->save();
}

// The alias and bookmark actions' perform: the dialog preset to the target.
uint8_t aliasWithDialog(const ItemPointer& item, const ItemPointer& preset, const char* caption)
{
    TCopyMoveLinkForm& form = copyMoveLinkForm();
    if (!item || !confirmed(form, *item, preset, caption))
        return ActionResult::nothing;
    makeAlias(*item, form.theTarget, typedName(form));
    return ActionResult::reload;
}

} // namespace

ACTION_MOVE& moveAction() { return moving; }
ACTION_COPY& copyAction() { return copying; }
ACTION_LINK& linkAction() { return linking; }
ACTION_ALIAS& aliasAction() { return aliasing; }
ACTION_BOOKMARK& bookmarkAction() { return bookmarking; }

bool ACTION_MOVE::acceptItem(THE_ITEM& item)
{
    return hasFlag(item, ItemKindFlags::movable) && (item.permissions & ItemPermission::move) != 0 &&
           ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_MOVE::perform(ItemPointer item)
{
    TCopyMoveLinkForm& form = copyMoveLinkForm();
    if (!item || !confirmed(form, *item, loadParent(*item), Caption::move))
        return ActionResult::nothing;
    const ItemPointer target = form.theTarget;
    // moveTo changes the object before the save can fail; the object may be the one
    // the main window shows and keeps, so a failure puts its place back in memory too.
    qor::vcl::Transaction transaction(repositoryDatabaseName);
    restorePlaceOnRollback(transaction, *item, target);
    item->moveTo(target.get(), typedName(form));
    item->save();
    transaction.commit();
    return ActionResult::reload;
}

bool ACTION_COPY::acceptItem(THE_ITEM& item)
{
    return hasFlag(item, ItemKindFlags::copyable) && !dynamic_cast<const THE_RELEASE_FOLDER*>(&item) &&
           ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_COPY::perform(ItemPointer item)
{
    TCopyMoveLinkForm& form = copyMoveLinkForm();
    if (!item || !confirmed(form, *item, loadParent(*item), Caption::copy))
        return ActionResult::nothing;
    auto* job = new ThreadCopying;
    job->item = item;
    job->target = form.theTarget;
    job->newName = typedName(form);
    runJob(job); // a failure was shown in the window, which the user closed
    return ActionResult::reload;
}

bool ACTION_LINK::acceptItem(THE_ITEM& item)
{
    return dynamic_cast<const THE_FILE*>(&item) && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_LINK::perform(ItemPointer item)
{
    auto* file = dynamic_cast<THE_FILE*>(item.get());
    TCopyMoveLinkForm& form = copyMoveLinkForm();
    if (!file || !confirmed(form, *file, loadParent(*file), Caption::link))
        return ActionResult::nothing;
    file->createLink(form.theTarget.get(), typedName(form));
    return ActionResult::reload;
}

bool ACTION_ALIAS::acceptItem(THE_ITEM& item)
{
    return !dynamic_cast<const THE_ALIAS*>(&item) && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_ALIAS::perform(ItemPointer item)
{
    return aliasWithDialog(item, item ? loadParent(*item) : nullptr, Caption::alias);
}

bool ACTION_BOOKMARK::acceptItem(THE_ITEM& item)
{
    return hasFlag(item, ItemKindFlags::container) && ACTION_BASE::acceptItem(item);
}

uint8_t ACTION_BOOKMARK::perform(ItemPointer item)
{
    return aliasWithDialog(item, item ? getPersonalRoot(ItemKind::bookmarkFolder) : nullptr, Caption::bookmark);
}
