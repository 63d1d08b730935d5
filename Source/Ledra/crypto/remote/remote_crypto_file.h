#pragma once
// The remote encrypted file (kind 29): a remote file whose every version on the server
// is an encrypted-file container. It seals and opens its versions as the encrypted
// file (crypto_file.h) does, with the remote file's upload and download in place of
// the storage folder; the containers in passing lie only in a scratch folder.

#include "Source/Ledra/crypto/crypto_file.h"
#include "Source/Ledra/remote/remote_items.h"

class THE_REMOTE_CRYPTO_FILE : public THE_REMOTE_FILE, public CryptoContainers {
public:
    // Known to the server under its item type for encrypted files.
    THE_REMOTE_CRYPTO_FILE(const FACTORY_BASE* factory, int32_t id, uint32_t kindFlags);

    // "CRYPTO_FILE_BITMAP".
    ItemIcon getBitmap() override;
    // The remote file's name with ".crypted".
    qor::STRING getFileName() override;
    // As the remote file's, the version decrypted: an explicit target loses a final
    // ".crypted"; without target an older version, or any version of a file whose
    // folder has no directory, goes to the plain-copy folder (plain_copies.h).
    qor::STRING writeVersionToFile(int32_t version, bool readOnly, const qor::STRING& target) override;
    // The local file sealed (sealLocalFile) with the current version downloaded as the
    // current container, then uploaded. Exception "File not found"; a failure of the
    // download, of reading or unlocking the current container, or of the user's key
    // uploads nothing.
    void addVersion(const qor::STRING& localPath, const qor::STRING& description) override;
    // Downloaded into a scratch folder.
    void readCurrentContainer(qor::CryptoShared& container) override;
    // Uploaded from a scratch folder with the current version's time.
    void addContainerVersion(qor::CryptoShared& container, const qor::STRING& description) override;

protected:
    // The container downloaded into a scratch folder and decrypted over the path
    // (written beside it and renamed; 0600, 0400 read-only); the current version takes
    // the remote version's time.
    void writeReadableVersion(int32_t version, bool readOnly, const qor::STRING& path) override;
};

// Kind 29: below a remote folder, as the remote file.
class FACTORY_REMOTE_CRYPTO_FILE : public FACTORY_REMOTE_FILE {
public:
    FACTORY_REMOTE_CRYPTO_FILE();
    ItemPointer createItem(int32_t id) const override;
};
