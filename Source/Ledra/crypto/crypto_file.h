#pragma once
// The encrypted file (kind 28): a versioned file whose every stored version is an
// encrypted-file container (qor/crypto/crypto_shared.h). Storing a version encrypts the
// local file for the recipients of the current version when the user is one of them,
// else for the user alone; writing a version out decrypts it. The storage folder, its
// checksums and the version rows see only containers; the plain document reaches only
// the path that a caller asked for, or this process's plain-copy folder
// (plain_copies.h).
//
// The user's entry is his user name; his published public key lies in keys/ of the
// storage root as <name>.key_pub.

#include <memory>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/file_kinds.h"
#include "qor/crypto/crypto_shared.h"
#include "qor/string.h"

// What the keys dialog asks of an encrypted kind: its containers as they are stored.
class CryptoContainers {
public:
    // The current version's container, locked. ItemError "No version available"
    // without one; the failures of reading (and of fetching) it.
    virtual void readCurrentContainer(qor::CryptoShared& container) = 0;
    // Stores the container as the new current version, sealed (written in the
    // authenticated form), with the current version's times. ItemError "Permission
    // denied" unless canAddVersion; the failures of sealing, writing and storing.
    virtual void addContainerVersion(qor::CryptoShared& container, const qor::STRING& description) = 0;

protected:
    ~CryptoContainers() = default;
};

class THE_CRYPTO_FILE : public THE_FILE, public CryptoContainers {
public:
    using THE_FILE::THE_FILE;
    ~THE_CRYPTO_FILE() override;

    // Read from the storage folder, its size and checksum checked first.
    void readCurrentContainer(qor::CryptoShared& container) override;
    // Under the current version's file name.
    void addContainerVersion(qor::CryptoShared& container, const qor::STRING& description) override;

    // ---- Overrides ----
    // "CRYPTO_FILE_BITMAP".
    ItemIcon getBitmap() override;
    // The version decrypted to the target: an empty target is the item's local file, or
    // a file in the plain-copy folder where THE_FILE would choose the temporary folder
    // (an older version, a file without local folder); ".crypted" at the end of the
    // name is cut. The current version of a file reserved on this computer leaves the
    // working copy as it is and returns its path. The plain file is written beside the
    // target and renamed over it (mode 0600, 0400 with readOnly), so a failure leaves
    // the old target. ItemError "No version available"; the container's read failures;
    // frond::SilentAbort "Canceled" and BadKeyError "Bad Key" from the user's key.
    qor::STRING writeVersionToFile(int32_t version, bool readOnly, const qor::STRING& target) override;
    // The container of the local file, made in a scratch folder, named as the local file
    // with ".crypted" and given its modification time (sealLocalFile, with the current
    // version's container checked as every read is). StoreSourceMissingError when
    // nothing is at the path; the failures of reading and unlocking the current
    // container end the store; BadKeyError without own published key or for a user name
    // that cannot be a file name.
    std::shared_ptr<VersionStore> takeVersionFile(const qor::STRING& localPath) override;
    // The plain length the container records; -1 when it cannot be read.
    int64_t localCopySize(const THE_FILE_VERSION& version) override;
    // The decrypted version compared with the file's bytes.
    bool localCopyHoldsVersion(const THE_FILE_VERSION& version, const qor::STRING& path) override;
    // The version decrypted over the path, with the stored file's times.
    void writeLocalCopy(const THE_FILE_VERSION& version, const qor::STRING& path) override;
};

// Made and placed as a file, with the file's dialog.
class FACTORY_CRYPTO_FILE : public FACTORY_FILE {
public:
    FACTORY_CRYPTO_FILE();
    // A THE_CRYPTO_FILE.
    ItemPointer createItem(int32_t id) const override;
};

// ---- The user's keys ----

// The logged-in user's name. BadKeyError without login, and for a name that cannot be
// one path component.
qor::STRING ownRecipientName();
// The base path of the user's published key (keys/ of the storage root and the name),
// for a name that is one path component; BadKeyError for any other.
qor::STRING publishedKeyBase(const qor::STRING& userName);
// Reads the container file, locked.
void readContainer(const qor::STRING& path, qor::CryptoShared& container);
// Reads a version's stored container, locked, through a checked copy in a scratch
// folder: BadChecksumError (nothing read) when its size or checksum is not its row's.
void readStoredContainer(const THE_FILE_VERSION& version, qor::CryptoShared& container);
// Seals the container and writes the container file.
void writeContainer(const qor::STRING& path, qor::CryptoShared& container);
// Reads the container file and unlocks it with the logged-in user's private key.
void readAndUnlock(const qor::STRING& path, qor::CryptoShared& container);
// Opens the container file with the logged-in user's private key and writes its
// document over target (its folders made), streamed where the form allows: nothing
// reaches target unless the whole content deciphered and its tag verified.
void decryptContainerFile(const qor::STRING& containerPath, const qor::STRING& target, unsigned mode);

// ---- The steps both encrypted kinds share ----

// Appended to a document's name for its container, cut for the plain file.
inline constexpr const char* containerExtension = ".crypted";
// The path without a final ".crypted".
qor::STRING withoutContainerExtension(const qor::STRING& path);
// The local file sealed into a container in the directory (with a trailing '/'), named
// as the local file with ".crypted" and given the modification time; its path. The
// container is always a new one, authenticated under a fresh content key. With the
// current version's container (its path; empty for none) it is made for that one's
// recipients, each through his published key, when the user is one of them and can
// unlock it; else for the user alone. The failures of reading and unlocking the
// current container end it; BadKeyError without own published key, without a
// recipient's published key, or for a user name that cannot be a file name.
qor::STRING sealLocalFile(const qor::STRING& localPath, int64_t modified, const qor::STRING& currentContainer,
                          const qor::STRING& directory);
