#pragma once
// The rows of the index search: the hits of a full-text search (ledra_index.h) as the
// file items the user may see, read from the repository, without widgets. The index
// search window (TIndexForm) shows them as they come.
//
// A hit is passed over when its item is gone, is no file, grants the user no right at
// all, or fails the volume and current-version options. The relevance of a row is the
// one over all hits of the search, the passed-over ones included.

#include <cstdint>
#include <optional>
#include <vector>

#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/search/ledra_index.h"
#include "qor/string.h"

// What a hit must meet to be listed.
struct IndexHitFilter {
    // The volume root the file lies below, at indexing time and now; 0: every volume.
    int32_t volumeRootId = 0;
    // Only hits of the version that was current at indexing time and still is.
    bool currentVersion = true;
    // At most this many rows; the later hits' items are not read.
    std::size_t maxRows = 25;
};

// One listed hit, as the window shows it.
struct IndexSearchRow {
    int32_t itemId = 0;
    qor::STRING name;    // the file's display name
    qor::STRING path;    // the display path of its parent; empty without parent
    int32_t maxVersion = 0; // the file's current version number as read now
    int32_t version = 0;    // the number of the version that holds the words
    uint32_t hitCount = 0;
    double relevance = 0;   // a share of 1
};

// Appends the rows of the hits, in the hits' order, that pass the filter. Each file is
// read anew with its current version. A database failure is passed on; the rows listed
// before it stay.
void listIndexHits(const LedraSearchResult& hits, const IndexHitFilter& filter, std::vector<IndexSearchRow>& rows);

// The parent of the listed file of that id as it lies now (null without parent);
// nothing when the item is gone.
std::optional<ItemPointer> parentOfListedItem(int32_t itemId);
