#pragma once
// The user's RSA key pair as a block cipher (crypto.h): a key object that holds no
// key, a public key, or a private key with its public part, read from and written to
// PEM key files (PKCS#1: "RSA PUBLIC KEY" and "RSA PRIVATE KEY"). The key files of a
// pair share a base path: base + ".key_pub" and base + ".key_priv". The private file
// holds either the plain PEM text or that text under a password (password_file.h).
// The personal pair has the base path $XDG_DATA_HOME/.personalRSA.
//
// A block is RSA-OAEP with SHA-1 and MGF1-SHA-1, named explicitly: every stored
// container holds such blocks, whatever OpenSSL's default. The plain block is the key
// size less 64 bytes; blocks are enciphered with the public key, also by an object
// that holds the private one.

#include <cstddef>
#include <cstdint>

#include "qor/crypto/crypto.h"
#include "qor/string.h"

struct evp_pkey_st; // OpenSSL's key

namespace qor {

// The key of a PKCS#1 PEM text of the kind asked for (a private key must hold its
// private part), or null; also null for a key whose plain block would be under 32
// bytes (a modulus below 768 bits) or whose cipher block exceeds the routines' staging
// block. The caller frees the key (EVP_PKEY_free). text is NUL-terminated, or length
// bytes long.
evp_pkey_st* readRsaKeyFromPem(const char* text, bool publicKey);
evp_pkey_st* readRsaKeyFromPem(const char* text, std::size_t length, bool publicKey);

class CryptoRSA : public Crypto {
public:
    static constexpr int keyBits = 4096; // with the public exponent 65537
    // The padding's share of a cipher block.
    static constexpr unsigned blockReserve = 64;
    // Keys that give a smaller plain block are refused: a content key must fit one.
    static constexpr unsigned smallestPlainBlock = 32;

    // A key object over the personal pair. publicOnly: the public key file is read.
    // Otherwise loadOrCreateKeys. Any failure is swallowed and leaves the object
    // without key.
    explicit CryptoRSA(bool publicOnly);
    // The same over the pair at basePath: publicOnly reads basePath.key_pub (how a
    // recipient's published key is read), otherwise loadOrCreateKeys (basePath).
    CryptoRSA(const STRING& basePath, bool publicOnly);
    ~CryptoRSA() override;
    CryptoRSA(const CryptoRSA&) = delete;
    CryptoRSA& operator=(const CryptoRSA&) = delete;

    // 0 without key.
    unsigned getPlainBlockSize() const override;
    unsigned getCipherBlockSize() const override;
    // Nothing to prepare: each block sets up its own operation.
    void prepareEncrypt() override {}
    void prepareDecrypt() override {}
    // With the public key. BadKeyError without key or when OpenSSL refuses.
    void encryptBlock(const void* in, void* out, unsigned length, unsigned blockNumber) override;
    // With the private key: -1 for an object without one, a block that does not
    // decipher (made for another key, damaged) or one that yields more than a plain
    // block.
    int decryptBlock(const void* in, void* out, unsigned blockNumber) override;

    bool hasKey() const { return rsaKey != nullptr; }
    // Meaningful while a key is held.
    bool isPublicOnly() const { return publicOnly; }
    // The modification time of the key file the key was read from (seconds since
    // 1970); 0 for a key made in memory and without key.
    uint32_t getKeyFileTime() const { return keyFileTime; }

    // The personal base path: the application-data folder (qor/file.h) and
    // "/.personalRSA"; formed anew at each call.
    static STRING personalBasePath();

    // A new pair; the old key stays when none can be made. The key file time
    // becomes 0 either way.
    void generateKeys();

    // Writes the private key (when one is held) in plain PEM to base.key_priv, a new
    // file of mode 0600 renamed into place (never written through a link), and the
    // public key to base.key_pub (mode 0644) with the key file time as its times
    // unless that is 0; a public file that already has that time is left alone.
    // AllocError "Memory Allocation Failed" without key; the failures of replaceFile
    // (qor/file.h).
    void saveKeyFiles(const STRING& basePath);

    // saveKeyFiles with the private key file protected by the password: its text goes
    // in the newer password form (password_file.h) into a new file of mode 0600
    // renamed into place, so the plain text never reaches the disk and a failure
    // leaves the old file as it was. The same failures.
    void saveKeyFilesEncrypted(const STRING& basePath, const STRING& password);

    // The PEM text that saveKeyFiles writes to base.key_pub. AllocError without key.
    STRING publicKeyText() const;

    // Reads base.key_pub (publicKey) or the plain base.key_priv. StatReadError when
    // the file is not there, OpenReadError when it cannot be read or is empty,
    // BadKeyError when it holds no PEM key of that kind or of a size refused (see
    // readRsaKeyFromPem). The key file time is taken first; the old key stays on failure.
    void loadKeyFile(const STRING& basePath, bool publicKey);
    // Reads a password-protected base.key_priv of either form (password_file.h).
    // StatReadError, the failures of decryptWithPassword ("Bad Header" among them),
    // BadKeyError when the text holds no PEM private key (a wrong password). The key
    // file time is taken first; the old key stays on failure.
    void loadKeyFileEncrypted(const STRING& basePath, const STRING& password);
    // The private key when both files are there; otherwise a new pair, saved, whose
    // private file goes in place only where none is: a plain private key that is
    // there already (another start's, put in place first) is taken instead, and its
    // public file written; a password-protected one is kept and the object has no key.
    // When the save fails the object has no key and the failure is raised.
    void loadOrCreateKeys(const STRING& basePath);

    // The same on the personal base path; loadPersonalKeys(true) reads the public
    // file, loadPersonalKeys(false) is loadOrCreateKeys; the saves are saveKeyFiles and
    // saveKeyFilesEncrypted.
    void loadPersonalKeys(bool publicKey);
    void loadPersonalKeysEncrypted(const STRING& password);
    void savePersonalKeys();
    void savePersonalKeysEncrypted(const STRING& password);

private:
    void replaceKey(evp_pkey_st* key, bool isPublic);

    evp_pkey_st* rsaKey = nullptr;
    bool publicOnly = false;
    uint32_t keyFileTime = 0;
};

} // namespace qor
