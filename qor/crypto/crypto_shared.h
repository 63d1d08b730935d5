#pragma once
// The record of the encrypted-file container: the plain length, the encrypted content
// and the key table (user name -> wrapped content key), stored with the library's
// binary file header (qor/binary_file.h) and a CryptoHeader (crypto.h) whose block
// sizes are 0.
//
// The document is enciphered under a content key that is never stored; each
// recipient's entry is that key wrapped with his public RSA key. A container read from
// a file is locked (its key is not the content key) until unlockContentKey.
//
// Two forms, told apart by the CryptoHeader's version; all numbers little-endian:
//
//   offset  size  field
//   0       4     file magic 0x4C644372
//   4       2     file format 0x4372
//   6       4     record size 316
//   10      2     CryptoHeader magic 0xAF62
//   12      2     CryptoHeader version: 1 or 2
//   14      2     header size 20
//   16      2     padding, written 0
//   18      4     plain block size 0
//   22      4     cipher block size 0
//   26      4     plain length L
//
// Version 1 (read only; the program writes it no longer):
//   30      8     n = 16 x ceil(L / 16)
//   38      n     the plain blocks, each masked with cryptoBlockMask and enciphered
//                 alone with AES-256
//   38 + n  8     k, the number of entries, then the k entries
//
// Version 2 (written by the program):
//   30      12    the nonce, fresh for every encryption
//   42      8     n = L
//   50      n     AES-256-GCM cipher text of the document
//   50 + n  16    the GCM tag
//   66 + n  8     k, the number of entries, then the k entries
//   The additional authenticated data are the 30 bytes of offset 0 to 29 followed by
//   the key table as it is written (k and the entries), so that a changed length,
//   version, entry or order of entries fails the tag as a changed cipher byte does.
//   Every container gets a fresh content key (replaceContentKey, a new container), and
//   every encryption under it a fresh nonce.
//
// An entry: the user name (u64 length and bytes) and the wrapped key (u64 length and
// bytes), in ascending order of the names.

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
    // The CryptoHeader's versions: the block form and the authenticated form.
    static constexpr uint16_t blockVersion = 1;
    static constexpr uint16_t authenticatedVersion = 2;
    static constexpr unsigned nonceSize = 12;
    static constexpr unsigned tagSize = 16;

    // Holds a fresh random content key.
    CryptoShared();
    CryptoShared(const CryptoShared&) = default;
    CryptoShared& operator=(const CryptoShared&) = default;
    // Clears a plain document it holds.
    ~CryptoShared();

    // The form the content is in; a new container is authenticated.
    uint16_t version = authenticatedVersion;
    uint32_t plainLength = 0;
    ArrayOfData content;
    // Of the authenticated form.
    uint8_t nonce[nonceSize] = {};
    uint8_t tag[tagSize] = {};
    // The content key; never written.
    CryptoAES aes;
    // One entry per user name, in ascending order of the names.
    PairMap<STRING, ArrayOfData> keys;

    // Content, length and key table emptied, a fresh content key: a new container.
    void reset();
    bool isLocked() const { return locked; }

    // The whole plain file taken as the content under the key held, in the
    // authenticated form; recipients stay. It is enciphered by seal (which the writer
    // of a container file calls), once the key table is final. The failures of
    // ArrayOfData::readFromFile.
    void encryptFile(const STRING& path);
    // The plain document under path, written as a new file of mode (less the umask)
    // renamed over it, so that a failure leaves no partial plain file: nothing is
    // written before the whole content deciphered and, in the authenticated form, its
    // tag verified. BadHeaderError when plainLength exceeds the content, and when the
    // tag does not verify (a damaged container, a wrong key); the failures of
    // ArrayOfData::writeToFile.
    void decryptToFile(const STRING& path, unsigned mode = 0600);
    // The plain document in memory. BadHeaderError as above.
    ArrayOfData decryptToArray();
    // Makes the content that the file writer writes match the record: a document
    // taken by encryptFile or replaceContentKey is enciphered with a fresh nonce, and
    // content made for another key table (an entry added or removed since) or in the
    // block form is deciphered (tag checked) and enciphered again with a fresh nonce,
    // in the authenticated form. Nothing to do on a container as read. BadKeyError
    // when that needs the content key of a locked container; BadHeaderError as
    // decryptToArray.
    void seal();
    // Whether the record is ready to write as it stands.
    bool isSealed() const;

    // ---- Files streamed in pieces of a MiB, never held whole ----
    // The plain file sealed into a new container file at containerPath (0600 less the
    // umask, written beside it and renamed over it when whole) for the recipients of
    // the key table, authenticated under the key held with a fresh nonce. The record
    // then holds the header's values and the key table but no content: it cannot be
    // written or decrypted itself. OpenReadError, ReadError (also for a file whose size
    // changed while it was read), AllocError for one of 4 GiB or more; the write
    // failures of qor::ReplacingFile, each naming its file; nothing is left at
    // containerPath after a failure.
    void sealFile(const STRING& plainPath, const STRING& containerPath);
    // The container file read, locked, as readFromBinaryFile reads it, except that an
    // authenticated content stays in the file: decryptToFile then deciphers it piece by
    // piece into a new file beside its target (a hidden name of its own), which takes
    // the target's name only once the tag verified and goes otherwise, so nothing
    // reaches the target before; decryptToArray and seal read it whole. The file must
    // stay as it is until then. The failures of the file reader, naming the file.
    void readFileLeavingContent(const STRING& containerPath);
    // The additional authenticated data of the record as it stands now.
    std::string authenticatedData() const;
    // The content key from the user's entry. BadKeyError without private key, without
    // entry, or when the entry does not open to 32 bytes; the key held stays then.
    void unlockContentKey(const STRING& userName, CryptoRSA& privateKey);
    // Adds or renews the user's entry with the key held. BadKeyError without key, and on
    // a locked container, whose key opens nothing; the table stays then.
    void addRecipient(const STRING& userName, CryptoRSA& publicKey);
    // The content deciphered in memory (tag checked) and taken under a fresh key in
    // the authenticated form, to be enciphered by seal; the key table is emptied,
    // since its entries wrap the old key: the caller adds the recipients anew.
    // BadKeyError on a locked container; BadHeaderError as decryptToArray.
    void replaceContentKey();

private:
    friend void readFromBinaryStream<CryptoShared>(CryptoShared& record, std::istream& stream);
    // The plain document that seal enciphers; emptied as it is.
    void takePending(ArrayOfData& plain);
    void clearPending();
    bool locked = false;
    bool pending = false;
    // The content of the authenticated form, still in its file (readFileLeavingContent).
    void takeContentFromFile();
    void decryptFileContent(const STRING& target, unsigned mode);
    bool leavingContent = false;
    STRING contentFile; // empty: the content is in memory
    int64_t contentOffset = -1;
    ArrayOfData pendingPlain;
    // The authenticated data the content was enciphered with.
    std::string sealedData;
};

// The record in the form of its version (above), from offset 10 on. WriteError without
// a file name when the stream fails; std::logic_error for a record that is not sealed.
template <>
void writeToBinaryStream<CryptoShared>(const CryptoShared& record, std::ostream& stream);

// ReadError when the stream fails, BadHeaderError when the header's values are wrong
// (a version other than 1 and 2; in the authenticated form a content length other
// than the plain length) or a name comes twice, AllocError for a length or count from 2^32 on (or a count
// beyond what an array holds); none names the file. A content length of 0 leaves the content as it was. Entries come in any order
// and are kept sorted.
template <>
void readFromBinaryStream<CryptoShared>(CryptoShared& record, std::istream& stream);

} // namespace qor
