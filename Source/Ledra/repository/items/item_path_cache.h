#pragma once
// The item-path cache: the display paths of items by id, which the lists of many
// items (reservations, search hits, bindings) ask for one parent at a time. Only the
// ids of items that do not exist are kept; an existing item's path is built anew from
// its row. Any thread may ask (the web server's reads it beside the main thread's), so
// the cache is locked; a new data module starts with it empty.

#include "qor/string.h"

// The text of an item that does not exist.
constexpr const char* missingItemPath = "???";

// The display path of the item of that id (getItemPath of the item, item.h). A path
// found in the cache is returned as it is; an item that does not exist gets "???"
// there, so it is looked up once until the cache is emptied. DatabaseError when a
// statement fails.
qor::STRING getItemPath(int id);
// Empties the cache (after an item was given a new parent).
void clearPathCache();
