/*
 * Enciphers and deciphers blocks with AES-256 in ECB mode through OpenSSL, with the mask XORed in
 * before enciphering and after deciphering. ECB treats each block by itself, so a run of blocks in
 * one call gives the same bytes as block by block. One context is kept between calls; prepare sets
 * it up again only when the direction has changed or setKey has marked it stale. The block
 * routines call prepare themselves, so the two directions may be mixed freely.
 */
#include "qor/crypto/crypto_aes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "qor/exceptions.h"

namespace qor {

namespace {

// Every plain byte of block firstBlock + i is XORed with its mask byte.
void maskBlocks(const unsigned char* in, unsigned char* out, unsigned count, unsigned firstBlock)
{
    for (unsigned i = 0; i < count; ++i) {
        // The number wraps after 32: with firstBlock 30, the block at i = 3 takes entry 33 % 32 =
        // 1. Each byte is read before it is written, so in and out may be the same buffer.
        const uint8_t mask = cryptoBlockMask[(firstBlock + i) % 32];
        const std::size_t at = std::size_t{i} * CryptoAES::blockSize;
        for (unsigned k = 0; k < CryptoAES::blockSize; ++k)
            out[at + k] = static_cast<unsigned char>(in[at + k] ^ mask);
    }
}

// The cipher takes at most INT_MAX bytes a call: whole blocks of a gigabyte.
constexpr std::size_t largestRun = std::size_t{1} << 30;

} // namespace

void CryptoAES::ContextFree::operator()(evp_cipher_ctx_st* context) const { EVP_CIPHER_CTX_free(context); }

CryptoAES::CryptoAES() = default;

// Copies the key alone; the new object makes its own context at its first prepare, so two objects
// never share one.
CryptoAES::CryptoAES(const CryptoAES& other) : Crypto(other) { setKey(other.key); }

CryptoAES& CryptoAES::operator=(const CryptoAES& other)
{
    if (this != &other)
        setKey(other.key);
    return *this;
}

CryptoAES::~CryptoAES() { OPENSSL_cleanse(key, sizeof key); }

void CryptoAES::prepare(Direction wanted)
{
    if (prepared == wanted)
        return;
    if (!context)
        context.reset(EVP_CIPHER_CTX_new());
    // Cleared first, so that a setup that fails halfway is not taken for a finished one by the
    // next call.
    prepared = Direction::none;
    const int encrypting = wanted == Direction::encrypting ? 1 : 0;
    // Padding is off because OpenSSL would otherwise hold back the last block when deciphering,
    // while run expects each piece to come out in full.
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, key, nullptr, encrypting) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        throw AllocError();
    prepared = wanted;
}

void CryptoAES::prepareEncrypt() { prepare(Direction::encrypting); }

void CryptoAES::prepareDecrypt() { prepare(Direction::decrypting); }

void CryptoAES::run(const unsigned char* in, unsigned char* out, std::size_t length)
{
    for (std::size_t done = 0; done < length;) {
        // The cuts fall between cipher blocks, and each piece fits the int that OpenSSL takes: 2.5
        // GiB goes as 1, 1 and 0.5 GiB.
        const std::size_t piece = std::min(length - done, largestRun);
        int produced = 0;
        if (EVP_CipherUpdate(context.get(), out + done, &produced, in + done, static_cast<int>(piece)) != 1 ||
            static_cast<std::size_t>(produced) != piece)
            throw AllocError();
        done += piece;
    }
}

void CryptoAES::encryptBlock(const void* in, void* out, unsigned length, unsigned blockNumber)
{
    prepare(Direction::encrypting);
    unsigned char block[blockSize] = {};
    // A short last block is filled up with the zeros set above: 5 bytes leave 11 of them.
    std::memcpy(block, in, std::min(length, blockSize));
    maskBlocks(block, block, 1, blockNumber);
    // Padding bytes are masked too; no reader looks at them.
    run(block, static_cast<unsigned char*>(out), blockSize);
    OPENSSL_cleanse(block, sizeof block);
}

// Gives a full block each time, filler included, since nothing in the cipher block tells how many
// bytes were real; decryptFileToArray cuts by the recorded length.
int CryptoAES::decryptBlock(const void* in, void* out, unsigned blockNumber)
{
    prepare(Direction::decrypting);
    auto* plain = static_cast<unsigned char*>(out);
    run(static_cast<const unsigned char*>(in), plain, blockSize);
    maskBlocks(plain, plain, 1, blockNumber);
    return static_cast<int>(blockSize);
}

void CryptoAES::encryptBlocks(const unsigned char* in, unsigned char* out, unsigned count, unsigned firstBlock)
{
    prepare(Direction::encrypting);
    // Masks into out and then enciphers there in place, which leaves in unchanged and needs no
    // second buffer.
    maskBlocks(in, out, count, firstBlock);
    run(out, out, std::size_t{count} * blockSize);
}

int64_t CryptoAES::decryptBlocks(const unsigned char* in, unsigned char* out, unsigned count, unsigned firstBlock)
{
    prepare(Direction::decrypting);
    run(in, out, std::size_t{count} * blockSize);
    maskBlocks(out, out, count, firstBlock);
    return int64_t{count} * blockSize;
}

void CryptoAES::setKeyFromPassword(const STRING& password)
{
    uint8_t bytes[keySize];
    const int length = password.getLength();
    // Repeats the password until the key is full: "abc" gives a, b, c, a and so on, and k = 31
    // takes 31 % 3 = 1, the b. Bytes past keySize do not count. The length is tested first because
    // the remainder by 0 is undefined.
    for (unsigned k = 0; k < keySize; ++k)
        bytes[k] = length == 0 ? 0 : static_cast<uint8_t>(password.getText()[k % static_cast<unsigned>(length)]);
    setKey(bytes);
    OPENSSL_cleanse(bytes, sizeof bytes);
}

void CryptoAES::createRandomKey()
{
    uint8_t bytes[keySize];
    // Thrown before setKey, so the old key stays in place when no random bytes are to be had.
    if (RAND_bytes(bytes, static_cast<int>(keySize)) != 1)
        throw AllocError();
    setKey(bytes);
    OPENSSL_cleanse(bytes, sizeof bytes);
}

void CryptoAES::setKey(const uint8_t* bytes)
{
    std::memmove(key, bytes, keySize);
    // Without this the context would go on with the old key, as prepare returns early when the
    // direction is unchanged.
    prepared = Direction::none;
}

} // namespace qor
