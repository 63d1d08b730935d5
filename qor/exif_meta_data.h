#pragma once
// The EXIF and TIFF metadata of one image as the EXIF reader fills it, and the helpers
// that present it: the lens text and the date-time of an EXIF date text.
//
// The record's fields carry the EXIF and TIFF tag names, in the reader's table order;
// every field starts at its "no value" form (an empty text, -1 for a code, -1/0 for a
// rational, 255 for an 8-bit code, zero bytes), which a field the image lacks keeps.
// Readers of a rational treat a denominator of 0 as no value.

#include <array>
#include <cstdint>

#include "qor/array.h"
#include "qor/fraction.h"
#include "qor/string.h"

namespace qor {

// A rational before the reader found its tag.
inline Fraction noRational() { return Fraction(-1, 0); }

// The TIFF fields of an image (its first directory, then the chained ones).
struct TiffMetaData {
    STRING DateTime;          // 306
    STRING ImageDescription;  // 270
    STRING Make;              // 271
    STRING Model;             // 272
    STRING Software;          // 305
    STRING Artist;            // 315
    STRING Copyright;         // 33432
    Fraction XResolution = noRational();      // 282
    Fraction YResolution = noRational();      // 283
    std::array<Fraction, 6> ReferenceBlackWhite{noRational(), noRational(), noRational(),
                                                noRational(), noRational(), noRational()}; // 532
    int16_t Orientation = -1;      // 274
    int16_t ResolutionUnit = -1;   // 296
    int16_t YCbCrPositioning = -1; // 531
    int16_t Compression = -1;      // 259
};

// The EXIF fields, after the TIFF ones.
struct ExifMetaData : TiffMetaData {
    STRING DateTimeOriginal;    // 36867, "yyyy:mm:dd hh:mm:ss"
    STRING DateTimeDigitized;   // 36868
    STRING SubSecTime;          // 37520
    STRING SubSecTimeOriginal;  // 37521
    STRING SubSecTimeDigitized; // 37522
    STRING UserComment;         // 37510
    STRING LensModel;           // 42036
    Fraction ExposureTime = noRational();        // 33434
    Fraction FNumber = noRational();             // 33437
    Fraction ShutterSpeedValue = noRational();   // 37377, signed
    Fraction ApertureValue = noRational();       // 37378
    Fraction ExposureBiasValue = noRational();   // 37380, signed
    Fraction MaxApertureValue = noRational();    // 37381
    Fraction SubjectDistance = noRational();     // 37382
    Fraction FocalLength = noRational();         // 37386
    Fraction ExposureIndex = noRational();       // 41493
    Fraction DigitalZoomRatio = noRational();    // 41988
    // Shortest and longest focal length, F-number at the shortest and at the longest.
    std::array<Fraction, 4> LensSpecification{noRational(), noRational(), noRational(), noRational()}; // 42034
    ArrayOfData MakerNote;  // 37500
    ArrayOfData CFAPattern; // 41730
    uint8_t FileSource = 255; // 41728
    uint8_t SceneType = 255;  // 41729
    int16_t ColorSpace = -1;            // 40961
    int16_t SubjectDistanceRange = -1;  // 41996
    int16_t Contrast = -1;              // 41992
    int16_t Saturation = -1;            // 41993
    int16_t Sharpness = -1;             // 41994
    int16_t FocalLengthIn35mmFilm = -1; // 41989
    int16_t GainControl = -1;           // 41991
    int16_t ExposureProgram = -1;       // 34850
    int16_t ISOSpeedRatings = -1;       // 34855
    int16_t SensitivityType = -1;       // 34864
    int16_t MeteringMode = -1;          // 37383
    int16_t LightSource = -1;           // 37384
    int16_t Flash = -1;                 // 37385
    int16_t SensingMethod = -1;         // 41495
    int16_t CustomRendered = -1;        // 41985
    int16_t ExposureMode = -1;          // 41986
    int16_t WhiteBalance = -1;          // 41987
    int16_t SceneCaptureType = -1;      // 41990
    int32_t ISOSpeed = -1;              // 34867
    int32_t PixelXDimension = -1;       // 40962
    int32_t PixelYDimension = -1;       // 40963
    std::array<char, 5> ExifVersion{};      // 36864: four bytes and a NUL
    std::array<char, 5> FlashpixVersion{};  // 40960: four bytes and a NUL
    std::array<uint8_t, 4> ComponentsConfiguration{}; // 37121
};

// The lens as users read it: LensModel, unless that is empty or begins with "Unknown"
// (without regard to case) and LensSpecification has a shortest focal length above 0;
// then that length rounded half up, "-" and the longest when it is longer, "mm f/",
// the F-number at the shortest length with one decimal, and "-" and the one at the
// longest when it is larger: "18-55mm f/3.5-5.6", "50mm f/1.8".
STRING getLensText(const ExifMetaData& record);

// The date-time of an EXIF date text read as "%d:%d:%d %d:%d:%d" (year, month, day,
// hour, minute, second), as days since 30 December 1899 with the time of day as the
// fraction. InvalidConversionError for a text without six such numbers or whose
// numbers are no calendar date and time ("0000:00:00 00:00:00", as cameras write when
// their clock was never set).
double exifDateTime(const STRING& text);

} // namespace qor
