/*
 * Puts encryption around the transfers of THE_REMOTE_FILE, so that containers travel and the plain
 * document is read or written on this computer. Storing seals the local file in a scratch folder
 * and passes the result to the base class; writing out downloads a container to such a folder and
 * decrypts it to the path given. getVersions tells whether there is a current version, with id 0
 * for none, and supplies the time put on files. The scratch folders go when their methods end,
 * also after a failure.
 */
#include "Source/Ledra/crypto/remote/remote_crypto_file.h"

#include "Source/Ledra/crypto/crypto_file.h"
#include "Source/Ledra/crypto/plain_copies.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/files/version_store.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "qor/exceptions.h"
#include "qor/file.h"

using qor::CryptoShared;
using qor::STRING;

namespace {

constexpr ItemKindRow remoteEncryptedFileKind = {ItemKind::remoteEncryptedFile, "Remote Encrypted File",
                                                 ItemKindFlags::target | ItemKindFlags::versioned,
                                                 belowClass<THE_REMOTE_FOLDER>};

const FACTORY_REMOTE_CRYPTO_FILE remoteCryptoFileFactory;

// The name of a container in passing; the scratch folder is the operation's own.
constexpr const char* passingContainer = "version.crypted";

} // namespace

THE_REMOTE_CRYPTO_FILE::THE_REMOTE_CRYPTO_FILE(const FACTORY_BASE* factory, int32_t id, uint32_t kindFlags)
    : THE_REMOTE_FILE(factory, id, kindFlags)
{
    // Set after the base constructor has run, so it replaces the type that one may have left in
    // the record.
    record.item_type = RemoteItemType::encryptedFile;
}

ItemIcon THE_REMOTE_CRYPTO_FILE::getBitmap() { return ItemIcon::cryptoFile; }

// The extension belongs to the container's name; plain copies in writeVersionToFile are named from
// getDisplayName instead.
STRING THE_REMOTE_CRYPTO_FILE::getFileName() { return THE_REMOTE_FILE::getFileName() + containerExtension; }

STRING THE_REMOTE_CRYPTO_FILE::writeVersionToFile(int32_t version, bool readOnly, const STRING& target)
{
    // An empty target stays empty here. It then becomes a path in the plain-copy folder for an
    // older version or when there is no working copy, provided the display name passes
    // isPlainRemoteName. Otherwise the base class receives the empty path.
    STRING path = withoutContainerExtension(target);
    // Never the shared road of temporary files: a folder of this process.
    if (path.isEmpty() && (version != 0 || workingCopy().isEmpty()) && isPlainRemoteName(getDisplayName()))
        path = pathInDirectory(plainCopyFolder(), getDisplayName());
    return THE_REMOTE_FILE::writeVersionToFile(version, readOnly, path);
}

void THE_REMOTE_CRYPTO_FILE::writeReadableVersion(int32_t version, bool readOnly, const STRING& path)
{
    ScratchFolder scratch;
    const STRING container = scratch.path() + passingContainer;
    download(version, false, container);
    // The download has finished by now, so one that fails ends the method before path is touched.
    decryptContainerFile(container, path, readOnly ? 0400 : 0600);
    // Only the current version gets the recorded time; an older one keeps the time at which it was
    // written here.
    if (version == 0) {
        const int64_t when = getVersions().modifiedDate;
        const int64_t times[2] = {when, when};
        qor::setFileTimes(path, times);
    }
}

void THE_REMOTE_CRYPTO_FILE::addVersion(const STRING& localPath, const STRING& description)
{
    struct stat local;
    // A missing local file fails before anything is downloaded. The time found here is later given
    // to the sealed container.
    if (qor::statFile(localPath, &local) != 0)
        throw qor::LibraryException(refusalText(Refusal::fileNotFound));
    ScratchFolder scratch;
    STRING current;
    // The current container is fetched for its recipient list. A first version has none, so
    // current stays empty and the file is sealed for the user alone.
    if (getVersions().id != 0) {
        current = scratch.path() + passingContainer;
        download(0, false, current);
    }
    // Both containers may share the scratch folder: a local file named "version" even gives the
    // same path, but sealLocalFile has finished reading the old one before it writes.
    const STRING sealed = sealLocalFile(localPath, local.st_mtim.tv_sec, current, scratch.path());
    // The base class is named because a plain addVersion would enter this method again and seal
    // the container a second time.
    THE_REMOTE_FILE::addVersion(sealed, description);
}

void THE_REMOTE_CRYPTO_FILE::readCurrentContainer(CryptoShared& container)
{
    if (getVersions().id == 0)
        throw ItemError(refusalText(Refusal::noVersion));
    ScratchFolder scratch;
    const STRING path = scratch.path() + passingContainer;
    download(0, false, path);
    readContainer(path, container);
}

void THE_REMOTE_CRYPTO_FILE::addContainerVersion(CryptoShared& container, const STRING& description)
{
    if (!canAddVersion())
        throw ItemError(refusalText(Refusal::permissionDenied));
    // Read before the upload, so the new container carries the time of the version it follows and
    // not that of the key change.
    const int64_t when = getVersions().modifiedDate;
    ScratchFolder scratch;
    const STRING path = scratch.path() + passingContainer;
    writeContainer(path, container);
    const int64_t times[2] = {when, when};
    qor::setFileTimes(path, times);
    // This also goes straight to the base class: the container is already sealed, and this class's
    // addVersion would encrypt it as if it were a document.
    THE_REMOTE_FILE::addVersion(path, description);
}

// ---- The factory ----

FACTORY_REMOTE_CRYPTO_FILE::FACTORY_REMOTE_CRYPTO_FILE() : FACTORY_REMOTE_FILE(remoteEncryptedFileKind) {}

ItemPointer FACTORY_REMOTE_CRYPTO_FILE::createItem(int32_t id) const { return make<THE_REMOTE_CRYPTO_FILE>(id); }
