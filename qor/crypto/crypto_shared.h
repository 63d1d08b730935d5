#pragma once
// The record of the encrypted-file container: the plain length, the encrypted content
// and the key table (user name -> wrapped content key), stored with the library's
// binary file header (qor/binary_file.h) and a CryptoHeader (crypto.h) whose block
// sizes are 0.
//
// The document is enciphered with AES-256 under a content key that is never stored;
// each recipient's entry is that key wrapped with his public RSA key. A container read
// from a file is locked (its key is not the content key) until unlockContentKey.

#include <cstdint>
#include <istream>
#include <ostream>

#include "qor/array.h"
#include "qor/binary_file.h"
#include "qor/crypto/crypto.h"
#include "qor/crypto/crypto_aes.h"
#include "qor/crypto/crypto_rsa.h"
#include "qor/safe_save_mode.h"
#include "qor/sorted_array.h"
#include "qor/string.h"

namespace qor {

class CryptoShared {
public:
    // The container's header values.
    static constexpr uint32_t fileMagic = 0x4C644372;
    static constexpr uint16_t fileVersion = 0x4372;
    // The fixed value that stands in the header; not the size of this type.
    static constexpr uint32_t binaryRecordSize = 316;
    // Containers are written as a new file swapped in, so that a failed save never
    // destroys the encrypted document.
    static constexpr SafeSaveMode safeSaveMode = safeSaveNewFile;

    // Holds a fresh random content key.
    CryptoShared();

    uint32_t plainLength = 0;
    ArrayOfData content;
    // The content key; never written.
    CryptoAES aes;
    // One entry per user name, in ascending order of the names.
    PairMap<STRING, ArrayOfData> keys;

    // Content, length and key table emptied, a fresh content key: a new container.
    void reset();
    bool isLocked() const { return locked; }

    // The whole plain file enciphered into content under the key held; recipients stay.
    // The failures of ArrayOfData::readFromFile.
    void encryptFile(const STRING& path);
    // The plain document under path, written as a new file of mode (less the umask)
    // renamed over it, so that a failure leaves no partial plain file. BadHeaderError
    // when plainLength exceeds the content; the failures of ArrayOfData::writeToFile.
    void decryptToFile(const STRING& path, unsigned mode = 0600);
    // The plain document in memory. BadHeaderError as above.
    ArrayOfData decryptToArray();
    // The content key from the user's entry. BadKeyError without private key, without
    // entry, or when the entry does not open to 32 bytes; the key held stays then.
    void unlockContentKey(const STRING& userName, CryptoRSA& privateKey);
    // Adds or renews the user's entry with the key held. BadKeyError without key, and on
    // a locked container, whose key opens nothing; the table stays then.
    void addRecipient(const STRING& userName, CryptoRSA& publicKey);
    // The content deciphered in memory and enciphered again under a fresh key; the key
    // table is emptied, since its entries wrap the old key: the caller adds the
    // recipients anew. BadKeyError on a locked container.
    void replaceContentKey();

private:
    friend void readFromBinaryStream<CryptoShared>(CryptoShared& record, std::istream& stream);
    bool locked = false;
};

// The header, the content (u64 length and bytes), the entry count (u64) and each entry
// in key order: the name in the binary form of a STRING, the value as u64 length and
// bytes. WriteError without a file name when the stream fails.
template <>
void writeToBinaryStream<CryptoShared>(const CryptoShared& record, std::ostream& stream);

// ReadError when the stream fails, BadHeaderError when the header's values are wrong
// or a name comes twice, AllocError for a length or count from 2^32 on (or a count
// beyond what an array holds); none names the file. A content length of 0 leaves the content as it was. Entries come in any order
// and are kept sorted.
template <>
void readFromBinaryStream<CryptoShared>(CryptoShared& record, std::istream& stream);

} // namespace qor
