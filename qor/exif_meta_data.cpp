/*
 * Turns raw EXIF values into a lens text for users and a day number for date arithmetic. A
 * rational with denominator 0 becomes one large negative quotient, so the comparisons in
 * getLensText drop a missing focal length, or a missing F-number at the longest one, without
 * separate tests. exifDateTime checks the six parsed numbers before it counts days with them.
 */
#include "qor/exif_meta_data.h"

#include <cstdio>

#include "qor/date_time.h"
#include "qor/exceptions.h"

namespace qor {

namespace {

// The quotient of a rational; -99999999 for one without a value.
constexpr double noQuotient = -99999999;

double quotient(const Fraction& value)
{
    return value.denominator == 0 ? noQuotient : static_cast<double>(value.numerator) / value.denominator;
}

// A focal length as users read it: rounded half up.
long long roundedHalfUp(double value) { return static_cast<long long>(value + 0.5); }

// The years a date-time value can hold.
constexpr int firstYear = 1;
constexpr int lastYear = 9999;

} // namespace

STRING getLensText(const ExifMetaData& record)
{
    if (!record.LensModel.isEmpty() && !record.LensModel.beginsWithI("Unknown"))
        return record.LensModel;
    const double shortestFocal = quotient(record.LensSpecification[0]);
    const double longestFocal = quotient(record.LensSpecification[1]);
    // A shortest length of 0.4 also rounds to 0 and counts as missing; the model text is then
    // returned, even when it is empty.
    const long long minFocal = shortestFocal <= 0 ? 0 : roundedHalfUp(shortestFocal);
    if (minFocal <= 0)
        return record.LensModel;
    const long long maxFocal = roundedHalfUp(longestFocal);
    const double minF = quotient(record.LensSpecification[2]);
    const double maxF = quotient(record.LensSpecification[3]);

    char text[128];
    int length = std::snprintf(text, sizeof text, "%lld", minFocal);
    if (minFocal < maxFocal)
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "-%lld", maxFocal);
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "mm f/%.1f", minF);
    if (maxF > minF)
        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "-%.1f", maxF);
    return STRING(text);
}

double exifDateTime(const STRING& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(text.getText(), "%d:%d:%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6)
        throw InvalidConversionError();
    // The month is checked before daysInMonth gets it, so the order of these tests matters.
    if (year < firstYear || year > lastYear || month < 1 || month > 12 || day < 1 ||
        day > GregorianTrait::daysInMonth(month, year) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        throw InvalidConversionError();
    const int64_t days = GregorianTrait::toDays(day, month, year) - GregorianTrait::toDays(30, 12, 1899);
    // The time of day is added to negative day counts as well: 1 January 1900 at noon gives 2.5,
    // and 29 December 1899 at noon gives -1 + 0.5 = -0.5.
    return static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

} // namespace qor
