#pragma once
// The loaders: every item object comes from a row of ITEM_TREE through the factory of
// the row's kind (createItemOfType) and the kind's loadFromDataSet. They return null
// for a missing row and for a kind without a factory, and raise database failures.

#include "Source/Ledra/repository/item.h"

// The item of that id, or null. An id below 1 gives a new virtual root (ID -1) with
// its permissions computed, a new object on every call.
ItemPointer loadItem(int32_t id);
