#pragma once
// AES-256 over whole files, as the password-protected private key file stores it: the
// key comes from the password byte by byte, every plain byte of block n is masked
// with cryptoBlockMask[n mod 32] before it is enciphered, and each 16-byte block is
// enciphered on its own (no chaining). The file is a CryptoHeader (block sizes 16 and
// 16, the plain length) followed by the blocks. Both the mask and the key derivation
// belong to the stored format: files written with them must stay readable.

#include <cstdint>
#include <string>

#include "qor/array.h"
#include "qor/string.h"

namespace qor {

// The mask of the block ciphers' blocks; part of the stored format.
extern const uint8_t cryptoBlockMask[32];

class CryptoAES {
public:
    static constexpr unsigned blockSize = 16; // plain and cipher block alike
    static constexpr unsigned keySize = 32;

    // Key byte k is the password's byte k modulo its length, the bytes as the text
    // holds them (no hashing, no conversion); an empty password gives 32 zero bytes.
    void setKeyFromPassword(const STRING& password);

    // Writes the block-encrypted file of the source's bytes to target, which may be
    // the source: it is read whole first. The target is a new file (mode 0600) put in
    // place by a rename. OpenReadError / ReadError naming the source; the failures of
    // replaceFile (qor/file.h) naming the target.
    void encryptFileToFile(const STRING& sourcePath, const STRING& targetPath) const;

    // The bytes of the block-encrypted file of plain. AllocError for more than 4 GiB
    // or when the cipher cannot be had.
    std::string encryptToFileBytes(const std::string& plain) const;

    // Appends the plain bytes of a block-encrypted file to out (cut to the recorded
    // length). StatReadError when the file is not there, OpenReadError / ReadError
    // when it cannot be read; BadHeaderError naming it for a wrong magic, version,
    // header size or block sizes, a file shorter than the header, or a block part
    // that is no whole number of blocks. A wrong key gives wrong bytes, no error.
    void decryptFileToArray(const STRING& path, ArrayOfData& out) const;

private:
    uint8_t key[keySize] = {};
};

} // namespace qor
