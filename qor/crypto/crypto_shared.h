#pragma once
// The record of the encrypted-file container: the plain length, the encrypted content
// and the key table (user name -> wrapped content key), stored with the library's
// binary file header (qor/binary_file.h) and a CryptoHeader (crypto.h) whose block
// sizes are 0.

#include <cstdint>
#include <istream>
#include <ostream>

#include "qor/array.h"
#include "qor/binary_file.h"
#include "qor/crypto/crypto.h"
#include "qor/safe_save_mode.h"
#include "qor/sorted_array.h"
#include "qor/string.h"

namespace qor {

class CryptoShared {
public:
    // The container's header values.
    static constexpr uint32_t fileMagic = 0x4C644372;
    static constexpr uint16_t fileVersion = 0x4372;
    // The fixed value that stands in the header; not the size of this type.
    static constexpr uint32_t binaryRecordSize = 316;
    // Containers are written as a new file swapped in, so that a failed save never
    // destroys the encrypted document.
    static constexpr SafeSaveMode safeSaveMode = safeSaveNewFile;

    uint32_t plainLength = 0;
    ArrayOfData content;
    // One entry per user name, in ascending order of the names.
    PairMap<STRING, ArrayOfData> keys;
};

// The header, the content (u64 length and bytes), the entry count (u64) and each entry
// in key order: the name in the binary form of a STRING, the value as u64 length and
// bytes. WriteError without a file name when the stream fails.
template <>
void writeToBinaryStream<CryptoShared>(const CryptoShared& record, std::ostream& stream);

// ReadError when the stream fails, BadHeaderError when the header's values are wrong
// or a name comes twice, AllocError for a length or count from 2^32 on (or a count
// beyond what an array holds); none names the file. A content length of 0 leaves the content as it was. Entries come in any order
// and are kept sorted.
template <>
void readFromBinaryStream<CryptoShared>(CryptoShared& record, std::istream& stream);

} // namespace qor
