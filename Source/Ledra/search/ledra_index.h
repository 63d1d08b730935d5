#pragma once
// The full-text index of the repository in memory: the library's word index over
// StorageKey. The background program builds it and writes it to index.dat in the
// storage root; the client loads that file (index_file.h) and searches it.

#include "Source/Ledra/search/storage_key.h"
#include "qor/word_index.h"

// The posting list of one word form: the versions that hold it, in key order, each with
// its positions.
using LedraPositionMap = qor::PairMap<StorageKey, qor::Positions>;
// The word table with its query language (qor/word_index.h).
using LedraIndex = qor::Index<StorageKey>;
// A search's hits by hit count, greatest first; equal counts in key order.
using LedraSearchResult = LedraIndex::SearchResult;
