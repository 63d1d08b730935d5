// The encrypted file kind: what its versions' containers hold for whom, what a failure
// leaves, the reservation's working copy, and where plain documents may lie.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Source/Ledra/crypto/crypto_file.h"
#include "Source/Ledra/crypto/plain_copies.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "frond/silent_abort.h"
#include "qor/binary_file.h"
#include "tests/Source/Ledra/crypto/crypto_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
using qor::CryptoShared;
using qor::STRING;

// Drives encrypted files through versions, reservations and decryption, and checks both the stored
// bytes and the plain ones left on disk. The tests act as alice (user 1) unless they switch with
// actAs, and read recipients and rows back through the fixture's helpers. Where a password
// matters, a ScriptedUser answers the dialogs while it lives, so its scope decides which call it
// serves. Version numbers count up from 1 within a test, and 0 means the current version. The last
// test needs no database and forks a process to see its folder go.
mode_t modeOf(const std::string& path)
{
    struct stat info;
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type bits, so a regular file's 0100600 compares as 0600.
    return info.st_mode & 07777;
}

class CryptoFiles : public CryptoRows {};

TEST_P(CryptoFiles, FirstVersionHoldsTheCreatorAlone)
{
    const CryptoPointer file = newCryptoFile("a.txt", mapped->ID, source("a.txt", "first text"));
    EXPECT_EQ(recipientsOf(*file, 1), "alice");
    const std::string stored = *storedBytes(storageOf(file->fileId, 1));
    EXPECT_EQ(stored.substr(0, 4), "rCdL"); // 72 43 64 4C
    EXPECT_EQ(stored.find("first text"), std::string::npos);
    EXPECT_EQ(versionColumn(file->fileId, 1, "filename"), "a.txt.crypted");
    // The npos means that the type does not begin with "text/": the row describes the container
    // and not the document inside it.
    EXPECT_EQ(versionColumn(file->fileId, 1, "mime_type").rfind("text/", 0), std::string::npos);
    const std::string target = work / "out.txt";
    EXPECT_EQ(bytes(file->writeVersionToFile(1, false, target.c_str())), target);
    EXPECT_EQ(readBytes(target), "first text");
}

// A recipient's version keeps the others as recipients, each with an entry wrapped anew
// for the fresh content key; a non-recipient's is his alone and opens for nobody else.
TEST_P(CryptoFiles, RecipientsCarryOverOnlyFromARecipient)
{
    const CryptoPointer file = newCryptoFile("a.txt", mapped->ID, source("a.txt", "one"));
    // Adding a recipient makes a version of its own, so this is version 2 and the next add is
    // version 3.
    addRecipientAsIs(*file, "bob");
    EXPECT_EQ(recipientsOf(*file, 2), "alice,bob");
    file->addVersion(source("a.txt", "three").c_str(), "");
    EXPECT_EQ(recipientsOf(*file, 3), "alice,bob");
    EXPECT_NE(entryOf(*file, 3, "bob"), entryOf(*file, 2, "bob"));

    // The permission and the recipient entry are separate: the first lets bob reach the item, the
    // second lets him open its content. Carol gets the permission below without being a recipient.
    addAcl(file->ID, 2, ItemPermission::all); // bob may read it
    actAs(2);
    const std::string target = work / "bob.txt";
    file->writeVersionToFile(3, false, target.c_str());
    EXPECT_EQ(readBytes(target), "three");

    // Carol, no recipient, adds a version of her own.
    addUser(3, "carol");
    addAcl(file->ID, 3, ItemPermission::all);
    actAs(3);
    file->addVersion(source("a.txt", "carol's").c_str(), "");
    EXPECT_EQ(recipientsOf(*file, 4), "carol");
    actAs(1);
    // Alice created the item, yet version 4 has no entry for her key, and the failed attempt must
    // not leave an empty or partial target either.
    EXPECT_EQ(result([&] { file->writeVersionToFile(4, false, (work / "alice.txt").c_str()); }),
              "BadKeyError: Bad Key");
    EXPECT_FALSE(std::filesystem::exists(work / "alice.txt"));
}

// Each failure while adding a version ends the add: no row, no stored file.
TEST_P(CryptoFiles, FailedAddStoresNothing)
{
    const CryptoPointer file = newCryptoFile("a.txt", mapped->ID, source("a.txt", "one"));
    // From here on the private key needs a password. The last case gives the right one, so that
    // only the missing published key can make it fail.
    protectPrivateKey("secret");
    const struct {
        const char* name;
        std::optional<std::string> password;
        bool withoutPublishedKey;
        const char* expected;
    } cases[] = {
        {"cancel", std::nullopt, false, "SilentAbort: Canceled"},
        {"wrong password", std::string("wrong"), false, "BadKeyError: Bad Key"},
        {"no published key", std::string("secret"), true, "BadKeyError: Bad Key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new user for each round, so that an answer left unused can't serve the next one.
        ScriptedUser user;
        user.passwords.push_back(c.password);
        // The key is not put back, so this case has to stay the last.
        if (c.withoutPublishedKey)
            std::filesystem::remove(root + "/keys/alice.key_pub");
        const std::vector<std::string> before = filesInStorage();
        EXPECT_EQ(result([&] { file->addVersion(source("a.txt", "two").c_str(), ""); }), c.expected);
        // The list still holds version 1 alone, under its old storage name; the file list below
        // would also show a container stored without a row.
        EXPECT_EQ(versionsOf(file->fileId), "1:" + storageOf(file->fileId, 1));
        EXPECT_EQ(filesInStorage(), before);
    }
}

TEST_P(CryptoFiles, ReservationWorksOnThePlainDocument)
{
    const CryptoPointer file = newCryptoFile("a.txt", mapped->ID, source("a.txt", "plain one"));
    const std::string copy = local + "/a.txt";
    file->reserve(0);
    EXPECT_EQ(readBytes(copy), "plain one");

    // Unedited: no version.
    file->checkIn(false, "", "", true);
    EXPECT_EQ(currentOf(file->fileId), "1");

    file->reserve(0);
    ::chmod(copy.c_str(), 0644);
    // This write stands for the user's editor; the chmod before it gives the owner write access to
    // the working copy.
    writeBytes(copy, "plain two");
    file->checkIn(false, "", "", true);
    EXPECT_EQ(currentOf(file->fileId), "2");
    EXPECT_EQ(recipientsOf(*file, 2), "alice");
    EXPECT_EQ(decryptedVersion(*file, 2), "plain two");

    // Cancel restores the decrypted version.
    file->reserve(0);
    ::chmod(copy.c_str(), 0644);
    writeBytes(copy, "a lost edit");
    ScriptedUser user;
    // The answer is set before the call, since cancelling here throws away an edit.
    user.answerYes = true;
    file->cancelReservation();
    EXPECT_EQ(readBytes(copy), "plain two");

    // Reserved here, the current version without target is the working copy, untouched.
    file->reserve(0);
    ::chmod(copy.c_str(), 0644);
    writeBytes(copy, "being edited");
    // Decrypting the current version to this path would replace "being edited" with "plain two",
    // so the call must only return the path.
    EXPECT_EQ(bytes(file->writeVersionToFile(0, false, "")), copy);
    EXPECT_EQ(readBytes(copy), "being edited");
}

TEST_P(CryptoFiles, UsersOwnContainerBesideTheFileSurvives)
{
    const CryptoPointer file = newCryptoFile("a.pdf", mapped->ID, source("a.pdf", "one"));
    writeBytes(local + "/a.pdf", "two");
    // Versions are stored under the document's name plus ".crypted", so this is the very name a
    // container written beside the source would take.
    writeBytes(local + "/a.pdf.crypted", "the user's own");
    file->addVersion((local + "/a.pdf").c_str(), "");
    EXPECT_EQ(readBytes(local + "/a.pdf.crypted"), "the user's own");
    EXPECT_EQ(decryptedVersion(*file, 2), "two");
}

TEST_P(CryptoFiles, DecryptingLeavesOnlyThePlainDocumentWhereAsked)
{
    const CryptoPointer file = newCryptoFile("a.txt", mapped->ID, source("a.txt", "the document"));
    const std::string target = work / "target.txt";
    // An existing target shows whether a failed call had already emptied or replaced it.
    writeBytes(target, "old target");
    protectPrivateKey("secret");
    // Taken once the old target exists, so the same list fits after the cancel and after the
    // success: the target is replaced under its own name and no temporary file stays.
    const std::vector<std::string> filesBeforeDecrypting = filesBelow(work.root + "/");
    {
        // The block ends this user before the next one is made; with no password scripted, the
        // dialog counts as canceled.
        ScriptedUser user; // cancels the password dialog
        EXPECT_EQ(result([&] { file->writeVersionToFile(1, true, target.c_str()); }), "SilentAbort: Canceled");
    }
    EXPECT_EQ(readBytes(target), "old target");
    EXPECT_EQ(filesBelow(work.root + "/"), filesBeforeDecrypting);
    ScriptedUser user;
    user.passwords.push_back(std::string("secret"));
    file->writeVersionToFile(1, true, target.c_str());
    EXPECT_EQ(readBytes(target), "the document");
    // With true as the second argument the target ends up readable by its owner only and not
    // writable.
    EXPECT_EQ(modeOf(target), 0400u);
    EXPECT_EQ(filesBelow(work.root + "/"), filesBeforeDecrypting);
}

// A file without local folder: its plain copy goes to this process's folder.
TEST_P(CryptoFiles, PlainCopyWithoutLocalFolderIsPrivateToTheProcess)
{
    const ItemPointer unmapped = folder("Unmapped");
    const CryptoPointer file = newCryptoFile("b.txt", unmapped->ID, source("b.txt", "bee"));
    const std::string path = bytes(file->writeVersionToFile(1, false, ""));
    const std::string own = bytes(plainCopyFolder());
    EXPECT_EQ(path.rfind(own, 0), 0u) << path;
    // The folder's name carries the process id, so process 4711 would use "plain-4711/", and two
    // running processes never share one.
    EXPECT_EQ(own, bytes(getTempDirectory()) + "plain-" + std::to_string(::getpid()) + "/");
    EXPECT_EQ(readBytes(path), "bee");
    EXPECT_EQ(modeOf(path), 0600u);
    // The folder's mode matters as much as the file's: 0700 keeps other users from even listing
    // the names in it.
    EXPECT_EQ(modeOf(own), 0700u);
}

// ---- The marker: no plain byte outside the places asked for -------------------------

TEST_P(CryptoFiles, MarkerStaysOutOfStorageAndTemporaryFolders)
{
    // An unusual word, so that a hit in a search comes from this document; the digit after it
    // tells the versions apart.
    const std::string marker = "ZEBRAFISH-7731";
    const CryptoPointer file = newCryptoFile("m.txt", mapped->ID, source("m.txt", "a " + marker + " 1"));
    file->addVersion(source("m.txt", "a " + marker + " 2").c_str(), "");
    file->reserve(0);
    ::chmod((local + "/m.txt").c_str(), 0644);
    writeBytes(local + "/m.txt", "a " + marker + " 3");
    file->checkIn(false, "", "", true);
    addRecipientAsIs(*file, "bob");
    file->writeVersionToFile(2, false, "");
    // The current version is 4, made by adding bob, and it carries the content of version 3, hence
    // the "3" expected below.
    file->writeVersionToFile(0, false, (work / "asked.txt").c_str());
    EXPECT_EQ(readBytes(work / "asked.txt"), "a " + marker + " 3");

    expectMarkerOnlyWhereAsked(marker);
    // The rows of all four versions are looked at, and an empty list means that none has a text
    // type.
    EXPECT_EQ(listOf("select mime_type from i_file_vers where file_id = " + std::to_string(file->fileId) +
                     " and mime_type like 'text/%'"),
              "");
}

// An encrypted JPEG is no image to the EXIF reader: its stored container is not one.
TEST_P(CryptoFiles, AnEncryptedJpegGetsNoExifRow)
{
    // A recognizer by the JPEG start bytes, and a reader that finds a block in any JPEG.
    installImageMetadataReaders({[](const STRING& path) {
                                     // A file that can't be read gives no content and counts as no
                                     // image, like one with other start bytes.
                                     const std::optional<std::string> content = contentOf(bytes(path));
                                     return content && content->rfind("\xFF\xD8", 0) == 0 ? ImageFileType::jpeg : 0;
                                 },
                                 [](const STRING&, qor::ExifMetaData& record) {
                                     // The reader finds a block in whatever it is given, so only
                                     // the recognizer decides whether a row is made.
                                     record.Make = "Canon";
                                     return true;
                                 }});
    // The text is joined from two literals because a hex escape takes in every hex digit after it:
    // written as one, the "a" of "a picture" would become part of \xE0.
    const std::string picture = std::string("\xFF\xD8\xFF\xE0") + "a picture";
    const ItemPointer plain = make(ItemKind::file, "p.jpg", mapped->ID);
    auto& plainFile = dynamic_cast<THE_FILE&>(*plain);
    plainFile.sourcePath = source("p.jpg", picture).c_str();
    plainFile.save();
    const CryptoPointer file = newCryptoFile("c.jpg", mapped->ID, source("c.jpg", picture));
    // The plain file is the control: without its row, the 0 for the encrypted one could just mean
    // that no reader ran.
    EXPECT_EQ(firstValue(("select count(*) from i_exif_data where item_id = " + std::to_string(plain->ID)).c_str()), "1")
        << "the same picture stored plain has its row";
    EXPECT_EQ(firstValue(("select count(*) from i_exif_data where item_id = " + std::to_string(file->ID)).c_str()), "0");
}

INSTANTIATE_TEST_SUITE_P(Engines, CryptoFiles, ::testing::Values(Engine::sqlite), engineName);

// ---- The plain-copy folders of processes ---------------------------------------------

TEST(PlainCopyFolders, GoWithTheirProcess)
{
    const std::string base = bytes(getTempDirectory());
    const pid_t child = ::fork();
    if (child == 0) {
        const STRING folder = plainCopyFolder();
        writeBytes(bytes(folder) + "x", "plain");
        // std::exit runs the exit handlers and static destructors, which a killed process never
        // gets to. It also keeps the child from returning into the test runner and going on with
        // the tests.
        std::exit(0);
    }
    int status = 0;
    // Waiting also reaps the child, so its id no longer belongs to a process when the folder is
    // made again below under the same name.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(std::filesystem::exists(base + "plain-" + std::to_string(child)));

    // A folder a process left when it was killed goes at the next start.
    const std::string stale = base + "plain-" + std::to_string(child);
    std::filesystem::create_directory(stale);
    ::chmod(stale.c_str(), 0700);
    writeBytes(stale + "/left", "plain");
    // What follows "plain-" here is not a process id, so the cleanup must leave this folder alone.
    const std::string other = base + "plain-x1";
    std::filesystem::create_directory(other);
    removeStalePlainCopyFolders();
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(other));
}

} // namespace
