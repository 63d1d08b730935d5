// The EXIF record's starting values, the lens text and EXIF date texts.

#include <gtest/gtest.h>

#include <string>

#include "qor/exif_meta_data.h"
#include "tests/qor/support.h"

namespace {

using qor::Fraction;
using qor_test::bytes;
using qor_test::outcome;

// The fraction -1/0 stands for "no value", as does -1 for the integers checked here; FileSource
// uses 255 instead. Code that reads a record relies on these marks to tell an absent field from a
// zero.
TEST(ExifRecord, EveryFieldStartsWithoutAValue)
{
    const qor::ExifMetaData record;
    EXPECT_TRUE(record.Make.isEmpty());
    EXPECT_TRUE(record.DateTimeOriginal.isEmpty());
    for (const Fraction& value : {record.XResolution, record.FNumber, record.ExposureBiasValue, record.FocalLength,
                                  record.LensSpecification[3], record.ReferenceBlackWhite[5]}) {
        EXPECT_EQ(value.numerator, -1);
        EXPECT_EQ(value.denominator, 0);
    }
    EXPECT_EQ(record.Flash, -1);
    EXPECT_EQ(record.ISOSpeed, -1);
    EXPECT_EQ(record.Compression, -1);
    EXPECT_EQ(record.FileSource, 255);
    EXPECT_EQ(record.MakerNote.size(), 0u);
    // A zero first byte makes the version read as an empty C string.
    EXPECT_EQ(record.ExifVersion[0], 0);
}

TEST(ExifRecord, LensText)
{
    struct Case {
        const char* model;
        Fraction specification[4];
        const char* text;
    };
    // A text is composed from the specification when the model is empty or starts with "unknown"
    // in either case. Equal ends collapse, so 50 to 50 gives "50mm", and 35/10 gives "3.5". A
    // focal length of 0 leaves the model text as it is.
    const Case cases[] = {
        {"Unknown (E0)", {{18, 1}, {55, 1}, {35, 10}, {56, 10}}, "18-55mm f/3.5-5.6"},
        {"", {{50, 1}, {50, 1}, {18, 10}, {18, 10}}, "50mm f/1.8"},
        {"unknown", {{35, 2}, {35, 2}, {28, 10}, {-1, 0}}, "18mm f/2.8"}, // 17.5 rounds up
        {"Unknown", {{0, 1}, {55, 1}, {35, 10}, {56, 10}}, "Unknown"},
        {"", {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}, ""},
        {"EF 24-70mm f/2.8L", {{24, 1}, {70, 1}, {28, 10}, {28, 10}}, "EF 24-70mm f/2.8L"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        qor::ExifMetaData record;
        record.LensModel = c.model;
        for (int i = 0; i < 4; ++i)
            record.LensSpecification[static_cast<std::size_t>(i)] = c.specification[i];
        EXPECT_EQ(bytes(qor::getLensText(record)), c.text);
    }
}

TEST(ExifRecord, DateTexts)
{
    // Days since 30 December 1899 with the time as the fraction.
    const double july14th2011 = 40738;
    // 16:05:09 is 57,909 seconds, added as a fraction of 86,400.
    EXPECT_DOUBLE_EQ(qor::exifDateTime("2011:07:14 16:05:09"), july14th2011 + (16 * 3600 + 5 * 60 + 9) / 86400.0);
    EXPECT_DOUBLE_EQ(qor::exifDateTime("1899:12:30 00:00:00"), 0);
    EXPECT_DOUBLE_EQ(qor::exifDateTime("2024:02:29 23:59:59"), 45351 + 86399 / 86400.0);

    // The refused texts include a 29 February outside a leap year, a date without a time, month
    // 13, hour 24 and blanks in place of digits.
    for (const char* text : {"0000:00:00 00:00:00", "2011:02:29 10:00:00", "2011:07:14", "2011:13:01 00:00:00",
                             "2011:07:14 24:00:00", "", "    :  :     :  :  "}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(outcome([&] { qor::exifDateTime(text); }), "InvalidConversionError: Invalid Conversion");
    }
}

} // namespace
