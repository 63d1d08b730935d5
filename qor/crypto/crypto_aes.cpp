#include "qor/crypto/crypto_aes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "qor/crypto/crypto_shared.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

const uint8_t cryptoBlockMask[32] = {0x5A, 0xC3, 0x1E, 0x97, 0x6B, 0x24, 0xF0, 0x8D, 0x39, 0xB2, 0x4F,
                                     0xE6, 0x71, 0x0C, 0xA8, 0xD5, 0x2E, 0x93, 0x67, 0xBC, 0x05, 0xFA,
                                     0x48, 0xD1, 0x8A, 0x36, 0xC9, 0x12, 0x7F, 0xE4, 0x5B, 0xA0};

namespace {

constexpr mode_t privateFileMode = 0600;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// Enciphers or deciphers whole blocks in place, each on its own (ECB).
void runAes(const uint8_t* key, bool encrypting, unsigned char* blocks, std::size_t length)
{
    if (length == 0)
        return;
    const std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    int produced = 0;
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, key, nullptr, encrypting ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_CipherUpdate(context.get(), blocks, &produced, blocks, static_cast<int>(length)) != 1 ||
        static_cast<std::size_t>(produced) != length)
        throw AllocError();
}

void mask(unsigned char* blocks, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        blocks[i] ^= cryptoBlockMask[(i / CryptoAES::blockSize) % 32];
}

void putLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t getLittleEndian(const std::string& in, std::size_t at, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(in[at + static_cast<std::size_t>(i)]);
    return value;
}

} // namespace

void CryptoAES::setKeyFromPassword(const STRING& password)
{
    const int length = password.getLength();
    for (unsigned k = 0; k < keySize; ++k)
        key[k] = length == 0 ? 0 : static_cast<uint8_t>(password.getText()[k % static_cast<unsigned>(length)]);
}

void CryptoAES::encryptFileToFile(const STRING& sourcePath, const STRING& targetPath) const
{
    replaceFile(targetPath, encryptToFileBytes(readRegularFile(sourcePath)), privateFileMode, 0);
}

std::string CryptoAES::encryptToFileBytes(const std::string& plain) const
{
    if (plain.size() > UINT32_MAX - blockSize)
        throw AllocError();
    const std::size_t blocks = (plain.size() + blockSize - 1) / blockSize;
    std::string file;
    file.reserve(CryptoHeader::size + blocks * blockSize);
    putLittleEndian(file, CryptoHeader::headerMagic, 2);
    putLittleEndian(file, CryptoHeader::headerVersion, 2);
    putLittleEndian(file, CryptoHeader::size, 2);
    putLittleEndian(file, 0, 2);
    putLittleEndian(file, blockSize, 4);
    putLittleEndian(file, blockSize, 4);
    putLittleEndian(file, static_cast<uint32_t>(plain.size()), 4);
    file += plain;
    file.resize(CryptoHeader::size + blocks * blockSize, '\0'); // the last block's padding
    auto* data = reinterpret_cast<unsigned char*>(file.data()) + CryptoHeader::size;
    mask(data, blocks * blockSize);
    runAes(key, true, data, blocks * blockSize);
    return file;
}

void CryptoAES::decryptFileToArray(const STRING& path, ArrayOfData& out) const
{
    struct stat info;
    if (statFile(path, &info) != 0)
        throw StatReadError(path, errno);
    std::string file = readRegularFile(path);
    if (file.size() < CryptoHeader::size || getLittleEndian(file, 0, 2) != CryptoHeader::headerMagic ||
        getLittleEndian(file, 2, 2) != CryptoHeader::headerVersion || getLittleEndian(file, 4, 2) != CryptoHeader::size ||
        getLittleEndian(file, 8, 4) != blockSize || getLittleEndian(file, 12, 4) != blockSize ||
        (file.size() - CryptoHeader::size) % blockSize != 0)
        throw BadHeaderError(path);
    const uint32_t plainLength = getLittleEndian(file, 16, 4);
    const std::size_t length = file.size() - CryptoHeader::size;
    auto* data = reinterpret_cast<unsigned char*>(file.data()) + CryptoHeader::size;
    runAes(key, false, data, length);
    mask(data, length);
    out.addElements(reinterpret_cast<const char*>(data), static_cast<uint32_t>(std::min<std::size_t>(length, plainLength)));
}

} // namespace qor
