#pragma once
// The writer of index.dat (the format in index_file.h): the whole index in the orders in
// which it is held, so that nothing is sorted on either side. The file is written as
// index.dat.new and renamed over index.dat when it is complete, so that a reader finds
// either the old file or the new one whole, and a failure leaves the old one. A large
// index is put into bytes on several threads, run of words by run, and written in turn.

#include <ostream>

#include "Source/Ledra/search/ledra_index.h"
#include "qor/binary_file.h"

namespace qor {
// The word count, then the word entries (the header is the binary file's).
template <>
void writeToBinaryStream<LedraIndex>(const LedraIndex& index, std::ostream& stream);
} // namespace qor

// Per word its text in binary form, its key count and its key entries.
void writeIndexEntries(std::ostream& stream, const LedraIndex& index);
// Per key its 28 bytes, field by field, its position count and its positions.
void writeIndexKeys(std::ostream& stream, const LedraPositionMap& keys);

// Replaces index.dat in the storage root by the index. The library's failures, the old
// file staying as it was and no index.dat.new left:
//   - "File Open For Write Failed: <path>: Caused by: <cause>";
//   - "File Write Failed: Caused by: <cause>: <path>" when a write fails (a full disk);
//   - any other one of the library's raised while writing, with ": <path>" added.
void writeIndex(const LedraIndex& index);
