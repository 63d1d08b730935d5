/*
 * Holds one RSA key as an OpenSSL EVP_PKEY and uses it in two ways: as a block cipher with OAEP
 * padding, and as the source and target of PEM key files. Loads go from file to text to
 * readRsaKeyFromPem, which checks kind and size, and a good key then enters the object through
 * replaceKey; saves go the other way through pemOf and writeKeyFile. rsaKey, publicOnly and
 * keyFileTime are the shared state: the first two change together in replaceKey, while a load sets
 * the time before it has a key. loadOrCreateKeys joins these paths and makes a pair where no
 * complete one exists.
 */
#include "qor/crypto/crypto_rsa.h"

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "qor/crypto/password_file.h"
#include "qor/crypto/detail/cleared_text.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

namespace {

using detail::ClearedText;

// Begins with a slash because personalBasePath appends it directly to the folder.
constexpr const char* personalBaseName = "/.personalRSA";
constexpr const char* publicSuffix = ".key_pub";
constexpr const char* privateSuffix = ".key_priv";
constexpr mode_t publicFileMode = 0644;
constexpr mode_t privateFileMode = 0600;

// These deleters let unique_ptr free the OpenSSL contexts on the early returns and throws below.
struct EncoderFree {
    void operator()(OSSL_ENCODER_CTX* context) const { OSSL_ENCODER_CTX_free(context); }
};
struct DecoderFree {
    void operator()(OSSL_DECODER_CTX* context) const { OSSL_DECODER_CTX_free(context); }
};
struct KeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, KeyContextFree>;

// EVP_PKEY_KEYPAIR takes in the public numbers too, so a key read from a private file can also
// encipher and write the public file. Encoder and decoder share this choice.
int selectionOf(bool publicKey) { return publicKey ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR; }

// The PKCS#1 PEM text of the key's public or private part.
std::string pemOf(EVP_PKEY* key, bool publicKey)
{
    const std::unique_ptr<OSSL_ENCODER_CTX, EncoderFree> encoder(
        OSSL_ENCODER_CTX_new_for_pkey(key, selectionOf(publicKey), "PEM", "type-specific", nullptr));
    unsigned char* data = nullptr;
    std::size_t length = 0;
    if (!encoder || OSSL_ENCODER_to_data(encoder.get(), &data, &length) != 1)
        throw AllocError();
    // The text is copied because the buffer belongs to OpenSSL, and that buffer is wiped since it
    // may hold the private key. The returned string is a second copy, which callers put into
    // ClearedText when it is private.
    std::string text(reinterpret_cast<const char*>(data), length);
    OPENSSL_clear_free(data, length);
    return text;
}

// The key sizes the block routines can serve.
bool isUsableSize(EVP_PKEY* key)
{
    const int size = EVP_PKEY_get_size(key);
    // The lower bound is 32 + 64 = 96 bytes, a modulus of 768 bits. The upper bound keeps a block
    // within the staging arrays of encryptBlock and decryptBlock.
    return size >= static_cast<int>(CryptoRSA::smallestPlainBlock + CryptoRSA::blockReserve) &&
           size <= static_cast<int>(Crypto::largestCipherBlock);
}

// A context for one OAEP operation with SHA-1 and MGF1-SHA-1, set up by init.
KeyContext oaepContext(EVP_PKEY* key, int (*init)(EVP_PKEY_CTX*))
{
    KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    // init comes first because the padding and digest settings apply to an operation already
    // chosen. Any step that fails gives null, which encryptBlock turns into BadKeyError and
    // decryptBlock into -1.
    if (!context || init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md_name(context.get(), "SHA1", nullptr) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md_name(context.get(), "SHA1", nullptr) != 1)
        return nullptr;
    return context;
}

// The modification time of a key file; StatReadError when it is not there.
uint32_t keyFileTimeOf(const STRING& path)
{
    struct stat info;
    if (statFile(path, &info) != 0)
        throw StatReadError(path, errno);
    return static_cast<uint32_t>(info.st_mtim.tv_sec);
}

// Writes a key file unless it has the file time already (never for time 0).
void writeKeyFile(const STRING& path, const std::string& text, mode_t mode, uint32_t fileTime)
{
    if (fileTime != 0) {
        struct stat info;
        // Compares whole seconds, not contents: a file with the same time counts as the one the
        // key was read from.
        if (statFile(path, &info) == 0 && info.st_mtim.tv_sec == static_cast<time_t>(fileTime))
            return;
    }
    replaceFile(path, text, mode, fileTime);
}

} // namespace

EVP_PKEY* readRsaKeyFromPem(const char* text, bool publicKey)
{
    return readRsaKeyFromPem(text, std::strlen(text), publicKey);
}

EVP_PKEY* readRsaKeyFromPem(const char* text, std::size_t length, bool publicKey)
{
    EVP_PKEY* key = nullptr;
    const std::unique_ptr<OSSL_DECODER_CTX, DecoderFree> decoder(OSSL_DECODER_CTX_new_for_pkey(
        &key, "PEM", "type-specific", "RSA", selectionOf(publicKey), nullptr, nullptr));
    // The decoder moves the pointer and lowers the length as it reads, so it works on this local
    // pointer and on the by-value parameter.
    const auto* data = reinterpret_cast<const unsigned char*>(text);
    if (!decoder || OSSL_DECODER_from_data(decoder.get(), &data, &length) != 1 || !key)
        return nullptr;
    bool usable = isUsableSize(key);
    if (usable && !publicKey) {
        // A private read must find the private exponent, not just a public key.
        BIGNUM* exponent = nullptr;
        // The call allocates the number, which is the secret exponent itself, so it is wiped when
        // freed. If the call fails, exponent stays null, which BN_clear_free accepts.
        usable = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_D, &exponent) == 1;
        BN_clear_free(exponent);
    }
    if (!usable) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

CryptoRSA::CryptoRSA(bool publicOnly)
{
    // Here publicOnly is the parameter, which hides the member; the member is set by replaceKey.
    try {
        loadPersonalKeys(publicOnly);
    } catch (...) {
        replaceKey(nullptr, false);
        keyFileTime = 0;
    }
}

CryptoRSA::CryptoRSA(const STRING& basePath, bool publicOnly)
{
    try {
        if (publicOnly)
            loadKeyFile(basePath, true);
        else
            loadOrCreateKeys(basePath);
    } catch (...) {
        // The time is reset as well because loadKeyFile stores it before reading the key, so a
        // later failure would leave a time with no key.
        replaceKey(nullptr, false);
        keyFileTime = 0;
    }
}

CryptoRSA::~CryptoRSA() { EVP_PKEY_free(rsaKey); }

unsigned CryptoRSA::getCipherBlockSize() const
{
    return rsaKey ? static_cast<unsigned>(EVP_PKEY_get_size(rsaKey)) : 0;
}

unsigned CryptoRSA::getPlainBlockSize() const
{
    // A 4096-bit key gives 512 - 64 = 448 bytes. The comparison keeps the unsigned difference from
    // wrapping when there is no key and size is 0.
    const unsigned size = getCipherBlockSize();
    return size > blockReserve ? size - blockReserve : 0;
}

void CryptoRSA::encryptBlock(const void* in, void* out, unsigned length, unsigned blockNumber)
{
    const unsigned plainSize = getPlainBlockSize();
    const KeyContext context = rsaKey ? oaepContext(rsaKey, EVP_PKEY_encrypt_init) : nullptr;
    // The length test also bounds the copy into staging. An empty block passes it and is
    // enciphered like the others.
    if (!context || length > plainSize || getCipherBlockSize() > largestCipherBlock)
        throw BadKeyError();
    unsigned char staging[largestCipherBlock];
    const auto* plain = static_cast<const unsigned char*>(in);
    // The mask repeats after 32 blocks, so block 33 uses entry 1. decryptBlock must be given the
    // same block number, or the XOR yields other bytes.
    const uint8_t mask = cryptoBlockMask[blockNumber % 32];
    for (unsigned i = 0; i < length; ++i)
        staging[i] = static_cast<unsigned char>(plain[i] ^ mask);
    // On entry this is the room in out, so the caller must provide a whole cipher block; on return
    // it is the length written.
    std::size_t produced = getCipherBlockSize();
    const bool done =
        EVP_PKEY_encrypt(context.get(), static_cast<unsigned char*>(out), &produced, staging, length) == 1 &&
        produced == getCipherBlockSize();
    // Wiped before the result is tested, so that the throw does not leave the masked plain bytes
    // on the stack.
    OPENSSL_cleanse(staging, length);
    if (!done)
        throw BadKeyError();
}

int CryptoRSA::decryptBlock(const void* in, void* out, unsigned blockNumber)
{
    if (!rsaKey || publicOnly || getCipherBlockSize() > largestCipherBlock)
        return -1;
    const KeyContext context = oaepContext(rsaKey, EVP_PKEY_decrypt_init);
    if (!context)
        return -1;
    unsigned char staging[largestCipherBlock];
    std::size_t produced = sizeof staging;
    int result = -1;
    // The result goes to staging first because OAEP with SHA-1 costs only 42 bytes: a 512-byte
    // block may carry 470, while the caller's out is sized for a plain block of 448. Longer
    // results are refused before out is touched.
    if (EVP_PKEY_decrypt(context.get(), staging, &produced, static_cast<const unsigned char*>(in),
                         getCipherBlockSize()) == 1 &&
        produced <= getPlainBlockSize()) {
        const uint8_t mask = cryptoBlockMask[blockNumber % 32];
        auto* plain = static_cast<unsigned char*>(out);
        for (std::size_t i = 0; i < produced; ++i)
            plain[i] = static_cast<unsigned char>(staging[i] ^ mask);
        result = static_cast<int>(produced);
    }
    // The whole array is wiped, since after a failure produced does not tell how much was written.
    OPENSSL_cleanse(staging, sizeof staging);
    return result;
}

// Takes ownership of key and frees the one held before, so key must not be the one already held.
// Loads call it only after the new key has been read, which is how the old one survives a failure.
void CryptoRSA::replaceKey(evp_pkey_st* key, bool isPublic)
{
    EVP_PKEY_free(rsaKey);
    rsaKey = key;
    publicOnly = isPublic;
}

STRING CryptoRSA::personalBasePath() { return getAppDataFolder() + personalBaseName; }

void CryptoRSA::generateKeys()
{
    keyFileTime = 0;
    if (EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned>(keyBits)))
        replaceKey(key, false);
}

void CryptoRSA::saveKeyFiles(const STRING& basePath)
{
    if (!rsaKey)
        throw AllocError();
    // The private file goes first, so if it fails the public file is untouched. Its time argument
    // is 0, so it is rewritten at each save, whereas the public file is skipped when its time
    // equals keyFileTime.
    if (!publicOnly)
        writeKeyFile(basePath + privateSuffix, ClearedText(pemOf(rsaKey, false)).text, privateFileMode, 0);
    writeKeyFile(basePath + publicSuffix, pemOf(rsaKey, true), publicFileMode, keyFileTime);
}

void CryptoRSA::saveKeyFilesEncrypted(const STRING& basePath, const STRING& password)
{
    if (!rsaKey)
        throw AllocError();
    if (!publicOnly) {
        // The plain text is a named object so that it lives through the encryption and is gone at
        // the end of this block.
        const ClearedText plain(pemOf(rsaKey, false));
        writeKeyFile(basePath + privateSuffix, encryptWithPassword(plain.text, password), privateFileMode, 0);
    }
    writeKeyFile(basePath + publicSuffix, pemOf(rsaKey, true), publicFileMode, keyFileTime);
}

STRING CryptoRSA::publicKeyText() const
{
    if (!rsaKey)
        throw AllocError();
    const std::string text = pemOf(rsaKey, true);
    STRING result;
    result.assignText(text.data(), static_cast<int>(text.size()));
    return result;
}

void CryptoRSA::loadKeyFile(const STRING& basePath, bool publicKey)
{
    const STRING path = basePath + (publicKey ? publicSuffix : privateSuffix);
    keyFileTime = keyFileTimeOf(path);
    ClearedText text;
    try {
        text.text = readRegularFile(path);
    } catch (const ReadError&) {
        throw OpenReadError(path, errno);
    }
    // An empty file is reported as unreadable, with 0 because no system call failed, rather than
    // as a bad key.
    if (text.text.empty())
        throw OpenReadError(path, 0);
    EVP_PKEY* key = readRsaKeyFromPem(text.text.data(), text.text.size(), publicKey);
    if (!key)
        throw BadKeyError();
    replaceKey(key, publicKey);
}

void CryptoRSA::loadKeyFileEncrypted(const STRING& basePath, const STRING& password)
{
    const STRING path = basePath + privateSuffix;
    keyFileTime = keyFileTimeOf(path);
    ArrayOfData plain;
    decryptWithPassword(path, password, plain);
    // An empty result may have no storage, and the reader is then given an empty text instead of
    // null.
    EVP_PKEY* key = readRsaKeyFromPem(plain.getStorage() ? plain.getStorage() : "", plain.size(), false);
    // Done before the key is tested, so that the throw below cannot skip it.
    plain.removeElements(0, plain.size()); // clears the text
    if (!key)
        throw BadKeyError();
    replaceKey(key, false);
}

void CryptoRSA::loadOrCreateKeys(const STRING& basePath)
{
    // One missing file is enough to go on. If only the public file is gone, the new pair fails to
    // be placed, the existing private key is loaded instead, and the public file is rebuilt from
    // it.
    if (exists(basePath + publicSuffix) == isFile && exists(basePath + privateSuffix) == isFile) {
        loadKeyFile(basePath, false);
        return;
    }
    generateKeys();
    try {
        makePath(basePath); // the data folder of a user's first start
        // The private file goes in place only where none is: of two first starts at
        // once, each with a pair of its own, the later one takes the pair whose private
        // file came first, so the two files never hold halves of two pairs. A private
        // file that holds no plain key is replaced, unless it is password-protected:
        // that one is the user's only copy of his key, so it stays and the object goes
        // without key until the password is given.
        if (!placeNewFile(basePath + privateSuffix, ClearedText(pemOf(rsaKey, false)).text, privateFileMode, 0)) {
            try {
                // On success this replaces the pair just generated and sets keyFileTime, so the
                // public file written below matches the private key on disk and bears its time.
                loadKeyFile(basePath, false);
            } catch (const std::exception&) {
                if (isPasswordFile(basePath + privateSuffix))
                    throw;
                // The failed load left the time of the unusable file, but the key held is still
                // the generated one. With 0 the public file is written below whatever time the old
                // one has.
                keyFileTime = 0;
                writeKeyFile(basePath + privateSuffix, ClearedText(pemOf(rsaKey, false)).text, privateFileMode, 0);
            }
        }
        writeKeyFile(basePath + publicSuffix, pemOf(rsaKey, true), publicFileMode, keyFileTime);
    } catch (...) {
        // Drops the key so that the object does not go on with a pair that was not fully saved.
        replaceKey(nullptr, false);
        throw;
    }
}

void CryptoRSA::loadPersonalKeys(bool publicKey)
{
    if (publicKey)
        loadKeyFile(personalBasePath(), true);
    else
        loadOrCreateKeys(personalBasePath());
}

void CryptoRSA::loadPersonalKeysEncrypted(const STRING& password) { loadKeyFileEncrypted(personalBasePath(), password); }

void CryptoRSA::savePersonalKeys() { saveKeyFiles(personalBasePath()); }

void CryptoRSA::savePersonalKeysEncrypted(const STRING& password) { saveKeyFilesEncrypted(personalBasePath(), password); }

} // namespace qor
