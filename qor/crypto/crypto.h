#pragma once
// The block cipher that every encrypted document and private key file goes through,
// and what runs any such cipher over memory and files:
//   - cryptoBlockMask: every plain byte of block n is XORed with cryptoBlockMask[n mod
//     32] before it is enciphered and after it is deciphered; block numbers start at 0
//     for every call of a routine. The table belongs to the stored formats.
//   - CryptoHeader: the 20 bytes in front of block-encrypted data.
//   - Crypto: the six operations of a cipher and the routines built on them alone.
// The block file: a CryptoHeader with the cipher's two block sizes and the plain
// length L, then ceil(L / plain block size) cipher blocks, nothing else.

#include <cstdint>
#include <string>

#include "qor/array.h"
#include "qor/string.h"

namespace qor {

extern const uint8_t cryptoBlockMask[32];

// The 20 bytes in front of block-encrypted data, all little-endian.
struct CryptoHeader {
    static constexpr uint16_t headerMagic = 0xAF62;
    static constexpr uint16_t headerVersion = 1;
    static constexpr uint16_t size = 20;

    uint16_t magic = headerMagic;
    uint16_t version = headerVersion;
    uint16_t headerSize = size;
    uint16_t padding = 0; // written as 0, never looked at
    uint32_t plainBlockSize = 0;
    uint32_t cipherBlockSize = 0;
    uint32_t plainLength = 0;

    // Appends the 20 bytes.
    void appendTo(std::string& out) const;
    // The header of the first 20 bytes at in.
    static CryptoHeader readFrom(const unsigned char* in);
};

class Crypto {
public:
    // The cipher blocks that the routines stage: a cipher with larger ones is refused.
    static constexpr unsigned largestCipherBlock = 10240;

    virtual ~Crypto() = default;

    virtual unsigned getPlainBlockSize() const = 0;
    virtual unsigned getCipherBlockSize() const = 0;
    // Set up before a run of encryptBlock or decryptBlock calls.
    virtual void prepareEncrypt() = 0;
    virtual void prepareDecrypt() = 0;
    // Masks and enciphers length plain bytes (1 to the plain block size) into one
    // cipher block at out.
    virtual void encryptBlock(const void* in, void* out, unsigned length, unsigned blockNumber) = 0;
    // Deciphers the cipher block at in into out (room for a plain block) and unmasks
    // it: the number of plain bytes, or -1 when the block does not decipher.
    virtual int decryptBlock(const void* in, void* out, unsigned blockNumber) = 0;

    // The routines below throw BadKeyError "Bad Key" for a cipher without usable block
    // sizes (an RSA object without key). The buffer and array routines expect the
    // matching prepare call; the file routines make it.

    // Enciphers length bytes into out, which has room for the blocks; the number of
    // blocks written.
    unsigned encryptBuffer(const void* in, void* out, unsigned length);
    // out becomes the cipher blocks of length bytes (its storage released first).
    // AllocError when they would not fit an array.
    void encryptToArray(const void* in, unsigned length, ArrayOfData& out);
    // Deciphers the whole cipher blocks of length bytes at in into out, which has room
    // for a plain block per cipher block: the plain bytes in total, or -1 when a block
    // does not decipher (the run ends there).
    int64_t decryptBuffer(const void* in, void* out, unsigned length);
    // Appends the plain bytes of the whole cipher blocks of length bytes to out. A
    // block that does not decipher is a BadKeyError, and out stays as it was.
    void decryptToArray(const void* in, ArrayOfData& out, unsigned length);

    // The block file of plain. AllocError from 4 GiB on.
    std::string encryptToFileBytes(const std::string& plain);
    // Writes the block file of the source's bytes to target, which may be the source:
    // it is read whole first. The target is a new file (mode 0600) renamed into place,
    // so a failure leaves the old one. OpenReadError / ReadError naming the source; the
    // failures of replaceFile (qor/file.h) naming the target.
    void encryptFileToFile(const STRING& sourcePath, const STRING& targetPath);
    // Appends the plain bytes of a block file to out, cut to the recorded length.
    // StatReadError when the file is not there, OpenReadError / ReadError when it
    // cannot be read; BadHeaderError naming it for a wrong magic, version, header size
    // or block sizes, a file shorter than the header, or a block part that is no whole
    // number of cipher blocks. A wrong AES key gives wrong bytes, no error.
    void decryptFileToArray(const STRING& path, ArrayOfData& out);

protected:
    // Runs of whole plain blocks, numbered from firstBlock: by default block by block;
    // a cipher may do a run at once where the bytes come out the same.
    virtual void encryptBlocks(const unsigned char* in, unsigned char* out, unsigned count, unsigned firstBlock);
    // The plain bytes in total, or -1.
    virtual int64_t decryptBlocks(const unsigned char* in, unsigned char* out, unsigned count, unsigned firstBlock);

private:
    struct BlockSizes {
        unsigned plain;
        unsigned cipher;
    };
    BlockSizes blockSizes() const;
};

} // namespace qor
