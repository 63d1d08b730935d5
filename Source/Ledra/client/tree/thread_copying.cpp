#include "Source/Ledra/client/tree/thread_copying.h"

#include "Source/Ledra/repository/unshared_text.h"

void ThreadCopying::perform()
{
    CopyMap copyMap;
    if (selection.size() != 0) {
        forEachSelected([&](THE_ITEM& current) {
            current.copyTo(copyMap, target.get(), createLinks, moveReservations, current.getDisplayName());
        });
        return;
    }
    if (!item)
        return;
    // The starter's texts stay with the job; what the copies keep has buffers of its own.
    const ItemPointer copy =
        item->copyTo(copyMap, target.get(), createLinks, moveReservations, unsharedCopy(newName));
    if (copy && !newDescription.isEmpty()) {
        copy->description = unsharedCopy(newDescription);
        copy->save();
    }
}
