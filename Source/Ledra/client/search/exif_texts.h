#pragma once
// What the EXIF window shows of an image's record: the captions of its 17 rows and the
// value texts, each a pure function of the record, so that they can be held against
// the record field by field without a window.

#include <array>
#include <cstdint>

#include "qor/exif_meta_data.h"
#include "qor/fraction.h"
#include "qor/string.h"

constexpr int exifRowCount = 17;

// The captions of column 0, in row order.
extern const std::array<const char*, exifRowCount> exifCaptions;

// The value texts of column 1, in row order; a value the record lacks is empty.
std::array<qor::STRING, exifRowCount> exifValueTexts(const qor::ExifMetaData& record);

// Row 3: the F-number with one decimal; empty unless both terms are above 0.
qor::STRING fNumberText(const qor::Fraction& value);
// Row 4: "1/250 (0.004)" below one second, "2.000" from one on; empty unless both terms
// are above 0.
qor::STRING exposureTimeText(const qor::Fraction& value);
// Row 5: ISOSpeed when above 0, else ISOSpeedRatings when above 0, else empty.
qor::STRING isoSpeedText(int32_t isoSpeed, int16_t isoSpeedRatings);
// Row 6: a signed mixed fraction, "-1 1/3", "2 " (the whole part keeps its blank), "0";
// empty for a denominator of 0.
qor::STRING exposureCompensationText(const qor::Fraction& value);
// Row 9: "Red-Eye" (bits 0x01 and 0x40), "On" (0x01 alone), "Off" (bit 0 clear) for a
// value above 0; empty for 0 and below.
qor::STRING flashText(int16_t flash);
// Row 10: the focal length rounded half up to whole millimetres; empty unless both
// terms are above 0.
qor::STRING focalLengthText(const qor::Fraction& value);
// Row 11: the date of an EXIF date text as users read dates (itemDateText); empty for
// an empty text and for one that is no date.
qor::STRING originalDateTimeText(const qor::STRING& text);
