// The EXIF window: the value texts of a record, held against their numbers; and the
// window offscreen on both engines with images tagged by exiftool (JPEG, TIFF of both
// byte orders): the 17 rows, the row it writes, a chosen version, an image without
// EXIF or without a date, a file reference that stores nothing, an EXIF block cut
// short, and the action.

#include <gtest/gtest.h>

#include <QTableWidget>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/client/search/exif_action.h"
#include "Source/Ledra/client/search/exif_form.h"
#include "Source/Ledra/client/search/exif_texts.h"
#include "Source/Ledra/search/image_readers.h"
#include "frond/dialogs.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
using qor::Fraction;

// One case of the table below. The text is worked out while the array is built, and the name is
// printed when the comparison fails, as all cases share one EXPECT.
struct TextCase {
    const char* name;
    qor::STRING text;
    const char* expected;
};

TEST(ExifValueTexts, EachValueReadsAsThePhotographerExpects)
{
    // An exposure of 1/250 shows the fraction and its value 0.004, while 2/1 shows only three
    // decimals. Compensation is reduced and its sign moved to the front before the whole part is
    // split off: -8/6 becomes -4/3, then "-1 1/3". A whole number keeps the space after it, as in
    // "2 ". For the flash, bit 0 means fired and 0x40 red-eye reduction, which counts only with
    // bit 0: 0x41 gives "Red-Eye", 0x40 gives "Off". Focal lengths round to whole numbers: 50.5 to
    // 51, 50.2 to 50.
    const TextCase cases[] = {
        {"exposure below a second", exposureTimeText(Fraction(1, 250)), "1/250 (0.004)"},
        {"exposure of two seconds", exposureTimeText(Fraction(2, 1)), "2.000"},
        {"exposure with a zero term", exposureTimeText(Fraction(0, 1)), ""},
        {"exposure with a negative term", exposureTimeText(Fraction(1, -250)), ""},
        {"exposure not read", exposureTimeText(qor::noRational()), ""},
        {"compensation of a fraction", exposureCompensationText(Fraction(2, 3)), "2/3"},
        {"compensation below -1", exposureCompensationText(Fraction(-4, 3)), "-1 1/3"},
        {"compensation negative in the denominator", exposureCompensationText(Fraction(4, -3)), "-1 1/3"},
        {"compensation reduced first", exposureCompensationText(Fraction(-8, 6)), "-1 1/3"},
        {"compensation of a whole number", exposureCompensationText(Fraction(2, 1)), "2 "},
        {"compensation of zero", exposureCompensationText(Fraction(0, 1)), "0"},
        {"compensation over a zero denominator", exposureCompensationText(Fraction(1, 0)), ""},
        {"flash suppressed", flashText(16), "Off"},
        {"flash without value", flashText(0), ""},
        {"flash not read", flashText(-1), ""},
        {"flash fired", flashText(1), "On"},
        {"flash fired with red-eye reduction", flashText(0x41), "Red-Eye"},
        {"red-eye bit without firing", flashText(0x40), "Off"},
        {"ISO speed first", isoSpeedText(800, 200), "800"},
        {"ISO speed 0, the ratings", isoSpeedText(0, 200), "200"},
        {"no ISO value", isoSpeedText(-1, 0), ""},
        {"focal length rounded half up", focalLengthText(Fraction(101, 2)), "51"},
        {"focal length rounded down", focalLengthText(Fraction(502, 10)), "50"},
        {"focal length not read", focalLengthText(qor::noRational()), ""},
        {"F-number", fNumberText(Fraction(28, 10)), "2.8"},
        {"F-number whole", fNumberText(Fraction(8, 1)), "8.0"},
        {"F-number not read", fNumberText(qor::noRational()), ""},
        {"no date", originalDateTimeText(""), ""},
        {"a clock never set", originalDateTimeText("0000:00:00 00:00:00"), ""},
        {"no date at all", originalDateTimeText("yesterday"), ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(std::string(c.text.getText()), c.expected) << c.name;
    // The expected text comes from itemDateText, so the cell must read like an item's date and
    // this test does not fix the format itself.
    EXPECT_EQ(originalDateTimeText("2011:07:14 16:05:09"), itemDateText(itemDateOf({2011, 7, 14, 16, 5, 9, 0})));
}

TEST(ExifValueTexts, ARecordWithoutValuesShowsEmptyCells)
{
    // A record nobody filled must not show zeros or "Off": values not read have to stay distinct
    // from values read.
    for (const qor::STRING& text : exifValueTexts(qor::ExifMetaData()))
        EXPECT_EQ(std::string(text.getText()), "");
}

// exiftool's arguments that tag every shown value.
const char* const everyTag =
    "-EXIF:Make=Canon '-EXIF:Model=EOS 5D' '-EXIF:LensModel=EF 50mm f/1.8' -EXIF:FNumber=2.8 "
    "-EXIF:ExposureTime=1/250 -EXIF:ISO=400 -EXIF:ExposureCompensation=-4/3 -EXIF:ExposureProgram#=1 "
    "-EXIF:MeteringMode#=5 -EXIF:Flash#=65 -EXIF:FocalLength=50.5 '-EXIF:DateTimeOriginal=2011:07:14 16:05:09' "
    "-EXIF:Software=GIMP -EXIF:Artist=Ann '-EXIF:Copyright=(c) Ann' -EXIF:UserComment=hello "
    "'-EXIF:ImageDescription=A lake'";

// Each test makes an image with picture(), stores it as a file item or puts it where a file
// reference finds it, opens the window through shownFor() and compares the cells. makerOf() then
// tells whether a row was written and for which version.
class ExifWindow : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        // The metadata readers are in place for the length of one test. The optional lets them be
        // made here, after the skip check, and taken away before the base fixture is torn down.
        readers.emplace(ledraImageReaders());
        // The TIFF images of the first window test are stored under this extension.
        run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'tif', 'image/tiff' )");
    }
    void TearDown() override
    {
        // Taken down in the reverse of the order of use: the window first, then the readers, then
        // the repository. After a skipped SetUp the optional is empty and reset() does nothing.
        releaseClientForms();
        readers.reset();
        FileRows::TearDown();
    }

    // A picture made by ImageMagick ("convert" options before the name) in the sources,
    // tagged by exiftool with the arguments; its path.
    std::string picture(const std::string& name, const std::string& tags, const std::string& options = "") const
    {
        const std::string path = work / ("sources/" + name);
        // The command goes through a shell, so the path is quoted here, while tags holding spaces
        // or brackets must bring their own quotes. ImageMagick chooses the format by the name's
        // extension.
        commandOutput("convert -size 64x48 gradient:red-blue " + options + " '" + path + "'");
        // Without tags exiftool is not run at all, which leaves an image with no EXIF values set
        // by the test. With them, -overwrite_original keeps it from leaving a backup copy beside
        // the image.
        if (!tags.empty())
            commandOutput("exiftool -q -overwrite_original " + tags + " '" + path + "'");
        return path;
    }

    // The cells of column 1 while the window is open for the item and version, or
    // nothing when it did not open.
    static std::vector<std::string> shownFor(const ItemPointer& item, int version)
    {
        std::vector<std::string> cells;
        // showExifWindow() returns only after the window is closed, so the timer has to read and
        // close it from inside that call. If the window never opens, no tick gets past the
        // visibility check and the result stays empty.
        QTimer script;
        QObject::connect(&script, &QTimer::timeout, [&] {
            TExifForm& window = exifForm();
            if (!window.isVisible())
                return;
            // Stopped before reading, so that no later tick can add the cells a second time.
            script.stop();
            for (int row = 0; row < exifRowCount; ++row)
                cells.push_back(window.StringGrid->item(row, 1)->text().toStdString());
            window.reject();
        });
        script.start(10);
        showExifWindow(item, version);
        return cells;
    }

    static std::vector<std::string> noExifData()
    {
        // The message takes the first cell and the other 16 stay empty, which sets this apart from
        // an image whose values were read but are all empty.
        std::vector<std::string> cells(exifRowCount);
        cells[0] = "No exif data";
        return cells;
    }

    // The EXIF row's maker of the item and version, "no row" without one.
    std::string makerOf(int itemId, int version) const
    {
        // A null maker is turned into empty text, so a row without a maker can be read like any
        // other.
        const std::string rows = listOf("select coalesce(manufacturer, '') from i_exif_data where item_id = " +
                                        std::to_string(itemId) + " and version = " + std::to_string(version));
        // An empty list can mean no row or one row with an empty maker. The count tells them
        // apart: only a count of 0 gives "no row".
        return rows.empty() && rowCount(itemId, version) == 0 ? "no row" : rows;
    }
    int rowCount(int itemId, int version) const
    {
        // The temporary string lives until the end of the whole expression, so the pointer from
        // c_str() is valid during the call.
        return std::stoi(firstValue(("select count(*) from i_exif_data where item_id = " + std::to_string(itemId) +
                                     " and version = " + std::to_string(version))
                                        .c_str()));
    }

    std::optional<ImageMetadataReadersInstaller> readers;
};

TEST_P(ExifWindow, TheRowsShowTheTagsOfAJpegAndOfTiffsOfBothByteOrdersAndTheRowIsWritten)
{
    // One text for each of the 17 rows, in the window's order, from the tags in everyTag: the
    // exposure compensation of -4/3 reads "-1 1/3", the flash value 65 is 0x41 and reads
    // "Red-Eye", and the focal length 50.5 reads "51". Row 11 is the date.
    const std::vector<std::string> expected = {
        "Canon", "EOS 5D", "EF 50mm f/1.8", "2.8", "1/250 (0.004)", "400", "-1 1/3", "Manual", "Multi-Segment", "Red-Eye",
        "51", itemDateText(itemDateOf({2011, 7, 14, 16, 5, 9, 0})).getText(), "GIMP", "Ann", "(c) Ann", "hello",
        "A lake"};
    struct Image {
        const char* name;
        const char* options;
        const char* firstBytes;
    };
    for (const Image& image : {Image{"photo.jpg", "", "\xFF\xD8"}, Image{"motorola.tif", "-define tiff:endian=msb", "MM"},
                               Image{"intel.tif", "-define tiff:endian=lsb", "II"}}) {
        SCOPED_TRACE(image.name);
        const std::string path = picture(image.name, everyTag, image.options);
        // A JPEG starts with FF D8, a big-endian TIFF with MM and a little-endian one with II.
        // Checked after tagging, this makes sure that the two TIFFs really differ in byte order.
        ASSERT_EQ(contentOf(path).value_or("").substr(0, 2), image.firstBytes);
        const FilePointer file = newFile(image.name, mapped->ID, path);
        // What storing the version wrote goes, so that the window must write it.
        run("delete from i_exif_data");
        // Version 0 asks for the current version. The row is nevertheless written under the real
        // number, 1, as the next check shows.
        EXPECT_EQ(shownFor(ItemPointer(file.get()), 0), expected);
        EXPECT_EQ(makerOf(file->ID, 1), "Canon");
    }
}

TEST_P(ExifWindow, AChosenVersionIsReadAndStoredNotTheCurrentOne)
{
    // Made without a path, the file has no version yet, so the four pictures become versions 1 to
    // 4 and each maker's name tells which one was read.
    const FilePointer file = newFile("Holiday", mapped->ID);
    for (int version = 1; version <= 4; ++version)
        file->addVersion(picture("v" + std::to_string(version) + ".jpg", "-EXIF:Make=maker" + std::to_string(version))
                             .c_str(),
                         "");
    // With the table empty, a row for version 3 can come only from the window, and a row for
    // version 4 would show that the current version was stored by mistake.
    run("delete from i_exif_data");
    const std::vector<std::string> cells = shownFor(ItemPointer(file.get()), 3);
    ASSERT_EQ(cells.size(), std::size_t(exifRowCount));
    EXPECT_EQ(cells[0], "maker3");
    EXPECT_EQ(makerOf(file->ID, 3), "maker3");
    EXPECT_EQ(makerOf(file->ID, 4), "no row");

    // The action shows the current version.
    QTimer script;
    std::string shown;
    // The action also returns only when the window is closed, so the version and the maker are
    // read from inside the call, as in shownFor().
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (!exifForm().isVisible())
            return;
        script.stop();
        shown = std::to_string(exifForm().version) + " " + exifForm().StringGrid->item(0, 1)->text().toStdString();
        exifForm().reject();
    });
    script.start(10);
    EXPECT_EQ(registeredAction("Exif...").perform(ItemPointer(file.get())), ActionResult::nothing);
    // The window holds 0 for the current version, which here is the fourth.
    EXPECT_EQ(shown, "0 maker4");
    EXPECT_EQ(makerOf(file->ID, 4), "maker4");
}

TEST_P(ExifWindow, AJpegWithoutExifShowsNoExifDataAndAMissingDateLeavesItsCellEmpty)
{
    const FilePointer plain = newFile("plain.jpg", mapped->ID, picture("plain.jpg", ""));
    const FilePointer dated =
        newFile("dated.jpg", mapped->ID, picture("dated.jpg", "'-EXIF:DateTimeOriginal=2011:07:14 16:05:09'"));
    const FilePointer undated = newFile("undated.jpg", mapped->ID, picture("undated.jpg", "-EXIF:Make=Canon"));
    const FilePointer text = newFile("notes.txt", mapped->ID, source("notes.txt", "plain words\n"));

    // The dated image has to be shown first: it fills cell 11, so that the undated one after it
    // can prove that the cell is cleared.
    EXPECT_EQ(shownFor(ItemPointer(dated.get()), 0)[11], itemDateText(itemDateOf({2011, 7, 14, 16, 5, 9, 0})).getText());
    const std::vector<std::string> cells = shownFor(ItemPointer(undated.get()), 0);
    ASSERT_EQ(cells.size(), std::size_t(exifRowCount));
    EXPECT_EQ(cells[0], "Canon");
    EXPECT_EQ(cells[11], "") << "the earlier image's date stays behind";
    EXPECT_EQ(shownFor(ItemPointer(plain.get()), 0), noExifData());
    // A file that is no image ends in the same message as an image without EXIF, not in an error
    // box.
    EXPECT_EQ(shownFor(ItemPointer(text.get()), 0), noExifData());
    // A version that does not exist has no stored file.
    EXPECT_EQ(shownFor(ItemPointer(plain.get()), 7), noExifData());
}

TEST_P(ExifWindow, AFileReferenceShowsValuesOnlyWhenSomethingWasStored)
{
    // An EXIF block whose only tag is none of the row's columns reads but stores nothing.
    const std::string bare = picture("bare.jpg", "-EXIF:Orientation#=6");
    // The reference finds its image by its own name in the local folder, so swapping photo.jpg
    // there changes what it shows without touching the item.
    const ItemPointer reference = make(ItemKind::fileReference, "photo.jpg", mapped->ID);
    reference->save();
    std::filesystem::copy_file(bare, local + "/photo.jpg");
    EXPECT_EQ(shownFor(reference, 0), noExifData());
    // A reference has no versions, and its row is looked up under version 0.
    EXPECT_EQ(makerOf(reference->ID, 0), "no row");

    // A file item of the same image shows the read values, all of them empty.
    const FilePointer file = newFile("bare.jpg", mapped->ID, bare);
    // Same image, other outcome: 17 empty cells instead of the message, since for a file item a
    // successful read is enough.
    EXPECT_EQ(shownFor(ItemPointer(file.get()), 0), std::vector<std::string>(exifRowCount));

    // copy_file refuses to write over an existing file, so the bare image must go first.
    std::filesystem::remove(local + "/photo.jpg");
    std::filesystem::copy_file(picture("tagged.jpg", "-EXIF:Make=Canon"), local + "/photo.jpg");
    const std::vector<std::string> cells = shownFor(reference, 0);
    ASSERT_EQ(cells.size(), std::size_t(exifRowCount));
    EXPECT_EQ(cells[0], "Canon");
    EXPECT_EQ(makerOf(reference->ID, 0), "Canon");
}

// A user who may see the contents but not write the row (Modify or Add Version, which a
// file another user reserved leaves him neither of) sees the values; the row stays as
// it was.
TEST_P(ExifWindow, TheValuesShowWithSeeContentsAndTheRowIsWrittenOnlyWithTheRightToWriteIt)
{
    using namespace ItemPermission;
    // In each case user 2 opens the window with the given rights, and reservedBy is the user
    // holding the file, 0 for none. The last case has every right, yet the reservation by user 1
    // prevents writing.
    const struct {
        const char* what;
        int bits;
        int reservedBy;
        bool written;
    } cases[] = {
        {"See Contents alone", seeContents, 0, false},
        {"See Contents and Modify", seeContents | modify, 0, true},
        {"See Contents and Add Version", seeContents | addVersion, 0, true},
        {"reserved by another user", all, 1, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "photo" + std::to_string(++n) + ".jpg";
        const FilePointer file = newFile(name.c_str(), mapped->ID, picture(name, "-EXIF:Make=Canon"));
        // Storing the file as user 1 may already have written the row, which would hide whether
        // user 2's window wrote it.
        run("delete from i_exif_data");
        onlyEntry(file->ID, 2, c.bits, c.reservedBy);
        // Items already loaded are let go before the login changes, so that user 2 gets the item
        // loaded afresh under the new entry.
        releaseLoadedItems();
        logIn(2);
        const ItemPointer seen = loadItem(file->ID);
        ASSERT_TRUE(seen);
        const std::vector<std::string> cells = shownFor(seen, 0);
        // Back to user 1 before the cells are checked, because the next case creates its file as
        // that user.
        logIn(1);
        ASSERT_EQ(cells.size(), std::size_t(exifRowCount));
        EXPECT_EQ(cells[0], "Canon");
        // The values are shown in all four cases. Only the row differs, so lacking the right to
        // write must not raise an error or empty the window.
        EXPECT_EQ(makerOf(file->ID, 1), c.written ? "Canon" : "no row");
    }
}

TEST_P(ExifWindow, AnExifBlockCutShortShowsTheReadErrorAndNoWindow)
{
    const std::string whole = contentOf(picture("whole.jpg", everyTag)).value_or("");
    // A picture that could not be read would be empty here, and cutting it at 100 bytes would test
    // nothing.
    ASSERT_GT(whole.size(), 100u);
    const ItemPointer reference = make(ItemKind::fileReference, "cut.jpg", mapped->ID);
    reference->save();
    // The first 100 bytes keep the start of the JPEG but end inside the EXIF block, which is a
    // failed read and not an image without EXIF.
    writeBytes(local + "/cut.jpg", whole.substr(0, 100));

    // Must exist before the window is asked for, as it takes the error box that would otherwise
    // wait for a click.
    ScriptedUser user;
    EXPECT_EQ(shownFor(reference, 0), std::vector<std::string>{});
    ASSERT_EQ(user.seen.size(), 1u);
    // rfind with position 0 matches only at the start, so details after the message do not matter.
    EXPECT_EQ(user.seen[0].rfind("box: File Read Failed", 0), 0u) << user.seen[0];
    EXPECT_EQ(user.forms[0].second, frond::BoxIcon::error);
    EXPECT_FALSE(exifForm().isVisible());
}

TEST_P(ExifWindow, ExifIsOfferedForFilesAndFileReferencesOnly)
{
    const FilePointer file = newFile("a.jpg", mapped->ID);
    const ItemPointer reference = make(ItemKind::fileReference, "b.jpg", mapped->ID);
    reference->save();
    EXPECT_TRUE(isOffered(*file, "Exif..."));
    EXPECT_TRUE(isOffered(*reference, "Exif..."));
    // The parent that holds both items is itself an item, but of another kind, and is not offered
    // the action.
    EXPECT_FALSE(isOffered(*mapped, "Exif..."));
    EXPECT_EQ(registeredAction("Exif...").getGroup(), ActionGroup::properties);
}

// Only the window tests run once per engine. The tests of the value texts need no database and run
// once.
INSTANTIATE_TEST_SUITE_P(Engines, ExifWindow, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
