// The data module's two refreshes on both engines: the EXIF rows read again from
// their images (a file item's stored version, a file reference's local file), the
// MIME types of the versions set anew from their file names; both end at a stop.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Source/Ledra/repository/files/exif_data.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/image_metadata.h"
#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/exceptions.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/recording_sink.h"

namespace {

using namespace qor_test;
using qor::STRING;

// Sets up five EXIF rows with known old values and replaces the image readers with ones that
// record each path they are given, so the tests can compare what was read with what the rows hold
// afterwards.
class ExifRefresh : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // before the database is used.
        if (IsSkipped())
            return;
        // A file with two versions, a reference to a local image, a folder, and a row
        // whose item is gone; each row's camera as an earlier read left it.
        file = newFile("Holiday", mapped->ID);
        // The two calls make versions 1 and 2, the numbers the rows below refer to.
        file->addVersion(source("one.jpg", "image one").c_str(), "");
        file->addVersion(source("two.jpg", "image two").c_str(), "");
        const ItemPointer reference = make(ItemKind::fileReference, "photo.jpg", mapped->ID);
        reference->save();
        referenceId = reference->ID;
        writeBytes(local + "/photo.jpg", "local image");
        const ItemPointer plain = folder("Plain", mapped->ID);
        // Version 0 stands in the rows of items without stored versions, here the reference and
        // the folder. No item has the ID 999.
        for (const auto& [item, version] : std::vector<std::pair<int, int>>{
                 {file->ID, 1}, {file->ID, 2}, {referenceId, 0}, {plain->ID, 0}, {999, 0}})
            run("insert into I_EXIF_DATA ( ITEM_ID, VERSION, MANUFACTURER, CAMERA ) values ( " + std::to_string(item) +
                ", " + std::to_string(version) + ", 'Old Make', 'Old Camera' )");
        resetItemCache(nullptr);
        // Every file an image whose maker is its content.
        installImageMetadataReaders({[](const STRING&) { return ImageFileType::jpeg; },
                                     [this](const STRING& path, qor::ExifMetaData& record) {
                                         // Recorded before a possible failure, so a path whose
                                         // read throws is still in the list.
                                         read.push_back(bytes(path));
                                         // An empty std::function tests false; calling it would
                                         // throw.
                                         if (failWith)
                                             failWith(path);
                                         // Only the maker is filled in. The camera stays unset,
                                         // which lets the tests see that the refresh keeps the
                                         // column's old value.
                                         record.Make = contentOf(bytes(path)).value_or("").c_str();
                                         return true;
                                     }});
    }

    // Path of a version's stored content: the storage number found for the file and version,
    // turned into a relative path below the root.
    std::string storedFile(int version) const
    {
        return root + "/" + bytes(storageRelativePath(std::stoi(storageOf(file->fileId, version))));
    }
    // MANUFACTURER/CAMERA of the rows in key order.
    std::string rows() const
    {
        // In SQL a null joined to text gives null, so without coalesce one empty column would hide
        // the other's value.
        return listOf("select coalesce(MANUFACTURER, '') || '/' || coalesce(CAMERA, '') from I_EXIF_DATA order by "
                      "ITEM_ID, VERSION");
    }

    FilePointer file;
    int referenceId = 0;
    // Paths handed to the metadata reader, in the order of the walk.
    std::vector<std::string> read;
    // When set, called with the path before the record is filled; a test makes it throw to imitate
    // an unreadable image.
    std::function<void(const STRING& path)> failWith;
};

// Of the five rows only three lead to an image: the two stored versions and the reference's local
// file. These take the content as maker and keep the old camera; the folder's row and the row
// without an item stay as they were.
TEST_P(ExifRefresh, EveryRowIsReadFromItsImageAndKeepsWhatTheImageLacks)
{
    RecordingSink sink;
    EXPECT_EQ(outcome([&] { refreshExifs(); }), "ok");
    EXPECT_EQ(read, (std::vector<std::string>{storedFile(1), storedFile(2), local + "/photo.jpg"}));
    EXPECT_EQ(rows(), "image one/Old Camera,image two/Old Camera,local image/Old Camera,Old Make/Old Camera,Old "
                      "Make/Old Camera");
    // The folder is announced although nothing is read for it, hence four messages for five rows.
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"Checking Holiday", "Checking Holiday", "Checking photo.jpg",
                                                   "Checking Plain"}))
        << "the row of the item that is gone is passed over";
}

TEST_P(ExifRefresh, AStopEndsTheWalkAndACutBlockEndsIt)
{
    {
        RecordingSink sink;
        // Each row is announced before it is read. A stop at the second message therefore leaves
        // version 1 read and version 2 announced but unread, and the refresh still ends without an
        // error.
        sink.stopAt = 2;
        EXPECT_EQ(outcome([&] { refreshExifs(); }), "ok");
        EXPECT_EQ(read, std::vector<std::string>{storedFile(1)});
        EXPECT_EQ(sink.seen.size(), 2u);
    }
    // The first half left one path here, which would spoil the count below.
    read.clear();
    failWith = [](const STRING& path) { throw qor::ReadError(path, 0); };
    // Unlike a stop, a read error reaches the caller, and no further row is tried after the first.
    EXPECT_EQ(outcome([&] { refreshExifs(); }), "ReadError: File Read Failed: " + storedFile(1));
    EXPECT_EQ(read.size(), 1u);
}

// A user refreshes only the rows of items whose contents he may see and that he may
// write, Modify or Add Version besides See Contents; a file another user reserved
// gives neither. The others keep what they hold.
TEST_P(ExifRefresh, OnlyRowsTheUserMaySeeAndWriteAreRead)
{
    using namespace ItemPermission;
    const struct {
        const char* what;
        // The rights given to user 2, who runs the refresh. The next field is the ID of the user
        // holding the reservation, 0 for none; so 1 is another user and 2 himself.
        int bits;
        int reservedBy;
        bool refreshed;
    } cases[] = {
        {"See Contents alone", seeContents, 0, false},
        {"Modify and Add Version without See Contents", modify | addVersion, 0, false},
        {"See Contents and Modify", seeContents | modify, 0, true},
        {"See Contents and Add Version", seeContents | addVersion, 0, true},
        {"reserved by another user", all, 1, false},
        {"reserved by himself", seeContents | addVersion, 2, true},
    };
    const std::string id = std::to_string(file->ID);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A refreshed case leaves the image contents in the rows. Without this reset, a later case
        // that must not refresh would find them and fail.
        run("update I_EXIF_DATA set MANUFACTURER = 'Old Make'");
        onlyEntry(file->ID, 2, c.bits, c.reservedBy);
        // Items loaded earlier are let go after the rights change, so that the refresh works with
        // the new entry.
        releaseLoadedItems();
        logIn(2);
        RecordingSink sink;
        // Rows the user may not refresh are passed over without an error.
        EXPECT_EQ(outcome([&] { refreshExifs(); }), "ok");
        // User 1 is logged in again so that the next round changes the rights as that user and not
        // as user 2.
        logIn(1);
        EXPECT_EQ(listOf("select MANUFACTURER from I_EXIF_DATA where ITEM_ID = " + id + " order by VERSION"),
                  c.refreshed ? "image one,image two" : "Old Make,Old Make");
    }
}

// Works on version rows alone, inserted without any stored content, so the new type can come only
// from the file name.
class MimeTypeRefresh : public FileRows {
protected:
    // The id serves as row ID and as version number, which keeps several rows of file 1 apart.
    void addVersion(int id, const char* fileName, const char* mimeType) const
    {
        run("insert into I_FILE_VERS ( ID, FILE_ID, VERSION, MIME_TYPE, FILESIZE, CREATEDBY, CREATEDDATE, "
            "MODIFIEDDATE, FILECREATEDDATE, FILEMODIFIEDDATE, STORAGE_ID, FILENAME ) values ( " +
            std::to_string(id) + ", 1, " + std::to_string(id) + ", '" + mimeType +
            "', 1, 1, '2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000', "
            "'2024-05-01T08:00:00.000', 1, '" +
            fileName + "' )");
    }
    std::string types() const { return listOf("select MIME_TYPE from I_FILE_VERS order by ID"); }
};

// The type already held does not matter: report.doc loses its text/plain for application/msword.
// An extension without a known type, as in notes.xyz, gives application/octet-stream.
TEST_P(MimeTypeRefresh, EachVersionTakesTheTypeOfItsFileName)
{
    // Inserted first but with the highest ID; the messages below show that the walk follows the ID
    // and not the order of insertion.
    addVersion(3, "report.doc", "text/plain"); // typed by hand
    addVersion(1, "page.html", "text/html");
    addVersion(2, "notes.xyz", "text/x-notes");
    RecordingSink sink;
    EXPECT_EQ(outcome([&] { module->refreshMimeTypes(); }), "ok");
    EXPECT_EQ(types(), "text/html,application/octet-stream,application/msword");
    EXPECT_EQ(sink.seen,
              (std::vector<std::string>{"Checking page.html", "Checking notes.xyz", "Checking report.doc"}));
}

TEST_P(MimeTypeRefresh, AStopEndsTheWalk)
{
    addVersion(1, "a.doc", "x/1");
    addVersion(2, "b.doc", "x/2");
    RecordingSink sink;
    // The stop comes with the message for b.doc, before its type is set. What was done for a.doc
    // stays, so one row is new and the other keeps x/2.
    sink.stopAt = 2;
    EXPECT_EQ(outcome([&] { module->refreshMimeTypes(); }), "ok");
    EXPECT_EQ(types(), "application/msword,x/2");
}

INSTANTIATE_TEST_SUITE_P(Engines, ExifRefresh, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, MimeTypeRefresh, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
