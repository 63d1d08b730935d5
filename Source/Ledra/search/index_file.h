#pragma once
// index.dat: the full-text index as the background program writes it into the storage
// root and as the client and the background program read it, and the reset that makes
// the background program build it anew. No window here: the background program links
// it too.
//
// The file, little-endian, without padding: the library's binary header (magic 0x8456,
// version 2, size constant 16), the u64 number of words, then per word its text (u64
// length, the bytes), the u64 number of its keys and per key the 28 bytes of its
// StorageKey, the u64 number of its positions and the positions (u32 offset, u32
// length). Words ascend strictly by STRING::compare, a word's keys by identity, a key's
// positions by offset and length: the lookups' binary searches and unions rely on it.

#include <cstdint>

#include "Source/Ledra/search/ledra_index.h"
#include "qor/string.h"

class TConfigDataModule;

constexpr uint32_t indexFileMagic = 0x8456;
constexpr uint16_t indexFileVersion = 2;
constexpr const char* indexFileName = "index.dat";

// The storage root followed by "index.dat".
qor::STRING indexFilePath();

// Replaces the index by the content of index.dat. Without a file nothing changes (the
// index stays as it was). The file is read whole into memory of its own, released
// before the call returns; a large one is decoded on several threads. After any failure the index is empty, and the failure is
// passed on as the library raised it, its text for the user:
//   - "File Open For Read Failed: <path>: Caused by: <cause>" when the file cannot be
//     opened; the file stays;
//   - a damaged file: "Bad Header: <path>" for a wrong magic, version or size constant
//     and for words, keys or positions out of their order or given twice; "File Read
//     Failed" when the file ends inside the header, "File Read Failed: <path>" when it
//     ends inside the entries or a count needs more bytes than are left (which is seen
//     before anything is allocated); "Memory Allocation Failed: <path>" for a count of
//     more than 32 bits. A damaged file is removed, while the name still holds the file
//     that was read, and indexStart is set to 0, so that the background program builds
//     the whole index again rather than going on with an empty one;
//   - a failure of the system or of the heap while reading a sound file ("File Read
//     Failed: Caused by: ...", "Memory Allocation Failed: <path>"): the file stays.
// DatabaseError when indexStart cannot be written; the file then stays too.
void loadIndex(LedraIndex& index, TConfigDataModule& config);

// Makes the background program build the index anew: indexStart becomes 0 and
// index.dat is removed (a missing file is no failure). An index loaded already stays
// as it is. DatabaseError when indexStart cannot be written; the file then stays.
void resetIndex(TConfigDataModule& config);
