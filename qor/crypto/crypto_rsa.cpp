#include "qor/crypto/crypto_rsa.h"

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <string>

#include "qor/crypto/crypto_aes.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

namespace {

constexpr const char* personalBaseName = "/.personalRSA";
constexpr const char* publicSuffix = ".key_pub";
constexpr const char* privateSuffix = ".key_priv";
constexpr mode_t publicFileMode = 0644;
constexpr mode_t privateFileMode = 0600;

struct EncoderFree {
    void operator()(OSSL_ENCODER_CTX* context) const { OSSL_ENCODER_CTX_free(context); }
};
struct DecoderFree {
    void operator()(OSSL_DECODER_CTX* context) const { OSSL_DECODER_CTX_free(context); }
};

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
    std::string text(reinterpret_cast<const char*>(data), length);
    OPENSSL_free(data);
    return text;
}

// The key of a PKCS#1 PEM text of the kind asked for, or null.
EVP_PKEY* readRsaKeyFromPem(const std::string& text, bool publicKey)
{
    EVP_PKEY* key = nullptr;
    const std::unique_ptr<OSSL_DECODER_CTX, DecoderFree> decoder(OSSL_DECODER_CTX_new_for_pkey(
        &key, "PEM", "type-specific", "RSA", selectionOf(publicKey), nullptr, nullptr));
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t length = text.size();
    if (!decoder || OSSL_DECODER_from_data(decoder.get(), &data, &length) != 1 || !key)
        return nullptr;
    if (!publicKey) {
        // A private read must find the private exponent, not just a public key.
        BIGNUM* exponent = nullptr;
        const bool isPrivate = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_D, &exponent) == 1;
        BN_clear_free(exponent);
        if (!isPrivate) {
            EVP_PKEY_free(key);
            return nullptr;
        }
    }
    return key;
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
        if (statFile(path, &info) == 0 && info.st_mtim.tv_sec == static_cast<time_t>(fileTime))
            return;
    }
    replaceFile(path, text, mode, fileTime);
}

// Whether the file is a block-encrypted file (any password reads its header).
bool isEncryptedKeyFile(const STRING& path)
{
    try {
        ArrayOfData plain;
        CryptoAES().decryptFileToArray(path, plain);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

CryptoRSA::CryptoRSA(bool publicOnly)
{
    try {
        loadPersonalKeys(publicOnly);
    } catch (...) {
        replaceKey(nullptr, false);
        keyFileTime = 0;
    }
}

CryptoRSA::~CryptoRSA() { EVP_PKEY_free(rsaKey); }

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
    if (!publicOnly)
        writeKeyFile(basePath + privateSuffix, pemOf(rsaKey, false), privateFileMode, 0);
    writeKeyFile(basePath + publicSuffix, pemOf(rsaKey, true), publicFileMode, keyFileTime);
}

void CryptoRSA::saveKeyFilesEncrypted(const STRING& basePath, const STRING& password)
{
    if (!rsaKey)
        throw AllocError();
    if (!publicOnly) {
        CryptoAES aes;
        aes.setKeyFromPassword(password);
        writeKeyFile(basePath + privateSuffix, aes.encryptToFileBytes(pemOf(rsaKey, false)), privateFileMode, 0);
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
    std::string text;
    try {
        text = readRegularFile(path);
    } catch (const ReadError&) {
        throw OpenReadError(path, errno);
    }
    if (text.empty())
        throw OpenReadError(path, 0);
    EVP_PKEY* key = readRsaKeyFromPem(text, publicKey);
    if (!key)
        throw BadKeyError();
    replaceKey(key, publicKey);
}

void CryptoRSA::loadKeyFileEncrypted(const STRING& basePath, const STRING& password)
{
    const STRING path = basePath + privateSuffix;
    keyFileTime = keyFileTimeOf(path);
    CryptoAES aes;
    aes.setKeyFromPassword(password);
    ArrayOfData plain;
    aes.decryptFileToArray(path, plain);
    const std::string text(plain.getStorage() ? plain.getStorage() : "", plain.size());
    EVP_PKEY* key = readRsaKeyFromPem(text, false);
    if (!key)
        throw BadKeyError();
    replaceKey(key, false);
}

void CryptoRSA::loadOrCreateKeys(const STRING& basePath)
{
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
        if (!placeNewFile(basePath + privateSuffix, pemOf(rsaKey, false), privateFileMode, 0)) {
            try {
                loadKeyFile(basePath, false);
            } catch (const std::exception&) {
                if (isEncryptedKeyFile(basePath + privateSuffix))
                    throw;
                keyFileTime = 0;
                writeKeyFile(basePath + privateSuffix, pemOf(rsaKey, false), privateFileMode, 0);
            }
        }
        writeKeyFile(basePath + publicSuffix, pemOf(rsaKey, true), publicFileMode, keyFileTime);
    } catch (...) {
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
