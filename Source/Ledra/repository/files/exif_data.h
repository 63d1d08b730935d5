#pragma once
// The EXIF values of image versions as their I_EXIF_DATA rows (item, version) hold
// them: what setExifFields makes of a record, what storeExifData writes, and the
// refresh of every row from its image. Statements run on the calling thread's
// connection to the repository database.

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "qor/string.h"
#include "qor/vcl/query.h"

class THE_ITEM;
namespace qor {
struct ExifMetaData;
}

// A column's value: a text, an integer, a floating-point number or a date-time.
using ExifValue = std::variant<qor::STRING, int32_t, double, qor::vcl::LocalDateTime>;

// The columns that get a value, in the table's order; the others keep theirs.
struct ExifRow {
    std::vector<std::pair<const char*, ExifValue>> values;
};

// The longest text the row's text columns hold, in characters (IMAGE_DESCRIPTION, a
// memo, holds any); a longer one is cut there.
constexpr int exifTextLength = 255;

// Writes the record's values into the I_EXIF_DATA row of the item and version
// (version 0 of a file item: its current version), made when missing; the
// columns the record has no value for keep theirs. False, and no row touched,
// when the record has no value at all; ItemError "Permission denied", before
// anything is written, unless mayWriteExifData. DatabaseError.
bool storeExifData(THE_ITEM& item, int32_t version, const qor::ExifMetaData& record);
// Whether the logged-in user may write the EXIF rows of the stored item of that id:
// Modify or Add Version on it (storedItemPermissions), as PostgreSQL's policies ask.
bool mayWriteExifData(int32_t itemId);
// Appends to the row each value the record holds, by the row's column rules
// (texts cut to exifTextLength characters; a DateTimeOriginal that is no date
// leaves ORIGINAL_DATE_TIME without a value); true when one was appended.
bool setExifFields(const qor::ExifMetaData& record, ExifRow& row);

// Reads the EXIF block of every image that has an I_EXIF_DATA row again, in key
// order, each reported as "Checking" and the item's display name until a stop: a
// file item's stored version of the row, a file reference's local file. Values
// the image no longer has keep theirs; rows whose item is gone, whose contents
// the user may not see (See Contents, rightsNow) or that he may not write (Modify
// or Add Version) are passed over.
// DatabaseError; the readers' failures ("File Read Failed" for a block cut short)
// and those of getStoragePath end the walk.
void refreshExifs();
