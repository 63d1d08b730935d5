#pragma once
// The EXIF values of one image version as its I_EXIF_DATA row (item, version) holds
// them: what TLedraDataModule::setExifFields makes of a record, and storeExifData
// writes (ledra_data_module.h; both in exif_data.cpp).

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "qor/string.h"
#include "qor/vcl/query.h"

// A column's value: a text, an integer, a floating-point number or a date-time.
using ExifValue = std::variant<qor::STRING, int32_t, double, qor::vcl::LocalDateTime>;

// The columns that get a value, in the table's order; the others keep theirs.
struct ExifRow {
    std::vector<std::pair<const char*, ExifValue>> values;
};

// The longest text the row's text columns hold, in characters (IMAGE_DESCRIPTION, a
// memo, holds any); a longer one is cut there.
constexpr int exifTextLength = 255;
