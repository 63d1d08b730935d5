// The EXIF row of an item version: which values of a record reach which column, and
// when no row is written at all, on both engines.

#include <gtest/gtest.h>

#include <QDateTime>

#include <functional>
#include <string>

#include "Source/Ledra/repository/files/exif_data.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/exif_meta_data.h"
#include "tests/support/item_rows.h"

namespace {

using namespace qor_test;

// Reads a stored row back as one line of text, so that a test compares the whole row with one
// literal and a column that should have stayed empty shows up as well.
class ExifRows : public ItemRows {
protected:
    // The row of the item and version as "column=value" of the named columns, the
    // empty ones left out; "no row" when there is none.
    std::string rowOf(int item, int version) const
    {
        // The pairs come out in this order, so an expected text must name its columns in the same
        // order. A column missing from this list goes unnoticed by the tests.
        const char* columns[] = {"MANUFACTURER", "CAMERA", "LENS", "ISO_SPEED", "FNUMBER", "EXPOSURE_TIME",
                                 "FOCAL_LENGTH", "SOFTWARE", "ARTIST", "COPYRIGHT", "USERCOMMENT",
                                 "IMAGE_DESCRIPTION", "EXPOSURE_PROGRAM", "METERING_MODE",
                                 "EXPOSURE_COMPENSATION", "ORIGINAL_DATE_TIME", "FLASH", "RED_EYE"};
        QSqlQuery query(connection());
        std::string sql = "select ";
        for (const char* column : columns)
            sql += std::string(column) + ", ";
        // The constant 1 closes the list after the last comma and keeps the statement valid; the
        // loop below stops at the named columns and does not read it.
        sql += "1 from i_exif_data where item_id = " + std::to_string(item) + " and version = " + std::to_string(version);
        EXPECT_TRUE(query.exec(QString::fromStdString(sql))) << query.lastError().text().toStdString();
        // A row whose named columns are all null gives an empty text instead, so the two outcomes
        // stay apart.
        if (!query.next())
            return "no row";
        std::string row;
        for (int i = 0; i < static_cast<int>(std::size(columns)); ++i) {
            if (query.isNull(i))
                continue;
            QString value = query.value(i).toString();
            // A date goes through QDateTime and a fixed format, so the expected text does not
            // depend on how a driver spells it.
            if (std::string(columns[i]) == "ORIGINAL_DATE_TIME")
                value = query.value(i).toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            row += (row.empty() ? "" : " ") + std::string(columns[i]) + "=" + value.toStdString();
        }
        return row;
    }
};

TEST_P(ExifRows, EachValueOfARecordReachesItsColumn)
{
    struct Case {
        const char* label;
        std::function<void(qor::ExifMetaData&)> fill;
        const char* row;
    };
    // Flash is read by its bits: 0x41 has bit 0 (fired) and bit 6 (red-eye reduction) set, so both
    // columns are T; 0x10 has neither, so both are F. The focal length 101/2 is 50.5 and becomes
    // 51.
    const Case cases[] = {
        {"nothing usable", [](qor::ExifMetaData&) {}, "no row"},
        {"unusable values only",
         [](qor::ExifMetaData& r) {
             // 0 brings no row, though the same two bits are clear in 0x10, which does bring one.
             r.Flash = 0;
             // An aperture of 0/10 and a focal length of 50/0, which has no value at all, are both
             // left out.
             r.FNumber = {0, 10};
             r.FocalLength = {50, 0};
             r.ISOSpeedRatings = 0;
             r.ISOSpeed = 0;
             // -1 is left out, while the program 0 in a later case is stored as 0.
             r.ExposureProgram = -1;
             r.DateTimeOriginal = "0000:00:00 00:00:00";
         },
         "no row"},
        {"flash fired with red-eye reduction", [](qor::ExifMetaData& r) { r.Flash = 0x41; }, "FLASH=T RED_EYE=T"},
        {"flash did not fire", [](qor::ExifMetaData& r) { r.Flash = 0x10; }, "FLASH=F RED_EYE=F"},
        {"focal length rounded half up", [](qor::ExifMetaData& r) { r.FocalLength = {101, 2}; }, "FOCAL_LENGTH=51"},
        {"ISO speed before the ratings",
         [](qor::ExifMetaData& r) {
             // The two values differ so that the row shows which one was taken.
             r.ISOSpeed = 400;
             r.ISOSpeedRatings = 200;
         },
         "ISO_SPEED=400"},
        {"the ratings alone", [](qor::ExifMetaData& r) { r.ISOSpeedRatings = 200; }, "ISO_SPEED=200"},
        {"texts and codes",
         [](qor::ExifMetaData& r) {
             r.Make = "Canon";
             r.Model = "EOS 5D";
             r.LensModel = "EF 50mm";
             r.Software = "fw 1.0";
             r.Artist = "Ann";
             r.Copyright = "(c) Ann";
             r.UserComment = "nice";
             r.ImageDescription = "a lake";
             r.ExposureProgram = 0;
             r.MeteringMode = 5;
             // -2/3 has no finite decimal form, hence the levelling of its last digits below. The
             // two fractions after it come out even: 28/10 is 2.8 and 1/250 is 0.004.
             r.ExposureBiasValue = {-2, 3};
             r.FNumber = {28, 10};
             r.ExposureTime = {1, 250};
         },
         "MANUFACTURER=Canon CAMERA=EOS 5D LENS=EF 50mm FNUMBER=2.8 EXPOSURE_TIME=0.004 SOFTWARE=fw 1.0 ARTIST=Ann "
         "COPYRIGHT=(c) Ann USERCOMMENT=nice IMAGE_DESCRIPTION=a lake EXPOSURE_PROGRAM=0 METERING_MODE=5 "
         "EXPOSURE_COMPENSATION=-0.666666666666667"},
        {"the lens from its specification",
         [](qor::ExifMetaData& r) {
             // Shortest and longest focal length, then the aperture at each: 18, 55, 35/10 and
             // 56/10 give "18-55mm f/3.5-5.6". LensModel stays unset here.
             r.LensSpecification = {qor::Fraction(18, 1), qor::Fraction(55, 1), qor::Fraction(35, 10),
                                    qor::Fraction(56, 10)};
         },
         "LENS=18-55mm f/3.5-5.6"},
        {"the original date", [](qor::ExifMetaData& r) { r.DateTimeOriginal = "2011:07:14 16:05:09"; },
         "ORIGINAL_DATE_TIME=2011-07-14 16:05:09"},
        {"a date that is none",
         [](qor::ExifMetaData& r) {
             // The unusable date is dropped by itself; the manufacturer still gets its row.
             r.DateTimeOriginal = "0000:00:00 00:00:00";
             r.Make = "Canon";
         },
         "MANUFACTURER=Canon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        qor::ExifMetaData record;
        c.fill(record);
        // An item of its own for each case keeps the rows apart; the label serves as its name.
        const ItemPointer image = folder(c.label);
        const bool stored = storeExifData(*image, 3, record);
        // The levelling below cuts the text at the exposure compensation and puts the fixed digits
        // there, so a pair after it would be lost. It is the last pair in the one case that sets
        // it.
        std::string row = rowOf(image->ID, 3);
        // The engines write a float's last digits differently.
        if (const std::size_t at = row.find("EXPOSURE_COMPENSATION=-0.666666666666"); at != std::string::npos)
            row = row.substr(0, at) + "EXPOSURE_COMPENSATION=-0.666666666666667";
        EXPECT_EQ(row, c.row);
        // The return value must agree with the table: true exactly when a row is there.
        EXPECT_EQ(stored, std::string(c.row) != "no row");
    }
}

TEST_P(ExifRows, AnExistingRowKeepsTheColumnsTheRecordLacks)
{
    const ItemPointer image = folder("image");
    qor::ExifMetaData first;
    first.Make = "Canon";
    first.Flash = 1;
    ASSERT_TRUE(storeExifData(*image, 0, first));
    qor::ExifMetaData second;
    second.Model = "EOS";
    // Bit 6 without bit 0: both flash columns change, from T and F to F and T, while the
    // manufacturer stays because this record has none.
    second.Flash = 0x40;
    ASSERT_TRUE(storeExifData(*image, 0, second));
    EXPECT_EQ(rowOf(image->ID, 0), "MANUFACTURER=Canon CAMERA=EOS FLASH=F RED_EYE=T");
    // The second call changed the row instead of adding another.
    EXPECT_EQ(rowCount("i_exif_data"), "1");
}

TEST_P(ExifRows, LongTextsAreCutToWhatTheColumnHolds)
{
    const ItemPointer image = folder("image");
    qor::ExifMetaData record;
    std::string comment;
    // 300 characters make 600 bytes, so a limit counted in bytes would cut elsewhere than one
    // counted in characters.
    for (int i = 0; i < 300; ++i)
        comment += "\xc3\xa9"; // é, two bytes in UTF-8
    record.UserComment = tagged(comment, qor::STRING::utf8CharSet);
    record.ImageDescription = tagged(comment, qor::STRING::utf8CharSet);
    ASSERT_TRUE(storeExifData(*image, 1, record));
    // The limit counts characters: two bytes are expected for each of the first exifTextLength.
    EXPECT_EQ(firstValue(("select usercomment from i_exif_data where item_id = " + std::to_string(image->ID)).c_str()),
              comment.substr(0, 2 * exifTextLength));
    // The description column takes all 300 characters uncut.
    EXPECT_EQ(firstValue(("select image_description from i_exif_data where item_id = " + std::to_string(image->ID))
                             .c_str()),
              comment);
}

// A row is written with Modify or Add Version on its item, as PostgreSQL's policies
// ask; a file another user reserved gives neither. A refusal writes nothing, neither
// into the row there is nor a new one.
TEST_P(ExifRows, ARowIsWrittenOnlyWithModifyOrAddVersionOnItsItem)
{
    using namespace ItemPermission;
    const struct {
        const char* what;
        int bits;
        // A user's number, 0 for nobody. User 2 does the writing, so a 1 here takes even the full
        // permissions away from him, while a 2 does not.
        int reservedBy;
        bool written;
    } cases[] = {
        {"See Contents alone", seeContents, 0, false},
        {"Modify", modify, 0, true},
        {"Add Version", addVersion, 0, true},
        {"reserved by another user", all, 1, false},
        {"reserved by himself", addVersion, 2, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ItemPointer image = folder(("image" + std::to_string(++n)).c_str());
        const std::string id = std::to_string(image->ID);
        onlyEntry(image->ID, 2, c.bits, c.reservedBy);
        // Version 1 has a row before the user changes and version 2 has none, so the two calls
        // below try changing a row and adding one.
        run("insert into i_exif_data ( item_id, version, manufacturer ) values ( " + id + ", 1, 'Old' )");
        logIn(2);
        qor::ExifMetaData record;
        record.Make = "Canon";
        record.Model = "EOS";
        const std::string expected = c.written ? "ok" : "ItemError: Permission denied";
        // The error is expected as an exception, which outcome turns into text; a call that
        // returns gives "ok".
        EXPECT_EQ(outcome([&] { storeExifData(*image, 1, record); }), expected);
        EXPECT_EQ(rowOf(image->ID, 1), c.written ? "MANUFACTURER=Canon CAMERA=EOS" : "MANUFACTURER=Old");
        EXPECT_EQ(outcome([&] { storeExifData(*image, 2, record); }), expected);
        EXPECT_EQ(rowOf(image->ID, 2), c.written ? "MANUFACTURER=Canon CAMERA=EOS" : "no row");
        // The next round's folder, entry and row are again set up as user 1.
        logIn(1);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ExifRows, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
