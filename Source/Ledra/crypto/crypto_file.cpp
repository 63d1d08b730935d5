/*
 * Moves documents between plain files and encrypted containers for a versioned file item. On the
 * way in, sealLocalFile encrypts a local file into a new container and a VersionStore takes it to
 * storage. On the way out, the stored container is copied to a scratch folder, unlocked with the
 * logged-in user's private key and decrypted to its target. Unlocking and sealing need a logged-in
 * user whose name is one path component. Changes to a container's keys take a separate path:
 * readCurrentContainer hands it out locked and addContainerVersion stores it again.
 */
#include "Source/Ledra/crypto/crypto_file.h"

#include <cstring>
#include <vector>

#include "Source/Ledra/crypto/plain_copies.h"
#include "Source/Ledra/repository/files/local_change.h"
#include "Source/Ledra/repository/files/text_bytes.h"
#include "Source/Ledra/repository/files/version_store.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/key_publication.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "qor/binary_file.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/vcl/users.h"

using qor::CryptoShared;
using qor::STRING;

namespace {

constexpr ItemKindRow encryptedFileKind = {ItemKind::encryptedFile, "Encrypted File", FACTORY_FILE::kindFlags,
                                           belowFolderOrTemplateFolder};

const FACTORY_CRYPTO_FILE cryptoFileFactory;

bool endsWithContainerExtension(const STRING& path)
{
    const std::size_t length = std::strlen(containerExtension);
    const std::size_t size = static_cast<std::size_t>(path.getLength());
    // The size is tested first, so the comparison cannot start before the text. For
    // "a.txt.crypted", 13 bytes long, it starts at byte 5. Case counts, and ".crypted" alone
    // matches as well.
    return size >= length && std::memcmp(path.getText() + size - length, containerExtension, length) == 0;
}

STRING fileNameOf(const STRING& path)
{
    // A path without a slash is already a name; one that ends in a slash gives an empty name.
    const char* text = path.getText();
    const char* slash = std::strrchr(text, '/');
    return slash ? STRING(slash + 1) : path;
}

// The name of a container in passing; the scratch folder is the operation's own.
constexpr const char* passingContainer = "version.crypted";

// The stored container of the version, checked and unlocked with the user's key.
void openVersion(const THE_FILE_VERSION& version, CryptoShared& container)
{
    readStoredContainer(version, container);
    container.unlockContentKey(ownRecipientName(), ledraDataModule().getPrivateKey());
}

// The version's document written over path through a checked copy of its container.
void decryptVersion(const THE_FILE_VERSION& version, const STRING& path, unsigned mode)
{
    // The destructor removes the container's copy on return and also when a later step throws.
    ScratchFolder scratch;
    const STRING copy = scratch.path() + passingContainer;
    copyStoredFile(version, copy);
    decryptContainerFile(copy, path, mode);
}

} // namespace

void readContainer(const STRING& path, CryptoShared& container)
{
    qor::readFromBinaryFile(path.getText(), container, CryptoShared::fileMagic, CryptoShared::fileVersion);
}

void readStoredContainer(const THE_FILE_VERSION& version, CryptoShared& container)
{
    // The copy goes when this function returns, while callers still decrypt from the container.
    // Its content must therefore be read in full here, unlike with readFileLeavingContent.
    ScratchFolder scratch;
    const STRING path = scratch.path() + passingContainer;
    copyStoredFile(version, path);
    readContainer(path, container);
}

void writeContainer(const STRING& path, CryptoShared& container)
{
    container.seal();
    qor::writeToBinaryFile(path, container, CryptoShared::fileMagic, CryptoShared::fileVersion,
                           CryptoShared::safeSaveMode);
}

STRING ownRecipientName()
{
    const qor::vcl::UserOrGroup& user = qor::vcl::currentUser;
    // Id 0 counts as nobody logged in. The name later becomes a file name below keys/, so one that
    // could lead to another folder is refused.
    if (user.id == 0 || !isOnePathComponent(user.userName))
        throw qor::BadKeyError();
    return user.userName;
}

STRING publishedKeyBase(const STRING& userName)
{
    // Checked here too, because names also come from the recipient list of a container and not
    // only from ownRecipientName.
    if (!isOnePathComponent(userName))
        throw qor::BadKeyError();
    return storageRoot() + "keys/" + userName;
}

void decryptContainerFile(const STRING& containerPath, const STRING& target, unsigned mode)
{
    CryptoShared container;
    // The content is left in the file at this point, so containerPath must stay in place until
    // decryptToFile has returned.
    container.readFileLeavingContent(containerPath);
    container.unlockContentKey(ownRecipientName(), ledraDataModule().getPrivateKey());
    // Folders are made only after the container has been unlocked, so a wrong key or a cancelled
    // prompt leaves no new ones behind.
    qor::makePath(target);
    container.decryptToFile(target, mode);
}

void readAndUnlock(const STRING& path, CryptoShared& container)
{
    readContainer(path, container);
    // The file has been read by now, so a damaged container fails before the private key is asked
    // for.
    const STRING name = ownRecipientName();
    container.unlockContentKey(name, ledraDataModule().getPrivateKey());
}

STRING withoutContainerExtension(const STRING& path)
{
    if (!endsWithContainerExtension(path))
        return path;
    // One extension is cut, not a chain of them: "a.txt.crypted" gives "a.txt", and
    // "a.crypted.crypted" gives "a.crypted".
    return STRING(std::string(path.getText(), static_cast<std::size_t>(path.getLength()) - std::strlen(containerExtension)).c_str());
}

STRING sealLocalFile(const STRING& localPath, int64_t modified, const STRING& currentContainer, const STRING& directory)
{
    // Settled first, so a user without a usable name fails before anything is read or written.
    const STRING name = ownRecipientName();
    std::vector<STRING> recipients;
    if (!currentContainer.isEmpty()) {
        CryptoShared current;
        readContainer(currentContainer, current);
        // A version the user cannot open is no business of his: his is his alone.
        if (current.keys.findElement(name) >= 0) {
            // Being listed is not enough: the user must really open the container before its
            // recipients are taken over. A failure here ends the call; it does not fall back to
            // sealing for the user alone.
            current.unlockContentKey(name, ledraDataModule().getPrivateKey());
            for (uint32_t i = 0; i < current.keys.size(); ++i)
                recipients.push_back(current.keys[i].key);
        }
    }
    // A fresh content key for every container: never one nonce twice under one key.
    CryptoShared container;
    // A recipient whose published key is missing ends the call, so no container is made that
    // leaves one of them out. The user's own entry is added after the loop, which gives an empty
    // list its one recipient.
    for (const STRING& recipient : recipients) {
        qor::CryptoRSA publicKey(publishedKeyBase(recipient), true);
        container.addRecipient(recipient, publicKey);
    }
    qor::CryptoRSA publicKey(publishedKeyBase(name), true);
    container.addRecipient(name, publicKey);

    const STRING path = directory + fileNameOf(localPath) + containerExtension;
    container.sealFile(localPath, path);
    const int64_t times[2] = {modified, modified};
    // The times are set last, because writing the container would stamp it with the present.
    qor::setFileTimes(path, times);
    return path;
}

// ---- The item ----

THE_CRYPTO_FILE::~THE_CRYPTO_FILE() = default;

ItemIcon THE_CRYPTO_FILE::getBitmap() { return ItemIcon::cryptoFile; }

void THE_CRYPTO_FILE::readCurrentContainer(CryptoShared& container)
{
    // Version 0 stands for the current one; without any, existingVersion throws.
    readStoredContainer(existingVersion(*this, 0), container);
}

void THE_CRYPTO_FILE::addContainerVersion(CryptoShared& container, const STRING& description)
{
    if (!canAddVersion())
        throw ItemError(refusalText(Refusal::permissionDenied));
    // Fetched before the new version is stored, which takes over this record's file name and
    // times.
    const THE_FILE_VERSION current = existingVersion(*this, 0);
    ScratchFolder scratch;
    const STRING path = scratch.path() + fileNameOf(current.fileName);
    writeContainer(path, container);
    // The times go on after the write, which would replace them, and before the store takes the
    // file.
    takeTimesOf(storedFilePath(current.filePath), path);
    VersionStore store(path);
    addStoredVersion(store, description);
}

STRING THE_CRYPTO_FILE::writeVersionToFile(int32_t version, bool readOnly, const STRING& target)
{
    // Looked up first, so a missing version fails even where the working copy would be returned
    // untouched.
    const THE_FILE_VERSION record = existingVersion(*this, version);
    STRING path = target;
    if (path.isEmpty()) {
        // An older version starts with an empty directory and so ends in the plain-copy folder.
        // The current one goes to the item's local folder, unless that is empty or is the
        // temporary folder.
        STRING directory = version != 0 ? STRING() : getPath(nullptr);
        // Never the shared road of temporary files: a folder of this process.
        if (directory.isEmpty() || sameBytes(directory, getTempDirectory()))
            directory = plainCopyFolder();
        path = makeLocalPath(directory);
        if (path.isEmpty())
            throw ItemError(refusalText(Refusal::illegalName) + getDisplayName());
    }
    // This holds for a caller's target too: "a.txt.crypted" is written as "a.txt". Callers must
    // therefore use the returned path, not the one they passed.
    path = withoutContainerExtension(path);
    // The working copy of a reservation on this computer is the user's.
    if (version == 0 && sameBytes(reservedOn, getComputerName()) && (target.isEmpty() || isWorkingCopy(*this, path)))
        return path;
    decryptVersion(record, path, readOnly ? 0400 : 0600);
    return path;
}

std::shared_ptr<VersionStore> THE_CRYPTO_FILE::takeVersionFile(const STRING& localPath)
{
    struct stat local;
    if (qor::statFile(localPath, &local) != 0)
        throw StoreSourceMissingError(localPath);
    ScratchFolder scratch;
    STRING current;
    // With fileId 0, or a current version whose storageId is 0, current stays empty and the file
    // is sealed for the user alone.
    if (fileId != 0) {
        loadCurrentVersion();
        if (currentVersion->storageId != 0) {
            current = scratch.path() + "current" + containerExtension;
            copyStoredFile(*currentVersion, current);
        }
    }
    const STRING path = sealLocalFile(localPath, local.st_mtim.tv_sec, current, scratch.path());
    // The bytes are copied into the storage folder here; the scratch folder goes.
    return std::make_shared<VersionStore>(path);
}

int64_t THE_CRYPTO_FILE::localCopySize(const THE_FILE_VERSION& version)
{
    CryptoShared container;
    try {
        // The length alone: the content stays in the checked copy.
        ScratchFolder scratch;
        const STRING copy = scratch.path() + passingContainer;
        copyStoredFile(version, copy);
        container.readFileLeavingContent(copy);
    } catch (const qor::LibraryException&) {
        // A failed copy and an unreadable container both give -1. Nothing is unlocked in this
        // method, so a size can be told without the user's key.
        return -1;
    }
    return container.plainLength;
}

bool THE_CRYPTO_FILE::localCopyHoldsVersion(const THE_FILE_VERSION& version, const STRING& path)
{
    CryptoShared container;
    openVersion(version, container);
    // Both documents are held in memory in full, so a large file costs about twice its size here.
    const qor::ArrayOfData plain = container.decryptToArray();
    qor::ArrayOfData local;
    local.readFromFile(path);
    // Sizes are compared first, and the zero test keeps memcmp from being given the storage of
    // empty arrays, which may be null.
    return local.size() == plain.size() &&
           (plain.size() == 0 || std::memcmp(local.getStorage(), plain.getStorage(), plain.size()) == 0);
}

void THE_CRYPTO_FILE::writeLocalCopy(const THE_FILE_VERSION& version, const STRING& path)
{
    decryptVersion(version, path, 0600);
    // Done last, since the decryption has just given the file new times.
    takeTimesOf(storedFilePath(version.filePath), path);
}

// ---- The factory ----

FACTORY_CRYPTO_FILE::FACTORY_CRYPTO_FILE() : FACTORY_FILE(encryptedFileKind) {}

ItemPointer FACTORY_CRYPTO_FILE::createItem(int32_t id) const { return make<THE_CRYPTO_FILE>(id); }
