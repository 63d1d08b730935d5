// A file item's versions on both engines: their numbers, two clients adding at once,
// what a failed add leaves, EXIF rows of images, deleting versions and their stored
// files, writing versions out to local files and comparing them.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/file_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/temp_dir.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"

namespace {

using namespace qor_test;
using qor::STRING;

// Every test runs once per engine, with GetParam() telling which one. The tests act on the file
// object and then read the result back through SQL and the storage folder, so a value that is
// right only in memory, or only in the database, does not pass.
class FileVersions : public FileRows {
protected:
    // A file below the mapped folder with versions of these contents, added in turn.
    FilePointer fileWithVersions(const std::vector<std::string>& contents, const char* name = "Offer")
    {
        // No source path is given here, so saving the file adds no version, and contents[i]
        // becomes version i + 1.
        const FilePointer file = newFile(name, mapped->ID);
        // The source name carries the version number: contents[1] comes from "offer-2.doc". Tests
        // rely on this to tell from the filename column which version a row was taken from.
        for (std::size_t i = 0; i < contents.size(); ++i)
            file->addVersion(source("offer-" + std::to_string(i + 1) + ".doc", contents[i]).c_str(), "");
        return file;
    }
    // The I_FILE_VERS id of a version.
    int versionId(int fileId, int version) const { return std::stoi(versionColumn(fileId, version, "id")); }

    // A trigger that refuses every new version row, as a failing database would.
    void refuseVersionRows() const
    {
        // SQLite takes the raise inside the trigger body, while PostgreSQL triggers can only call
        // a function, so that branch needs two statements.
        if (GetParam() == Engine::sqlite) {
            run("create trigger refuse_version before insert on I_FILE_VERS begin select raise(abort, 'refused'); end");
        } else {
            // The function has to exist before the trigger that names it. The $$ quoting lets the
            // body hold 'refused' without doubled quotes.
            run("create function refuse_version() returns trigger as $$ begin raise exception 'refused'; end $$ "
                "language plpgsql");
            run("create trigger refuse_version before insert on I_FILE_VERS for each row execute function "
                "refuse_version()");
        }
    }

    // The image readers: every file a JPEG, its EXIF block read by the double.
    void readImagesWith(std::function<bool(const STRING&, qor::ExifMetaData&)> reader)
    {
        // The kind is jpeg whatever the path, so the ".doc" sources of fileWithVersions count as
        // images too. The readers stay in place until a test installs others or TearDown removes
        // them, so whatever a reader captures by reference must live until then.
        installImageMetadataReaders({[](const STRING&) { return ImageFileType::jpeg; }, std::move(reader)});
    }

    // A file's mode bits.
    static mode_t modeOf(const std::string& path)
    {
        struct stat info;
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        // st_mode also holds the file type. The mask leaves the permission, set-id and sticky
        // bits, so the result can be compared directly with a value such as 0644.
        return info.st_mode & 07777;
    }
};

// ---- Numbers --------------------------------------------------------------------------

TEST_P(FileVersions, NumbersAreTheHighestPlusOneAndAnOldVersionBecomesANewOne)
{
    // Each content is two bytes long, which is where the fileSize of 2 expected further down comes
    // from.
    const FilePointer file = fileWithVersions({"v1", "v2", "v3", "v4"});
    EXPECT_EQ(currentOf(file->fileId), "4");
    const std::string fourth = storageOf(file->fileId, 4);

    // With true as the last argument the file falls back to its highest remaining version: of 1,
    // 2, 3 and 4, version 3 is left as the current one, both in i_files and in the object.
    file->deleteVersion(versionId(file->fileId, 4), std::stoi(fourth), true);
    EXPECT_EQ(currentOf(file->fileId), "3");
    EXPECT_EQ(file->fileSize, 2);
    EXPECT_EQ(file->currentVersion->version, 3);

    // The highest number is now 3, so the new version is 3 + 1 = 4 again. A deleted top number is
    // reused, and therefore a version number alone does not identify a version for good.
    file->addVersion(source("again.doc", "v4 again").c_str(), "once more");
    EXPECT_EQ(currentOf(file->fileId), "4");
    EXPECT_EQ(versionColumn(file->fileId, 4, "description"), "once more");
    EXPECT_EQ(storedBytes(storageOf(file->fileId, 4)), "v4 again");
    file->addVersion(source("five.doc", "v5").c_str(), "");

    // Version 2 of five made current: version 6 shares its stored file.
    const std::string second = storageOf(file->fileId, 2);
    // No bytes are copied: the new row takes over version 2's storage id, and the usage count of
    // that stored file goes from 1 to 2. Deleting either version later must therefore not remove
    // the file.
    file->addVersionFromStorage(2);
    EXPECT_EQ(currentOf(file->fileId), "6");
    EXPECT_EQ(storageOf(file->fileId, 6), second);
    EXPECT_EQ(usageOf(second), "2");
    for (const char* column : {"filename", "mime_type", "filesize", "filecreateddate", "filemodifieddate"})
        EXPECT_EQ(versionColumn(file->fileId, 6, column), versionColumn(file->fileId, 2, column)) << column;
    // The loop only compares the two rows with each other and would also pass if both were blank.
    // This pins the actual value.
    EXPECT_EQ(versionColumn(file->fileId, 6, "filename"), "offer-2.doc");
    EXPECT_EQ(file->fileSize, 2);
    EXPECT_EQ(bytes(file->getFileName()), "offer-2.doc");

    // The failed call must not use up a number: the current version is still 6 afterwards.
    EXPECT_EQ(outcome([&] { file->addVersionFromStorage(9); }), "ItemError: No version available");
    EXPECT_EQ(currentOf(file->fileId), "6");
}

TEST_P(FileVersions, TheStoredFileOfAVersion)
{
    const FilePointer file = fileWithVersions({"v1", "v2"});
    // The expected path is worked out from the storage id in the version's row, not from the file
    // object under test.
    const std::string relative = bytes(storageRelativePath(std::stoi(storageOf(file->fileId, 1))));
    EXPECT_EQ(bytes(getStorageRelativePath(*file, 1)), relative);
    EXPECT_EQ(bytes(getStoragePath(*file, 1)), root + "/" + relative);
    EXPECT_EQ(contentOf(bytes(getStoragePath(*file, 0))), "v2") << "0: the current version";
    EXPECT_EQ(bytes(getStoragePath(*file, 5)), "") << "no such version";
}

TEST_P(FileVersions, TwoClientsAddingAtOnceGetTwoNumbers)
{
    // The file starts without a version, so two clients with ten additions each must end at
    // exactly version 20, with no gap and no number given twice.
    const FilePointer file = newFile("Shared", mapped->ID);
    constexpr int perClient = 10;
    std::vector<std::thread> clients;
    for (int client = 0; client < 2; ++client) {
        // client is captured by value because the loop changes it while the threads run. The rest
        // is captured by reference, which holds because the threads are joined before the test
        // goes on.
        clients.emplace_back([&, client] {
            // Each client has its own object of the document and its own connection.
            FilePointer own(new THE_FILE(findFactory(ItemKind::file), file->ID, FACTORY_FILE::kindFlags));
            // The object is built from the item id and not loaded, so the record id and the rights
            // that addVersion needs are set by hand.
            own->fileId = file->fileId;
            own->permissions = ItemPermission::all;
            for (int i = 0; i < perClient; ++i) {
                // The name is also the content, for example "client0-3.doc". The stored bytes of a
                // version can thus be checked against its filename column without knowing which
                // client got which number.
                const std::string name = "client" + std::to_string(client) + "-" + std::to_string(i) + ".doc";
                own->addVersion(source(name, name).c_str(), "");
            }
        });
    }
    for (std::thread& client : clients)
        client.join();

    EXPECT_EQ(currentOf(file->fileId), "20");
    std::set<std::string> contents;
    for (int version = 1; version <= 2 * perClient; ++version) {
        SCOPED_TRACE(version);
        // ASSERT, not EXPECT: a missing row ends the test here, before its storage id is handed to
        // std::stoi.
        ASSERT_EQ(versionColumn(file->fileId, version, "version"), std::to_string(version));
        const std::optional<std::string> stored = storedBytes(storageOf(file->fileId, version));
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, versionColumn(file->fileId, version, "filename")) << "each row has its own bytes";
        contents.insert(*stored);
    }
    // The check inside the loop would not notice the same file stored under two numbers. Twenty
    // different contents show that no addition was lost or repeated.
    EXPECT_EQ(contents.size(), 20u);
}

// ---- Failures -------------------------------------------------------------------------

TEST_P(FileVersions, ARefusedVersionRowLeavesEverythingAsBefore)
{
    const FilePointer file = fileWithVersions({"v1"});
    // Installed after version 1 exists, since the trigger would refuse that one as well.
    refuseVersionRows();
    // The usage count is part of the snapshot because addVersionFromStorage adds no file: a
    // failure there would show only as a count left at 2.
    const std::string storage = listOf("select id || ':' || usage_count from i_storage order by id");
    const std::vector<std::string> stored = filesInStorage();

    // Three ways to a version row are tried: new bytes, an existing stored file, and the first
    // save of a new item. Only the failure is checked, not its text.
    EXPECT_NE(outcome([&] { file->addVersion(source("v2.doc", "v2").c_str(), ""); }), "ok");
    EXPECT_NE(outcome([&] { file->addVersionFromStorage(1); }), "ok");
    const FilePointer fresh(dynamic_cast<THE_FILE*>(make(ItemKind::file, "Fresh", mapped->ID).get()));
    fresh->sourcePath = source("fresh.doc", "fresh").c_str();
    EXPECT_NE(outcome([&] { fresh->save(); }), "ok");

    EXPECT_EQ(listOf("select id || ':' || usage_count from i_storage order by id"), storage);
    EXPECT_EQ(versionsOf(file->fileId), "1:" + storageOf(file->fileId, 1));
    EXPECT_EQ(currentOf(file->fileId), "1");
    // One record, that of the first file: the failed save must take back the i_files row of
    // "Fresh" too.
    EXPECT_EQ(rowCount("i_files"), "1");
    EXPECT_EQ(filesInStorage(), stored);
    // The object must also be as it was before the save, still without an id and still knowing its
    // source.
    EXPECT_EQ(fresh->ID, 0);
    EXPECT_FALSE(fresh->sourcePath.isEmpty());
}

TEST_P(FileVersions, AddingNeedsTheRightAndAFileRecord)
{
    const FilePointer file = fileWithVersions({"v1"});
    // The rights are changed on the object only, and addVersion and addVersionFromStorage go by
    // them.
    file->permissions = ItemPermission::seeContents;
    const std::vector<std::string> stored = filesInStorage();
    EXPECT_EQ(outcome([&] { file->addVersion(source("v2.doc", "v2").c_str(), ""); }), "ItemError: Permission denied");
    EXPECT_EQ(outcome([&] { file->addVersionFromStorage(1); }), "ItemError: Permission denied");
    EXPECT_EQ(filesInStorage(), stored) << "nothing copied before the right was checked";

    // This right alone is enough to get past the permission check, so the next errors come from
    // the source and from the record.
    file->permissions = ItemPermission::addVersion;
    EXPECT_EQ(outcome([&] { file->addVersion((work / "sources/none.doc").c_str(), ""); }),
              "StoreSourceMissingError: File " + work / "sources/none.doc" + " does not exists");
    // Without its i_files row the document has nothing to number versions by. The source exists
    // this time, so the checks below show that neither a copied file nor an i_storage row stays
    // behind.
    run("delete from i_files");
    EXPECT_EQ(outcome([&] { file->addVersion(source("v2.doc", "v2").c_str(), ""); }), "ItemError: File record not found");
    EXPECT_EQ(filesInStorage(), stored);
    EXPECT_EQ(rowCount("i_storage"), "1");
}

// ---- EXIF -----------------------------------------------------------------------------

TEST_P(FileVersions, AnImagesExifBlockIsStoredWithItsVersionUnlessItCannotBeRead)
{
    std::vector<std::string> read;
    readImagesWith([&](const STRING& path, qor::ExifMetaData& record) {
        read.push_back(bytes(path));
        record.Make = "Canon";
        // 0x41 is 0x40 + 0x01. In the Exif standard bit 0 means that the flash fired and bit 6
        // stands for red-eye reduction, so flash and red_eye are both stored as "T", giving
        // "CanonTT" with the manufacturer.
        record.Flash = 0x41;
        return true;
    });
    const FilePointer file = fileWithVersions({"image one"});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], root + "/" + bytes(storageRelativePath(std::stoi(storageOf(file->fileId, 1)))))
        << "the stored file is read";
    EXPECT_EQ(firstValue(("select manufacturer || flash || red_eye from i_exif_data where item_id = " +
                          std::to_string(file->ID) + " and version = 1")
                             .c_str()),
              "CanonTT");

    // A block cut short: the version stays, without EXIF data.
    readImagesWith([](const STRING&, qor::ExifMetaData& record) -> bool {
        // Set before the throw so that the record is half filled: even this part must not reach
        // i_exif_data.
        record.Make = "Nikon";
        throw qor::ReadError();
    });
    file->addVersion(source("cut.jpg", "cut short").c_str(), "");
    EXPECT_EQ(currentOf(file->fileId), "2");
    EXPECT_EQ(storedBytes(storageOf(file->fileId, 2)), "cut short");
    EXPECT_EQ(firstValue(("select count(*) from i_exif_data where item_id = " + std::to_string(file->ID) +
                          " and version = 2")
                             .c_str()),
              "0");

    // Other kinds of file are not read.
    read.clear();
    // The EXIF reader would add to the vector just cleared, so a single call would show.
    installImageMetadataReaders({[](const STRING&) { return 7; }, [&](const STRING& path, qor::ExifMetaData&) {
                                     read.push_back(bytes(path));
                                     return true;
                                 }});
    file->addVersion(source("text.txt", "text").c_str(), "");
    EXPECT_TRUE(read.empty());

    // Making version 1 current again stores its EXIF data for the new number.
    readImagesWith([](const STRING&, qor::ExifMetaData& record) {
        record.Model = "EOS";
        return true;
    });
    // Versions 1 to 3 are the image, the cut one and the text, so this becomes version 4. The EXIF
    // data is read again rather than copied: version 1 was stored with a Make, while the row for 4
    // has the Model of the reader installed now.
    file->addVersionFromStorage(1);
    EXPECT_EQ(firstValue(("select camera from i_exif_data where item_id = " + std::to_string(file->ID) +
                          " and version = 4")
                             .c_str()),
              "EOS");
}

// ---- Deleting -------------------------------------------------------------------------

TEST_P(FileVersions, DeletingAVersionReleasesItsStoredFileByItsUsage)
{
    const FilePointer file = fileWithVersions({"shared", "other"});
    file->addVersionFromStorage(1); // version 3 shares version 1's stored file
    const std::string shared = storageOf(file->fileId, 1);
    // The fixture has no image readers, so the EXIF row is put in by hand to see that it goes with
    // its version.
    run("insert into i_exif_data ( item_id, version, manufacturer ) values ( " + std::to_string(file->ID) + ", 1, 'X' )");

    // Versions 1 and 3 share the file, so its count drops from 2 to 1 and the bytes stay for
    // version 3.
    file->deleteVersion(versionId(file->fileId, 1), std::stoi(shared), false);
    EXPECT_EQ(usageOf(shared), "1");
    EXPECT_EQ(storedBytes(shared), "shared");
    EXPECT_EQ(currentOf(file->fileId), "3") << "without update current the number stays";
    EXPECT_EQ(rowCount("i_exif_data"), "0");

    // The same row again (another client was first): nothing is released twice.
    file->deleteVersion(versionId(file->fileId, 3) + 1000, std::stoi(shared), false);
    EXPECT_EQ(usageOf(shared), "1");

    // The last user of the stored file goes, and with it the i_storage row and the file on disk.
    // Version 2 is the highest one left.
    file->deleteVersion(versionId(file->fileId, 3), std::stoi(shared), true);
    EXPECT_EQ(usageOf(shared), "");
    EXPECT_EQ(storedBytes(shared), std::nullopt);
    EXPECT_EQ(currentOf(file->fileId), "2");

    const std::string other = storageOf(file->fileId, 2);
    file->deleteVersion(versionId(file->fileId, 2), std::stoi(other), true);
    EXPECT_EQ(currentOf(file->fileId), "0") << "no version left";
    // The object is reset along with the record, so it does not keep pointing at a stored file
    // that is gone.
    EXPECT_EQ(file->currentVersion->storageId, 0);
    EXPECT_EQ(file->fileSize, 0);
}

// ---- Writing versions out -------------------------------------------------------------

TEST_P(FileVersions, AVersionIsWrittenOnlyOverATargetThatDiffers)
{
    const FilePointer file = fileWithVersions({"12345"});
    const std::string stored = root + "/" + bytes(storageRelativePath(std::stoi(storageOf(file->fileId, 1))));
    struct stat version;
    // The stored file's own time is the base for the offsets below, so the cases do not depend on
    // the clock.
    ASSERT_EQ(::stat(stored.c_str(), &version), 0);
    struct Case {
        const char* label;
        std::string content;
        int64_t secondsOff;
        long nanoseconds;
        bool written;
    };
    // A target of the same size counts as unchanged while it is less than 3 s off in either
    // direction, and from 3 s on it is written. Another size is enough by itself. Nanoseconds only
    // count forward, so 2.5 s earlier is given as -3 s plus 500000000 ns.
    const Case cases[] = {
        {"2 s later, same size", "abcde", 2, 0, false},
        {"2.9 s later", "abcde", 2, 900000000, false},
        {"2 s earlier", "abcde", -2, 0, false},
        {"2.5 s earlier", "abcde", -3, 500000000, false},
        {"3 s later", "abcde", 3, 0, true},
        {"3 s earlier", "abcde", -3, 0, true},
        {"same time, other size", "abcdef", 0, 0, true},
    };
    const std::string target = local + "/target.doc";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeBytes(target, c.content);
        const struct timespec times[2] = {{version.st_mtim.tv_sec + c.secondsOff, c.nanoseconds},
                                          {version.st_mtim.tv_sec + c.secondsOff, c.nanoseconds}};
        // Must follow writeBytes, which sets the modification time to now.
        ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
        EXPECT_EQ(bytes(file->writeVersionToFile(1, false, target.c_str())), target);
        EXPECT_EQ(contentOf(target), c.written ? "12345" : c.content);
        if (c.written) {
            struct stat info;
            ASSERT_EQ(::stat(target.c_str(), &info), 0);
            // The copy takes over the stored time. With the same size and time, a further call
            // finds nothing to write.
            EXPECT_EQ(info.st_mtim.tv_sec, version.st_mtim.tv_sec) << "the stored file's times";
        }
    }
    std::filesystem::remove(target);
    EXPECT_EQ(bytes(file->writeVersionToFile(1, false, target.c_str())), target);
    EXPECT_EQ(contentOf(target), "12345") << "a missing target differs";
    EXPECT_EQ(outcome([&] { file->writeVersionToFile(2, false, target.c_str()); }), "ItemError: No version available");
}

TEST_P(FileVersions, AWrittenVersionNeverCarriesExecBits)
{
    const FilePointer file = fileWithVersions({"12345"});
    // Expected modes are reduced by the process's creation mask: with a mask of 077, 0644 becomes
    // 0600.
    const mode_t mask = qor::fileCreationMask();
    const std::string target = local + "/target.doc";
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        // 16 bytes against the version's 5, so the size alone forces the write and the times do
        // not matter.
        writeBytes(target, "an older content");
        ::chmod(target.c_str(), readOnly ? 0555 : 0755);
        file->writeVersionToFile(1, readOnly, target.c_str());
        EXPECT_EQ(contentOf(target), "12345");
        EXPECT_EQ(modeOf(target), (readOnly ? 0444 : 0644) & ~mask);
        // Unchanged, the target is not written; read-only is set all the same.
        ::chmod(target.c_str(), 0755);
        // Size and time match after the first call, so only the mode changes here, from 0755 to
        // 0444 less the mask.
        file->writeVersionToFile(1, true, target.c_str());
        EXPECT_EQ(modeOf(target), 0444 & ~mask);
        ::chmod(target.c_str(), 0644);
    }
    // As an ordinary user too, for whom a read-only target would refuse the copy.
    const std::string userDirectory = work / "user";
    std::filesystem::create_directories(userDirectory);
    const std::string stored = root + "/" + bytes(storageRelativePath(std::stoi(storageOf(file->fileId, 1))));
    ::chmod(root.c_str(), 0755);
    ::chmod(work.root.c_str(), 0755);
    ::chmod(userDirectory.c_str(), 0777);
    // Opens each directory between the stored file and the root so that the other user can reach
    // it. The walk begins at the file itself and gives it 0755 too, which is why its own mode is
    // set only afterwards.
    for (std::filesystem::path folder = stored; folder != root; folder = folder.parent_path())
        ::chmod(folder.c_str(), 0755);
    ::chmod(stored.c_str(), 0644);
    // The child uses no connection of the parent: the current version is loaded here.
    file->loadCurrentVersion();
    asOrdinaryUser([&] {
        const std::string own = userDirectory + "/own.doc";
        // Created inside the callback so that the ordinary user owns the file and may change its
        // mode.
        writeBytes(own, "old content");
        ::chmod(own.c_str(), 0555);
        file->writeVersionToFile(0, false, own.c_str());
        EXPECT_EQ(contentOf(own), "12345");
        EXPECT_EQ(modeOf(own), 0644 & ~mask);
    });
}

TEST_P(FileVersions, TheCurrentVersionGoesToTheLocalFileUnlessReservedHere)
{
    const FilePointer file = fileWithVersions({"12345"});
    // Version 0 with an empty target means the local file: the mapped directory, the display name
    // "Offer" and the extension of the version's file, not its name "offer-1.doc".
    EXPECT_EQ(bytes(file->writeVersionToFile(0, false, "")), local + "/Offer.doc");
    EXPECT_EQ(contentOf(local + "/Offer.doc"), "12345");

    // Reserved on this computer: the working copy is the user's.
    std::filesystem::remove(local + "/Offer.doc");
    file->reserve(0);
    // The path is returned although nothing is written, so a caller cannot take it as proof that
    // the file exists.
    EXPECT_EQ(bytes(file->writeVersionToFile(0, true, "")), local + "/Offer.doc");
    EXPECT_FALSE(onDisk(local + "/Offer.doc"));

    // Other versions, and files reserved elsewhere, are written; numbered versions to
    // the private temporary directory.
    const std::string temporary = bytes(getTempDirectory()) + "Offer.doc";
    // Removed first, so that the content found below can only come from this call.
    std::filesystem::remove(temporary);
    EXPECT_EQ(bytes(file->writeVersionToFile(1, false, "")), temporary);
    EXPECT_EQ(contentOf(temporary), "12345");
    std::filesystem::remove(temporary);
    // Changed on the object only. The reservation still exists, but no longer counts as one on
    // this computer.
    file->reservedOn = "elsewhere";
    file->writeVersionToFile(0, false, "");
    EXPECT_EQ(contentOf(local + "/Offer.doc"), "12345");

    // A display name that is no path step has no local file.
    file->OLD_NAME = "..";
    // Joined to the mapped directory, ".." would name the directory above it, so the call fails
    // instead of writing.
    EXPECT_EQ(outcome([&] { file->writeVersionToFile(0, false, ""); }), "ItemError: Illegal item name: ..");
}

// ---- Comparing ------------------------------------------------------------------------

TEST_P(FileVersions, ComparingVersions)
{
    const FilePointer file = fileWithVersions({"a\nb\n", "a\nc\n"});
    file->addVersionFromStorage(1);
    EXPECT_EQ(bytes(file->diffVersions(1, 3)), "") << "one stored file";
    // Common lines are indented by two spaces, lines found only in the first version are marked
    // "-<", and those only in the second "+>".
    EXPECT_EQ(bytes(file->diffVersions(1, 2)), "  a\n-<b\n+>c\n");

    // Below 1: the local copy, the parent's path and the display name.
    writeBytes(local + "/Offer", "a\nb\n");
    EXPECT_EQ(bytes(file->diffVersions(1, 0)), "");
    // The local copy takes the second place: "c" comes from version 2 and "b" from the local file.
    EXPECT_EQ(bytes(file->diffVersions(2, 0)), "  a\n-<c\n+>b\n");

    // A file that cannot be read is no "no changes".
    std::filesystem::remove(local + "/Offer");
    // The 40 characters are exactly the expected text. Whatever the message says after that is
    // left open.
    EXPECT_EQ(outcome([&] { file->diffVersions(1, 0); }).substr(0, 40), "OpenReadError: File Open For Read Failed");
    EXPECT_EQ(outcome([&] { file->diffVersions(1, 7); }), "ItemError: No version available");

    const ItemPointer plain = folder("Plain");
    // This file has a version 1, so the error comes from the local side: its parent is a plain
    // folder without a local directory.
    const FilePointer elsewhere = newFile("Letter", plain->ID, source("letter.txt", "x"));
    EXPECT_EQ(outcome([&] { elsewhere->diffVersions(1, 0); }), "ItemError: No local Path");
}

// engineName supplies the suffix of each test's name, which tells in the output which engine
// failed.
INSTANTIATE_TEST_SUITE_P(Engines, FileVersions, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
