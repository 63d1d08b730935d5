#include "Source/Ledra/client/tree/thread_moving.h"

#include "Source/Ledra/repository/items/item_place.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/unshared_text.h"
#include "qor/vcl/transaction.h"

using qor::STRING;

namespace {

// The move and the save in one transaction; a failure puts the object's place back.
// With leaveTrash, an item taken out of the trash forgets where it was before it.
void moveAndSave(THE_ITEM& item, const ItemPointer& target, const STRING& name, bool leaveTrash)
{
    qor::vcl::Transaction transaction(repositoryDatabaseName);
    restorePlaceOnRollback(transaction, item, target);
    const bool wasInTrash = leaveTrash && item.isInTrash();
    item.moveTo(target.get(), name);
    if (wasInTrash && !item.isInTrash()) {
        item.OLD_PARENT = 0;
        item.OLD_NAME = STRING();
    }
    item.save();
    transaction.commit();
}

} // namespace

void ThreadMoving::perform()
{
    if (selection.size() == 0) {
        if (item)
            moveAndSave(*item, target, unsharedCopy(newName), false);
        return;
    }
    forEachSelected([&](THE_ITEM& current) {
        // The display name is taken before the move changes the name it comes from.
        const STRING name = unsharedCopy(current.getDisplayName());
        moveAndSave(current, target, name, true);
    });
}
