// File items on both engines: what a new file's save stores, a file read back, the
// reservation rule of the permissions, the info texts, the local file names and the
// local copy following a renamed file, opening, and file references.

#include <gtest/gtest.h>


#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/file_kinds.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/file.h"
#include "qor/vcl/query.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/environment.h"

namespace {

using namespace qor_test;
using qor::STRING;

// The file's times as the file system keeps them: its creation time (the birth time
// where the file system gives one, else the modification time) and its modification
// time, in seconds since 1970.
struct FileTimes {
    int64_t created;
    int64_t modified;
};
FileTimes timesOf(const std::string& path)
{
    struct statx info {};
    // The flags are 0, so a symbolic link is followed to the file it names.
    EXPECT_EQ(::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info), 0) << path;
    const int64_t modified = info.stx_mtime.tv_sec;
    // The mask tells which fields the file system filled in. Without the birth time bit that field
    // means nothing, so the modification time stands in.
    return {(info.stx_mask & STATX_BTIME) ? int64_t{info.stx_btime.tv_sec} : modified, modified};
}

// Sets a file's modification (and access) time, in seconds since 1970.
void setModified(const std::string& path, int64_t seconds, long nanoseconds = 0)
{
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class FileItems : public FileRows {
protected:
    // A date column of the version row, in seconds since 1970.
    int64_t dateOf(int fileId, int version, const char* column) const
    {
        // The column's name is joined into the text because a parameter can stand for a value but
        // not for a name; the two numbers are bound.
        qor::vcl::Query query(databaseName, ("select " + std::string(column) +
                                             " from i_file_vers where file_id = :id and version = :version")
                                                .c_str());
        query.setInteger("id", fileId);
        query.setInteger("version", version);
        query.open();
        EXPECT_TRUE(query.next());
        return query.getDateTime(0).toSeconds();
    }
};

// ---- A new file ---------------------------------------------------------------------

TEST_P(FileItems, ANewFileWithASourceGetsItsRecordAndVersionOne)
{
    const std::string offer = source("offer.doc", "Dear Sir,\n");
    // Set before newFile, whose save reads the time from the file. A moment far in the past cannot
    // be mistaken for the time of the save.
    setModified(offer, 1300000000);
    const FilePointer file = newFile("Offer", mapped->ID, offer);

    // The save leaves a chain that the checks follow: the item's file_id names the row in i_files,
    // whose version names the row in i_file_vers, which leads to the stored bytes.
    ASSERT_GT(file->fileId, 0);
    EXPECT_EQ(columnOf(file->ID, "file_id"), std::to_string(file->fileId));
    EXPECT_EQ(firstValue(("select usagecount from i_files where id = " + std::to_string(file->fileId)).c_str()), "1");
    EXPECT_EQ(currentOf(file->fileId), "1");
    EXPECT_EQ(versionColumn(file->fileId, 1, "mime_type"), "application/msword");
    EXPECT_EQ(versionColumn(file->fileId, 1, "filename"), "offer.doc");
    // "Dear Sir," and the line feed are 10 bytes.
    EXPECT_EQ(versionColumn(file->fileId, 1, "filesize"), "10");
    EXPECT_EQ(versionColumn(file->fileId, 1, "createdby"), "1");
    const FileTimes times = timesOf(offer);
    EXPECT_EQ(dateOf(file->fileId, 1, "filemodifieddate"), 1300000000);
    // utimensat cannot set a birth time, so the expected value is whatever the file system reports
    // for the source.
    EXPECT_EQ(dateOf(file->fileId, 1, "filecreateddate"), times.created);
    EXPECT_EQ(storedBytes(storageOf(file->fileId, 1)), "Dear Sir,\n");
    EXPECT_EQ(usageOf(storageOf(file->fileId, 1)), "1");

    // The object itself is brought up to date by the save, without a reload: the source is used up
    // and size, type and date are those of version 1.
    EXPECT_TRUE(file->sourcePath.isEmpty());
    EXPECT_EQ(file->fileSize, 10);
    EXPECT_EQ(bytes(file->mimeType), "application/msword");
    EXPECT_EQ(bytes(file->localStatus), "OK");
    EXPECT_EQ(file->fileModifiedDate.toSeconds(), 1300000000);
}

TEST_P(FileItems, WithoutASourceTheRecordHasVersionZeroAndTheReserveBoxReservesIt)
{
    for (const bool reserved : {false, true}) {
        SCOPED_TRACE(reserved ? "reserved" : "not reserved");
        const ItemPointer item = make(ItemKind::file, reserved ? "Reserved" : "Plain", mapped->ID);
        THE_FILE& file = dynamic_cast<THE_FILE&>(*item);
        // The item has no row yet, so the reservation is made on the object and reaches the table
        // with the save.
        if (reserved)
            file.reserve(0);
        file.save();
        // Version 0 in i_files means that there is no version, and i_file_vers has no row for the
        // file.
        EXPECT_EQ(currentOf(file.fileId), "0");
        EXPECT_EQ(versionsOf(file.fileId), "");
        EXPECT_EQ(columnOf(file.ID, "reservedby"), reserved ? "1" : "0");
        EXPECT_EQ(columnOf(file.ID, "reservedfor"), "0");
        // A reservation notes the computer it was made on; without one the column is empty.
        EXPECT_EQ(columnOf(file.ID, "reservedon"), reserved ? bytes(getComputerName()) : "");
    }
    // A source that names nothing is no first version.
    const FilePointer missing = newFile("Missing", mapped->ID, work / "sources/nothing.doc");
    // The save does not fail over the missing source. It stores the file as if none had been given
    // and empties the path all the same.
    EXPECT_EQ(currentOf(missing->fileId), "0");
    EXPECT_TRUE(missing->sourcePath.isEmpty());
}

TEST_P(FileItems, ASaveThatFailsLeavesNothingAndKeepsTheSource)
{
    // The parent's entries give bob See Contents and Add Items, not Add Version.
    const ItemPointer shared = mappedFolder("Shared");
    // The existing entries go first, so that the one added next is all that user 2 has on the
    // folder and on what he creates below it.
    dropAcl(shared->ID);
    addAcl(shared->ID, 2, ItemPermission::seeContents | ItemPermission::addItems);
    logIn(2);
    // Items loaded for the previous user are let go, so that the folder is read again with the
    // permissions of user 2.
    releaseLoadedItems();
    const std::string offer = source("offer.doc", "bytes");
    const ItemPointer item = make(ItemKind::file, "Offer", shared->ID);
    THE_FILE& file = dynamic_cast<THE_FILE&>(*item);
    file.sourcePath = offer.c_str();
    // Noted before the save, to be compared with the storage directory after it.
    const std::vector<std::string> storedBefore = filesInStorage();

    // Add Items would do for the item alone; the source makes a first version, and that asks for
    // Add Version.
    EXPECT_EQ(outcome([&] { file.save(); }), "ItemError: Permission denied");
    // Both numbers are 0 again, so the object still counts as new, and with its source path kept
    // it holds what a second save needs.
    EXPECT_EQ(file.ID, 0);
    EXPECT_EQ(file.fileId, 0);
    EXPECT_EQ(bytes(file.sourcePath), offer);
    EXPECT_EQ(rowCount("i_files"), "0");
    EXPECT_EQ(rowCount("i_storage"), "0");
    EXPECT_EQ(columnOf(shared->ID, "name"), "Shared");
    EXPECT_EQ(firstValue("select count(*) from item_tree where name = 'Offer'"), "0");
    // Undoing the rows does not remove a file from the disk, so the storage directory is checked
    // separately.
    EXPECT_EQ(filesInStorage(), storedBefore);
}

// ---- Reading a file back -------------------------------------------------------------

TEST_P(FileItems, AFileReadBackHasItsRecordVersionReservationAndLocalPath)
{
    const FilePointer saved = newFile("Offer", mapped->ID, source("offer.doc", "12345"));
    // Written past the object, with a different value in each column, so a load that mixed them up
    // would show.
    run("update item_tree set reservedby = 1, reservedon = 'elsewhere', reservedfor = 7 where id = " +
        std::to_string(saved->ID));
    // Without this loadItem could hand back the object already in memory, which knows nothing of
    // the update.
    releaseLoadedItems();

    const ItemPointer item = loadItem(saved->ID);
    THE_FILE* file = dynamic_cast<THE_FILE*>(item.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->fileId, saved->fileId);
    EXPECT_EQ(file->fileSize, 5);
    EXPECT_EQ(bytes(file->mimeType), "application/msword");
    EXPECT_EQ(file->reservedBy, 1);
    EXPECT_EQ(bytes(file->reservedOn), "elsewhere");
    EXPECT_EQ(file->reservedFor, 7);
    EXPECT_EQ(file->NUM_LINKS, 1);
    // The local name is the item's name with the extension of the version's file name: "Offer" and
    // "offer.doc" give "Offer.doc". The version's own name, checked next, stays as it was.
    EXPECT_EQ(bytes(file->localPath), local + "/Offer.doc");
    EXPECT_EQ(bytes(file->getFileName()), "offer.doc");
    EXPECT_EQ(file->kindFlags, 0x1Eu);

    // Outside a mapped folder the local copy lies in the private temporary directory.
    const ItemPointer plain = folder("Plain");
    const FilePointer other = newFile("Letter", plain->ID, source("letter.txt", "x"));
    releaseLoadedItems();
    const ItemPointer loaded = loadItem(other->ID);
    // The temporary directory's text already ends in a slash, so the name follows directly.
    EXPECT_EQ(bytes(dynamic_cast<THE_FILE&>(*loaded).localPath), bytes(getTempDirectory()) + "Letter.txt");
}

// A listing looks the type of each extension up once for all its rows, but every
// listing anew: a type registered between two listings counts in the second.
TEST_P(FileItems, EachListingLooksUpTheTypesOfItsNamesAnew)
{
    const FilePointer saved = newFile("Report", mapped->ID, source("notes.txt", "x"));
    newFile("Summary", mapped->ID, source("summary.txt", "y"));
    releaseLoadedItems();
    const ItemPointer folder = loadItem(mapped->ID);
    const auto listedPaths = [&] {
        std::vector<std::string> paths;
        // Each call lists the folder again, and the local paths are made anew with it.
        const ItemList& children = folder->loadChildren();
        for (uint32_t i = 0; i < children.size(); ++i)
            paths.push_back(bytes(dynamic_cast<THE_FILE&>(*children[i]).localPath));
        return paths;
    };
    EXPECT_EQ(listedPaths(), (std::vector<std::string>{local + "/Report.txt", local + "/Summary.txt"}));
    // "Report" has no dot, so the whole name is looked up as an extension, in lower case. Once
    // "report" stands for text/plain the name fits its type as it is and gets no ".txt"; "Summary"
    // is not registered and keeps its own.
    run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'report', 'text/plain' )");
    EXPECT_EQ(listedPaths(), (std::vector<std::string>{local + "/Report", local + "/Summary.txt"}));
}

// A listing reads the current version of a file without one from the row: the same
// record as a read of its own gives, its number included; a file with a version, or
// with a number whose version row is gone, still reads it on first use.
TEST_P(FileItems, AFileListedWithoutAVersionKnowsItHasNone)
{
    const FilePointer draft = newFile("Draft", mapped->ID, "");
    // Named so that its local name needs no extension, nor so its version's file name.
    const FilePointer offer = newFile("Offer.doc", mapped->ID, source("offer.doc", "12345"));
    const FilePointer lost = newFile("Lost", mapped->ID, "");
    // The record now names version 3, for which i_file_vers has no row.
    run("update i_files set version = 3 where id = " + std::to_string(lost->fileId));
    releaseLoadedItems();

    const ItemList& listed = loadItem(mapped->ID)->loadChildren();
    struct Case {
        const char* name;
        // Whether currentVersion is set as soon as the listing is done. It is not for Offer.doc:
        // its name already fits its type, so its local path is made without looking at the
        // version.
        bool knownAtListing;
        std::string fileName, localPath;
    } cases[] = {
        {"Draft", true, "", local + "/Draft"},
        {"Offer.doc", false, "offer.doc", local + "/Offer.doc"},
        {"Lost", true, "", local + "/Lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Found by name, so the test does not depend on the order of the listing.
        THE_FILE* file = nullptr;
        for (uint32_t i = 0; i < listed.size(); ++i)
            if (bytes(listed[i]->getDisplayName()) == c.name)
                file = dynamic_cast<THE_FILE*>(listed[i].get());
        ASSERT_NE(file, nullptr);
        // This has to come before getFileName, which reads a version not yet there and so would
        // hide the difference.
        EXPECT_EQ(file->currentVersion != nullptr, c.knownAtListing);
        EXPECT_EQ(bytes(file->localPath), c.localPath);
        EXPECT_EQ(bytes(file->getFileName()), c.fileName);
        THE_FILE_VERSION read;
        // Version 0 asks for the current one. What the listing or the first use put into the
        // object must equal this separate read, field by field.
        read.load(file->fileId, 0);
        // Set by now in all three cases, because getFileName above has read it where the listing
        // had not.
        const THE_FILE_VERSION& held = *file->currentVersion;
        EXPECT_EQ(held.version, read.version);
        EXPECT_EQ(held.storageId, read.storageId);
        EXPECT_EQ(held.fileSize, read.fileSize);
        EXPECT_EQ(bytes(held.mimeType), bytes(read.mimeType));
        EXPECT_EQ(held.fileModifiedDate.toSeconds(), read.fileModifiedDate.toSeconds());
    }
}

TEST_P(FileItems, AReservationByAnotherUserLeavesOnlySeeContents)
{
    addUser(5, "eve");
    addUser(6, "frank");
    addUser(7, "admin", qor::vcl::loginEnabled | qor::vcl::systemAdministration);
    // He gets no entry on the file, so what he may do comes from his system administration alone.
    const FilePointer file = newFile("Offer", mapped->ID);
    addAcl(file->ID, 5, ItemPermission::all);
    addAcl(file->ID, 6, ItemPermission::all);
    struct Case {
        int reservedBy;
        int user;
        int32_t permissions;
    };
    // Frank's entry gives him everything, yet eve's reservation leaves him See Contents. Eve
    // herself and the administrator keep all, and with nobody reserving (0) frank has all again.
    const Case cases[] = {
        {5, 6, ItemPermission::seeContents},
        {5, 5, ItemPermission::all},
        {5, 7, ItemPermission::all},
        {0, 6, ItemPermission::all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("reserved by " + std::to_string(c.reservedBy) + ", user " + std::to_string(c.user));
        run("update item_tree set reservedby = " + std::to_string(c.reservedBy) + " where id = " +
            std::to_string(file->ID));
        logIn(c.user);
        // The permissions are worked out when an item is loaded, so an object from the previous
        // round would still show the earlier user's.
        releaseLoadedItems();
        EXPECT_EQ(loadItem(file->ID)->permissions, c.permissions);
    }
}

TEST_P(FileItems, InfoTextsGiveTheSizeInBytes)
{
    const FilePointer file = newFile("Empty", mapped->ID);
    EXPECT_EQ(bytes(file->getInfoText()), "0 Bytes");
    // Five times 1024 cubed, more than 32 bits hold, so a size narrowed on its way to the text
    // would show.
    file->fileSize = 5368709120;
    EXPECT_EQ(bytes(file->getInfoText()), "5368709120 Bytes");
    // An unsaved object is enough, as the text is made from the size it holds.
    const ItemPointer reference = createItemOfType(ItemKind::fileReference, 0);
    dynamic_cast<THE_FILE_REF&>(*reference).fileSize = 1024;
    EXPECT_EQ(bytes(reference->getInfoText()), "1024 Bytes");
}

// ---- Local file names ----------------------------------------------------------------

TEST_P(FileItems, LocalFileNamesFitTheMimeType)
{
    struct Case {
        const char* name;
        const char* mimeType;
        const char* versionFile; // the version's FILENAME
        const char* directory;
        const char* path;
    };
    // An extension that fits is kept whatever its case, as in "Offer.DOC". In a name, * and ?
    // become underscores, while the directory is taken as it stands, with one slash between the
    // two. A dot, two dots, a name with a slash or an empty directory gives no path at all.
    const Case cases[] = {
        {"Offer", "application/msword", "offer.doc", "/work", "/work/Offer.doc"},
        {"Offer.DOC", "application/msword", "offer.doc", "/work/", "/work/Offer.DOC"},
        {"a*b?", "application/msword", "offer.doc", "/work", "/work/a_b_.doc"},
        // No extension in the version's name: the one registered for the type.
        {"Report", "text/plain", "README", "/work", "/work/Report.txt"},
        // The version's extension gives another type: the registered one follows it.
        {"Page", "text/html", "page.doc", "/work", "/work/Page.doc.html"},
        {"Blob", "application/x-unknown", "blob", "/work", "/work/Blob"},
        {"Offer", "application/msword", "offer.doc", "/mnt/what?/*", "/mnt/what?/*/Offer.doc"},
        {"..", "application/msword", "offer.doc", "/work", ""},
        {".", "application/msword", "offer.doc", "/work", ""},
        {"Grüße", "text/plain", "README", "/work", "/work/Grüße.txt"},
        {"a/b", "application/msword", "offer.doc", "/work", ""},
        {"Offer", "application/msword", "offer.doc", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + c.directory);
        const FilePointer file(new THE_FILE(findFactory(ItemKind::file), 0, 0));
        file->setName(c.name);
        file->mimeType = c.mimeType;
        // Set by hand because the object has no record to read a version from.
        file->currentVersion = std::make_unique<THE_FILE_VERSION>();
        file->currentVersion->fileName = c.versionFile;
        EXPECT_EQ(bytes(file->makeLocalPath(c.directory)), c.path);
    }
}

TEST_P(FileItems, ATranslationTakesItsNameIntoItsDocumentsName)
{
    struct Case {
        const char* document;
        const char* translation;
        const char* mimeType;
        const char* path;
    };
    // The translation's name goes in before the extension: "manual.html" and "_de" give
    // "manual_de.html". A document without an extension gets the one of the type. Unlike in a
    // plain file's name, * and ? stay; a slash still gives no path.
    const Case cases[] = {
        {"manual.html", "_de", "text/html", "/work/manual_de.html"},
        {"manual", "_de", "text/html", "/work/manual_de.html"},
        {"a*b.html", "?", "text/html", "/work/a*b?.html"},
        {"manual.html", "/x", "text/html", ""},
    };
    int folders = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.document) + " " + c.translation);
        // Each below a folder of its own: names are unique below a parent.
        const ItemPointer parent = mappedFolder("Case " + std::to_string(++folders));
        const ItemPointer document = store(ItemKind::multiLanguageDoc, c.document, parent->ID);
        const ItemPointer translation = createItemOfType(ItemKind::translation, 0);
        translation->setName(c.translation);
        // The link to the document, whose name the path is built from. The translation itself is
        // not saved.
        translation->PARENTID = document->ID;
        dynamic_cast<THE_FILE&>(*translation).mimeType = c.mimeType;
        EXPECT_EQ(bytes(dynamic_cast<THE_FILE&>(*translation).makeLocalPath("/work")), c.path);
        // The first six characters, "/work/", are taken off the expected path to leave the file
        // name, which must appear in the mapped folder instead.
        EXPECT_EQ(bytes(getLocalFilePath(dynamic_cast<THE_FILE&>(*translation), nullptr)),
                  std::string(c.path).empty() ? "" : local + "/" + std::string(c.path).substr(6));
    }
}

// ---- The local copy follows the item --------------------------------------------------

TEST_P(FileItems, ARenamedFileTakesItsLocalCopyAlongButNeverOverAnotherFile)
{
    for (const bool quoteExists : {false, true}) {
        SCOPED_TRACE(quoteExists ? "Quote.doc exists" : "Quote.doc is free");
        // The first round leaves a Quote.doc behind, so each round starts with an empty folder.
        std::filesystem::remove_all(local);
        std::filesystem::create_directories(local);
        const ItemPointer parent = mappedFolder(quoteExists ? "Taken" : "Free");
        const FilePointer saved = newFile("Offer", parent->ID, source("offer.doc", "offer bytes"));
        // Other bytes than the stored version's, so the checks can tell a moved copy from one
        // written anew out of the storage.
        writeBytes(local + "/Offer.doc", "working copy");
        if (quoteExists)
            writeBytes(local + "/Quote.doc", "another quote");
        releaseLoadedItems();
        const ItemPointer item = loadItem(saved->ID);
        THE_FILE& file = dynamic_cast<THE_FILE&>(*item);
        ASSERT_EQ(bytes(file.localPath), local + "/Offer.doc");

        file.setName("Quote");
        // The save renames the row and then the copy on disk. A taken name stops the second part
        // alone: the item is called Quote in both rounds.
        file.save();
        EXPECT_EQ(columnOf(file.ID, "name"), "Quote");
        if (quoteExists) {
            // The path goes on naming the file where the copy really lies, so the working copy is
            // not lost to the item.
            EXPECT_EQ(bytes(file.localPath), local + "/Offer.doc");
            EXPECT_EQ(contentOf(local + "/Offer.doc"), "working copy");
            EXPECT_EQ(contentOf(local + "/Quote.doc"), "another quote");
        } else {
            EXPECT_EQ(bytes(file.localPath), local + "/Quote.doc");
            EXPECT_FALSE(onDisk(local + "/Offer.doc"));
            EXPECT_EQ(contentOf(local + "/Quote.doc"), "working copy");
        }
    }
}

// ---- Opening --------------------------------------------------------------------------

TEST_P(FileItems, OpeningWritesTheVersionAndHandsThePathOverAsOneArgument)
{
    std::vector<std::string> opened;
    installOpenFileHook([&](const STRING& path) { opened.push_back(bytes(path)); });
    // A space, a semicolon and a command substitution would each be taken apart by a shell; as one
    // argument they are plain characters of a name.
    for (const char* name : {"Offer", "a b", "x;y", "$(touch owned)"}) {
        SCOPED_TRACE(name);
        opened.clear();
        const FilePointer file = newFile(name, mapped->ID, source("offer.doc", "content"));
        file->open();
        ASSERT_EQ(opened.size(), 1u);
        // None of these characters is replaced in the local name, unlike * and ?.
        EXPECT_EQ(opened[0], local + "/" + name + ".doc");
        EXPECT_EQ(contentOf(opened[0]), "content");
    }
    EXPECT_FALSE(onDisk(local + "/owned"));
}

TEST_P(FileItems, WithoutAHookXdgOpenGetsThePathAsItsOneArgument)
{
    // A stand-in for xdg-open that writes down how many arguments it got and the first.
    const std::string bin = work / "bin";
    std::filesystem::create_directories(bin);
    const std::string record = work / "arguments";
    // The script writes to a second name and moves it into place when done, so the wait below
    // cannot find a half-written record.
    writeBytes(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > '" + record + ".tmp'\nmv '" + record +
                                      ".tmp' '" + record + "'\n");
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    // The folder with the script comes first in the search; the system's folders stay because the
    // script calls mv.
    ScopedEnvironment path("PATH", bin + ":/usr/bin:/bin");

    const FilePointer file = newFile("a b;$(touch owned)", mapped->ID, source("offer.doc", "content"));
    file->open();
    // open does not wait for the program it starts, so the record is looked for up to 500 times,
    // 10 ms apart, about five seconds. If it does not come, the next check fails.
    for (int i = 0; i < 500 && !onDisk(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The count of arguments on the first line, the whole path on the second.
    EXPECT_EQ(contentOf(record), "1\n" + local + "/a b;$(touch owned).doc");
    EXPECT_FALSE(onDisk(local + "/owned"));
}

TEST_P(FileItems, AnOpenThatCannotStartIsShown)
{
    // xdg-open missing, or there but not a program that can start.
    const std::string bin = work / "bin";
    std::filesystem::create_directories(bin);
    const FilePointer file = newFile("Offer", mapped->ID, source("offer.doc", "content"));
    // The missing program has to come first, as the second round puts a file there that stays.
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "not startable" : "missing");
        if (present)
            writeBytes(bin + "/xdg-open", "not a program"); // no exec bit
        // Nothing but this folder is searched, so an xdg-open installed on the machine is not
        // found.
        ScopedEnvironment path("PATH", bin);
        const std::string failure = outcome([&] { file->open(); });
        const std::string expected = "OpenFileError: Cannot open " + local + "/Offer.doc: ";
        // A search from the back that may match at position 0 alone: the text must start with the
        // expected words. The reason after them differs between the rounds, so it just has to be
        // there.
        EXPECT_EQ(failure.rfind(expected, 0), 0u) << failure;
        EXPECT_GT(failure.size(), expected.size()) << "the reason";
    }
}

// ---- File references ----------------------------------------------------------------

TEST_P(FileItems, AFileReferenceKeepsItsDatesAndFollowsItsLocalFile)
{
    writeBytes(local + "/notes.txt", "twelve bytes");
    const ItemPointer item = make(ItemKind::fileReference, "notes.txt", mapped->ID);
    THE_FILE_REF& reference = dynamic_cast<THE_FILE_REF&>(*item);
    // 24 characters, the length of sixteen bytes in Base64. The text is kept as given, whereas the
    // size is not set here at all and comes from the local file.
    reference.md5Checksum = "0123456789abcdefghijkl==";
    // Halves and quarters are exact in binary, so both dates can come back without a rounding
    // difference.
    reference.createdDate = 40000.5;
    reference.modifiedDate = 40001.25;
    reference.save();
    EXPECT_EQ(columnOf(reference.ID, "md5_checksum"), "0123456789abcdefghijkl==");

    releaseLoadedItems();
    const ItemPointer loaded = loadItem(reference.ID);
    THE_FILE_REF& read = dynamic_cast<THE_FILE_REF&>(*loaded);
    // "twelve bytes" is itself 12 bytes long.
    EXPECT_EQ(read.fileSize, 12);
    EXPECT_EQ(bytes(read.localPath), local + "/notes.txt");
    EXPECT_EQ(bytes(read.md5Checksum), "0123456789abcdefghijkl==");
    EXPECT_DOUBLE_EQ(read.createdDate, 40000.5);
    EXPECT_DOUBLE_EQ(read.modifiedDate, 40001.25);
    EXPECT_EQ(read.getOverlayBitmap(), ItemIcon::folderReference);
    EXPECT_EQ(read.getBitmap(), ItemIcon::file);

    read.setName("renamed.txt");
    // The save moves the local file to the new name, as with a file item, and must not put the
    // time of the rename into the date.
    read.save();
    EXPECT_DOUBLE_EQ(read.modifiedDate, 40001.25) << "the local file's date stays";
    releaseLoadedItems();
    EXPECT_DOUBLE_EQ(loadItem(read.ID)->modifiedDate, 40001.25);
    // The object can still be used after the release because loaded holds it; its path already
    // follows the new name.
    EXPECT_EQ(bytes(read.localPath), local + "/renamed.txt");
    EXPECT_EQ(contentOf(local + "/renamed.txt"), "twelve bytes");
    EXPECT_FALSE(onDisk(local + "/notes.txt"));
}

// ---- Icons ----------------------------------------------------------------------------

TEST_P(FileItems, FilesShowTheirIconAndTheReservedMarkWhileReserved)
{
    const FilePointer file = newFile("Offer", mapped->ID);
    EXPECT_EQ(file->getBitmap(), ItemIcon::file);
    EXPECT_EQ(file->getOverlayBitmap(), ItemIcon::none);
    // The mark follows the object at once, with no save or reload in between.
    file->reserve(0);
    EXPECT_EQ(file->getOverlayBitmap(), ItemIcon::reserved);
    const ItemPointer document = createItemOfType(ItemKind::multiLanguageDoc, 0);
    EXPECT_EQ(document->getBitmap(), ItemIcon::languageDocument);
}

INSTANTIATE_TEST_SUITE_P(Engines, FileItems, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
