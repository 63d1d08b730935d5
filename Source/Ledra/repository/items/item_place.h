#pragma once
// An item's place in the tree kept for a change that may be undone: the operations
// that re-parent an item in memory and then save it (a move, a restore, a deletion
// into the trash, archiving) register it on their transaction, so that a save that
// fails leaves the very object as it was. The object stays the one the cache and the
// main window hold, so nothing but its fields may be replaced.

#include "Source/Ledra/repository/items/item.h"

namespace qor::vcl {
class Transaction;
}

// Once the transaction rolls back, the item's PARENTID, VOLUME_ID, OLD_PARENT, NAME
// (with its extension), OLD_NAME and the target's counted children are put back as
// they are now; its ancestor ids and local path are worked out again. The target may
// be null.
void restorePlaceOnRollback(qor::vcl::Transaction& transaction, THE_ITEM& item, const ItemPointer& target);
