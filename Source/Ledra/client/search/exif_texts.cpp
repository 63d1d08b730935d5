/*
 * Turns one EXIF record into the strings of the value column. exifValueTexts sends each field that
 * needs formatting through a helper and copies the plain texts as they are. Captions and values
 * are matched by position alone, so a row added or moved in one array needs the same change in the
 * other. An absent or unusable value becomes an empty string instead of an error, and no state is
 * kept between calls.
 */
#include "Source/Ledra/client/search/exif_texts.h"

#include <cmath>
#include <cstdlib>

#include "Source/Ledra/repository/items/item_dates.h"
#include "qor/exceptions.h"
#include "qor/exif_reader.h"
#include "qor/number_text.h"

using qor::Fraction;
using qor::STRING;

// The array size catches an entry too many but not one too few: a missing caption would shift the
// later ones and leave a null pointer at the end.
const std::array<const char*, exifRowCount> exifCaptions = {
    "Manufacturer",     "Camera",          "Lens",          "FNumber",
    "Exposure Time",    "ISO Speed",       "Exposure Compensation",
    "Exposure Program", "Metering Mode",   "Flash",         "Focal Length",
    "Original Date Time", "Software",      "Artist",        "Copyright",
    "User Comment",     "Image Description"};

namespace {

// Must hold before quotient is called on an exposure value: it rules out division by zero, and a
// zero or negative numerator counts as no value.
bool bothAboveZero(const Fraction& value) { return value.numerator > 0 && value.denominator > 0; }

double quotient(const Fraction& value) { return double(value.numerator) / double(value.denominator); }

// Euclid's method. With a numerator of 0 it gives the denominator, so 0/10 reduces to 0/1.
int64_t greatestCommonDivisor(int64_t a, int64_t b)
{
    while (b != 0) {
        const int64_t rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

} // namespace

STRING fNumberText(const Fraction& value)
{
    return bothAboveZero(value) ? qor::formatFloat(quotient(value), 0, 1) : STRING();
}

STRING exposureTimeText(const Fraction& value)
{
    if (!bothAboveZero(value))
        return STRING();
    const STRING seconds = qor::formatFloat(quotient(value), 0, 3);
    if (value.numerator >= value.denominator)
        return seconds;
    // The fraction is printed as stored, not reduced: 10/2500 gives "10/2500 (0.004)".
    return qor::formatNumber(value.numerator) + "/" + qor::formatNumber(value.denominator) + " (" + seconds + ")";
}

STRING isoSpeedText(int32_t isoSpeed, int16_t isoSpeedRatings)
{
    if (isoSpeed > 0)
        return qor::formatNumber(isoSpeed);
    return isoSpeedRatings > 0 ? qor::formatNumber(isoSpeedRatings) : STRING();
}

STRING exposureCompensationText(const Fraction& value)
{
    if (value.denominator == 0)
        return STRING();
    // 64 bits, so that the smallest 32-bit value has a magnitude.
    int64_t numerator = value.numerator;
    int64_t denominator = value.denominator;
    constexpr int64_t reducedBelow = 10000000;
    if (std::llabs(numerator) < reducedBelow && std::llabs(denominator) < reducedBelow) {
        // Reducing first gives the usual form: -8/6 has the divisor 2 and becomes -4/3, then whole
        // 1 and remainder 1, so "-1 1/3".
        const int64_t divisor = greatestCommonDivisor(std::llabs(numerator), std::llabs(denominator));
        if (divisor > 1) {
            numerator /= divisor;
            denominator /= divisor;
        }
    }
    STRING text;
    // Compares both signs, as either term may carry the minus: 1/-3 is negative, -1/-3 positive.
    // It must run before the magnitudes are taken.
    if ((numerator < 0) != (denominator < 0))
        text = "-";
    numerator = std::llabs(numerator);
    denominator = std::llabs(denominator);
    const auto whole = static_cast<uint16_t>(numerator / denominator);
    const auto remainder = static_cast<uint16_t>(numerator % denominator);
    if (whole != 0)
        text += qor::formatNumber(whole) + " ";
    if (remainder != 0)
        text += qor::formatNumber(remainder) + "/" + qor::formatNumber(denominator);
    return text.isEmpty() ? STRING("0") : text;
}

STRING flashText(int16_t flash)
{
    if (flash <= 0)
        return STRING();
    constexpr int16_t fired = 0x01;
    constexpr int16_t redEye = 0x40;
    // Tested before "On", since a value with both bits also has the fired bit: 0x41 gives
    // "Red-Eye", 0x19 "On", 0x10 "Off".
    if ((flash & (fired | redEye)) == (fired | redEye))
        return "Red-Eye";
    return (flash & fired) ? "On" : "Off";
}

STRING focalLengthText(const Fraction& value)
{
    if (!bothAboveZero(value))
        return STRING();
    // 355/10 is 35.5 and gives "36".
    return qor::formatNumber(static_cast<int64_t>(std::floor(quotient(value) + 0.5)));
}

STRING originalDateTimeText(const STRING& text)
{
    if (text.isEmpty())
        return STRING();
    // Just the conversion error is turned into an empty cell; other exceptions leave the function.
    try {
        return itemDateText(qor::exifDateTime(text));
    } catch (const qor::InvalidConversionError&) {
        // A camera whose clock was never set writes zeros; the cell stays empty.
        return STRING();
    }
}

std::array<STRING, exifRowCount> exifValueTexts(const qor::ExifMetaData& record)
{
    // Same order as exifCaptions. Leaving an entry out still compiles and puts the later values
    // beside the wrong captions.
    return {record.Make,
            record.Model,
            qor::getLensText(record),
            fNumberText(record.FNumber),
            exposureTimeText(record.ExposureTime),
            isoSpeedText(record.ISOSpeed, record.ISOSpeedRatings),
            exposureCompensationText(record.ExposureBiasValue),
            qor::getExposureProgramName(record.ExposureProgram),
            qor::getMeteringModeName(record.MeteringMode),
            flashText(record.Flash),
            focalLengthText(record.FocalLength),
            originalDateTimeText(record.DateTimeOriginal),
            record.Software,
            record.Artist,
            record.Copyright,
            record.UserComment,
            record.ImageDescription};
}
