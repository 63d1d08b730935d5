#pragma once
// The EXIF and TIFF reader: the directories of a TIFF file, or of the TIFF block in a
// JPEG's first APP1 segment, into the record of qor/exif_meta_data.h; and the names of
// the metering modes and exposure programs it holds.
//
// The reader reads bytes from anywhere: every count and length taken from the file is
// held against the bytes that are left before anything is allocated or read, a
// directory already read is not read again, and Exif and GPS pointers nest at most
// eight deep, so a broken or hostile file ends in an answer, never in a loop or a huge
// allocation.

#include <cstdint>
#include <iosfwd>

#include "qor/array.h"
#include "qor/exif_meta_data.h"
#include "qor/string.h"

namespace qor {

// One directory entry as the file stores it; the numbers in host order once read.
struct tagStructure {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    // The value itself when it fits in four bytes, else the offset of the values;
    // kept in file order, since texts and bytes are read from it as they stand.
    char value[4];
};
static_assert(sizeof(tagStructure) == 12, "a directory entry is 12 bytes in the file");

// One image file directory while it is read.
struct IFDstructure {
    uint16_t count = 0;
    PODarray<tagStructure> entries; // exactly count of them
    uint32_t nextOffset = 0;        // 0 ends the chain
};

// Reads the EXIF data of the file into the record, whose fields the caller has set to
// their initial values; fields whose tags are absent keep them. False when the file
// cannot be opened or holds no TIFF header (at its start or in its first APP1
// segment); the record is untouched then. ReadError "File Read Failed" for a directory
// or a block of bytes cut short; the fields read before stay set.
bool readExifData(const STRING& path, ExifMetaData& record);
// The same over a stream open in binary mode; its position afterwards is unspecified.
bool readExifData(std::istream& in, ExifMetaData& record);

// "" for a negative value, the EXIF name of the mode, "Other" above the known ones.
const char* getMeteringModeName(int16_t mode);
const char* getExposureProgramName(int16_t program);

} // namespace qor
