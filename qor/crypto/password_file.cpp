/*
 * Encrypts and decrypts byte strings under a password, in a layout of header, optional salt and
 * iteration count, then AES blocks. Reading goes through readForm, which validates the header and
 * finds where the blocks start; the presence of a salt then selects how the key is made. Writing
 * lets CryptoAES produce a complete version-1 style file and rebuilds its front part around the
 * same blocks.
 */
#include "qor/crypto/password_file.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <exception>

#include "qor/crypto/crypto_aes.h"
#include "qor/crypto/detail/pbkdf2.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

namespace {

constexpr uint16_t olderVersion = CryptoHeader::headerVersion;

// What the header of a password file says, or nothing for another header.
struct PasswordForm {
    CryptoHeader header;
    // Points into the string given to readForm, so it is valid only while that string lives. Null
    // means version 1.
    const unsigned char* salt = nullptr; // version 2
    uint32_t iterations = 0;             // version 2
    std::size_t blocksAt = 0;
};

// The top byte is widened before the shift, since a value from 0x80 on would not fit a signed int.
uint32_t littleEndian32(const unsigned char* in) { return in[0] | in[1] << 8 | in[2] << 16 | uint32_t{in[3]} << 24; }

bool readForm(const std::string& file, PasswordForm& form)
{
    if (file.size() < CryptoHeader::size)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    form.header = CryptoHeader::readFrom(bytes);
    const CryptoHeader& header = form.header;
    if (header.magic != CryptoHeader::headerMagic || header.plainBlockSize != CryptoAES::blockSize ||
        header.cipherBlockSize != CryptoAES::blockSize)
        return false;
    if (header.version == olderVersion && header.headerSize == CryptoHeader::size) {
        form.blocksAt = CryptoHeader::size;
    } else if (header.version == passwordFileVersion && header.headerSize == passwordHeaderSize &&
               file.size() >= passwordHeaderSize) {
        form.salt = bytes + CryptoHeader::size;
        form.iterations = littleEndian32(form.salt + passwordSaltSize);
        // The upper bound also limits the work that a damaged count could demand of the key
        // derivation.
        if (form.iterations == 0 || form.iterations > largestPasswordIterations)
            return false;
        form.blocksAt = passwordHeaderSize;
    } else {
        return false;
    }
    // Both branches have checked that the file reaches blocksAt, so the subtraction cannot wrap.
    // The size limit keeps the later cast to unsigned lossless.
    return (file.size() - form.blocksAt) % CryptoAES::blockSize == 0 &&
           file.size() - form.blocksAt <= UINT32_MAX;
}

// The version-2 key of the password.
void deriveKey(const STRING& password, const unsigned char* salt, uint32_t iterations, CryptoAES& aes)
{
    uint8_t key[CryptoAES::keySize];
    detail::pbkdf2Sha256(password, salt, passwordSaltSize, static_cast<int>(iterations), key, sizeof key);
    aes.setKey(key);
    OPENSSL_cleanse(key, sizeof key);
}

} // namespace

std::string encryptWithPassword(const std::string& plain, const STRING& password)
{
    unsigned char salt[passwordSaltSize];
    if (RAND_bytes(salt, static_cast<int>(sizeof salt)) != 1)
        throw AllocError();
    CryptoAES aes;
    deriveKey(password, salt, passwordIterations, aes);
    const std::string blocks = aes.encryptToFileBytes(plain);
    // The header is taken over for its plain length and block sizes; only version and header size
    // change. The new front is 20 + 16 + 4 = 40 bytes, and the old 20 header bytes are skipped
    // when the blocks are appended.
    CryptoHeader header = CryptoHeader::readFrom(reinterpret_cast<const unsigned char*>(blocks.data()));
    header.version = passwordFileVersion;
    header.headerSize = passwordHeaderSize;
    std::string file;
    file.reserve(passwordHeaderSize + blocks.size() - CryptoHeader::size);
    header.appendTo(file);
    file.append(reinterpret_cast<const char*>(salt), sizeof salt);
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<char>((passwordIterations >> (8 * i)) & 0xFF));
    file.append(blocks, CryptoHeader::size);
    return file;
}

void decryptWithPassword(const STRING& path, const STRING& password, ArrayOfData& out)
{
    struct stat info;
    if (statFile(path, &info) != 0)
        throw StatReadError(path, errno);
    const std::string file = readRegularFile(path);
    PasswordForm form;
    if (!readForm(file, form))
        throw BadHeaderError(path);
    CryptoAES aes;
    if (form.salt)
        deriveKey(password, form.salt, form.iterations, aes);
    else
        aes.setKeyFromPassword(password);
    // out may already hold data, so the cut is counted from here. With a recorded length of 20 and
    // 32 deciphered bytes, the last 12 are removed.
    const uint32_t start = out.size();
    aes.decryptToArray(file.data() + form.blocksAt, out, static_cast<unsigned>(file.size() - form.blocksAt));
    if (out.size() - start > form.header.plainLength)
        out.removeElements(start + form.header.plainLength, out.size() - start - form.header.plainLength);
}

bool isPasswordFile(const STRING& path)
{
    try {
        PasswordForm form;
        return readForm(readRegularFile(path), form);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qor
