/*
 * Encrypts small byte strings with AES-256-GCM so that changes to them are noticed, and keeps the
 * key for this in a file of the user. Protecting and unprotecting share one cipher set-up and must
 * agree on the blob's layout, since each finds the parts by their fixed sizes. A failure to
 * protect throws, while a blob that cannot be opened gives an empty optional without saying why.
 * The key file is read or, when missing, created in a way that lets several processes settle on
 * one key.
 */
#include "qor/crypto/user_protection.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor::crypto {

namespace {

constexpr const char* keyFile = "protection.key";
constexpr mode_t keyFileMode = 0600;
// The owner's execute bit is needed on a folder to reach the files in it.
constexpr mode_t keyFolderMode = 0700;

// Lets the unique_ptr free the context on every way out, the failed ones included.
struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

const unsigned char* bytesOf(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* bytesOf(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// A context set up for the key and nonce, the format byte already taken in as
// additional data; null when the cipher refuses.
Context startCipher(const std::string& key, const unsigned char* nonce, bool encrypting)
{
    Context context(EVP_CIPHER_CTX_new());
    const unsigned char format = protectionFormat;
    int ignored = 0;
    // The order matters: the cipher is chosen without a key so that the nonce length can be set
    // before the nonce is read, and the additional data must go in before any text. The null
    // output marks the format byte as additional data.
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypting ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(protectionNonceSize), nullptr) != 1 ||
        EVP_CipherInit_ex(context.get(), nullptr, nullptr, bytesOf(key), nonce, encrypting ? 1 : 0) != 1 ||
        EVP_CipherUpdate(context.get(), nullptr, &ignored, &format, 1) != 1)
        return nullptr;
    return context;
}

} // namespace

std::string newProtectionKey()
{
    std::string key(protectionKeySize, '\0');
    if (RAND_bytes(bytesOf(key), static_cast<int>(key.size())) != 1)
        throw BadKeyError();
    return key;
}

std::string protectData(const std::string& plain, const std::string& key)
{
    if (key.size() != protectionKeySize)
        throw BadKeyError();
    // GCM's cipher text is as long as the plain text, so 5 plain bytes make a blob of 1 + 12 + 5 +
    // 16 = 34 bytes. The pointers taken below point into this string, which must not be resized
    // after this.
    std::string blob(1 + protectionNonceSize + plain.size() + protectionTagSize, '\0');
    blob[0] = static_cast<char>(protectionFormat);
    unsigned char* nonce = bytesOf(blob) + 1;
    // A nonce must not repeat under the same key, or GCM loses both its secrecy and its protection
    // against changes.
    if (RAND_bytes(nonce, static_cast<int>(protectionNonceSize)) != 1)
        throw BadKeyError();
    Context context = startCipher(key, nonce, true);
    unsigned char* cipher = nonce + protectionNonceSize;
    int written = 0;
    int last = 0;
    // The tag can be fetched only after the final step has completed it; it goes right behind the
    // cipher text.
    if (!context || EVP_EncryptUpdate(context.get(), cipher, &written, bytesOf(plain), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher + written, &last) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(protectionTagSize),
                            cipher + plain.size()) != 1)
        throw BadKeyError();
    return blob;
}

std::optional<std::string> unprotectData(const std::string& blob, const std::string& key)
{
    // The smallest blob has 29 bytes and holds an empty plain text. This test also keeps the
    // subtraction for cipherSize from wrapping round.
    if (key.size() != protectionKeySize || blob.size() < 1 + protectionNonceSize + protectionTagSize ||
        static_cast<uint8_t>(blob[0]) != protectionFormat)
        return std::nullopt;
    const unsigned char* nonce = bytesOf(blob) + 1;
    const std::size_t cipherSize = blob.size() - 1 - protectionNonceSize - protectionTagSize;
    const unsigned char* cipher = nonce + protectionNonceSize;
    // A copy, because the control call takes a pointer to non-const data.
    std::string tag(blob, blob.size() - protectionTagSize);
    std::string plain(cipherSize, '\0');
    Context context = startCipher(key, nonce, false);
    int written = 0;
    int last = 0;
    // The final step compares the tag, so the decrypted bytes must not be handed out before it
    // succeeds.
    if (!context || EVP_DecryptUpdate(context.get(), bytesOf(plain), &written, cipher, static_cast<int>(cipherSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(protectionTagSize), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(context.get(), bytesOf(plain) + written, &last) != 1)
        return std::nullopt;
    return plain;
}

STRING keyFileName(const STRING& folder) { return folder + "/" + keyFile; }

std::string readOrMakeKeyFile(const STRING& folder)
{
    const STRING name = keyFileName(folder);
    // The second round is for the process that lost the race to create the file: it reads the
    // winner's key instead of using its own.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const FileAtName file = readFileAtName(name, protectionKeySize);
        if (file.kind != FileAtName::missing) {
            struct stat info {};
            // The mask takes in the set-id and sticky bits, so the mode must be exactly 0600. A
            // file that fails a test is reported and not replaced, as a new key could not open
            // blobs made under the old one.
            if (file.kind != FileAtName::regularFile || file.content.size() != protectionKeySize ||
                statFile(name, &info) != 0 || (info.st_mode & 07777) != keyFileMode || info.st_uid != ::geteuid())
                throw LibraryException(BadKeyError::fixedText, name);
            return file.content;
        }
        makePath(folder); // its parents, as they are usually made
        makeDirectoryWithMode(folder, keyFolderMode);
        const std::string key = newProtectionKey();
        if (placeNewFile(name, key, keyFileMode, 0))
            return key;
        // Another process of the user made it first: its key is the one.
    }
    throw BadKeyError();
}

} // namespace qor::crypto
