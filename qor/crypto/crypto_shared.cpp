#include "qor/crypto/crypto_shared.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "qor/exceptions.h"
#include "qor/binary_codec.h"
#include "qor/crypto/block_pipeline.h"
#include "qor/file.h"

namespace qor {

namespace {
// Each entry holds two length fields at least.
constexpr uint64_t minimalEntrySize = 16;

void writeKeyTable(std::ostream& stream, const PairMap<STRING, ArrayOfData>& keys)
{
    writeLittleEndian(stream, keys.size(), 8);
    for (uint32_t i = 0; i < keys.size(); ++i) {
        toBinaryStream(stream, keys[i].key);
        toBinaryStream(stream, keys[i].value);
    }
}

std::string headerBytes(uint16_t version, uint32_t plainLength)
{
    CryptoHeader header;
    header.version = version;
    header.plainLength = plainLength;
    std::string bytes;
    header.appendTo(bytes);
    return bytes;
}

// What the tag covers: the file's header as the file writer puts it in front of the
// record, the record's CryptoHeader and the key table.
std::string authenticatedBytes(const std::string& cryptoHeader, const PairMap<STRING, ArrayOfData>& keys)
{
    std::ostringstream out;
    writeLittleEndian(out, CryptoShared::fileMagic, 4);
    writeLittleEndian(out, CryptoShared::fileVersion, 2);
    writeLittleEndian(out, CryptoShared::binaryRecordSize, 4);
    out.write(cryptoHeader.data(), static_cast<std::streamsize>(cryptoHeader.size()));
    writeKeyTable(out, keys);
    return std::move(out).str();
}

// An array of size bytes whose contents the caller fills.
ArrayOfData sizedData(uint32_t size)
{
    ArrayOfData data;
    if (size > 0)
        withAllocError([&] {
            data.setCapacity(size, true);
            data.elementAt(size - 1);
        });
    return data;
}

void clearData(ArrayOfData& data)
{
    if (data.size() > 0)
        OPENSSL_cleanse(data.getStorage(), data.size());
    data.clear();
}

struct GcmContext {
    struct Free {
        void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, Free> context{EVP_CIPHER_CTX_new()};

    GcmContext(bool encrypting, const uint8_t* key, const uint8_t* nonce)
    {
        if (!context ||
            EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypting) != 1 ||
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, CryptoShared::nonceSize, nullptr) != 1 ||
            EVP_CipherInit_ex(context.get(), nullptr, nullptr, key, nonce, encrypting) != 1)
            throw AllocError();
    }

    void authenticate(const std::string& data)
    {
        int produced = 0;
        if (EVP_CipherUpdate(context.get(), nullptr, &produced, reinterpret_cast<const unsigned char*>(data.data()),
                             static_cast<int>(data.size())) != 1)
            throw AllocError();
    }

    // The cipher takes at most INT_MAX bytes a call.
    void run(const char* in, char* out, uint32_t length)
    {
        constexpr uint32_t largestRun = uint32_t{1} << 30;
        for (uint32_t done = 0; done < length;) {
            const uint32_t piece = std::min(length - done, largestRun);
            int produced = 0;
            if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(out + done), &produced,
                                 reinterpret_cast<const unsigned char*>(in + done), static_cast<int>(piece)) != 1 ||
                static_cast<uint32_t>(produced) != piece)
                throw AllocError();
            done += piece;
        }
    }
};

// The document enciphered in place under key with a fresh nonce, the data
// authenticated: one buffer for a document of any size.
void gcmEncrypt(const uint8_t* key, ArrayOfData& data, const std::string& authenticated, uint8_t* nonce, uint8_t* tag)
{
    if (RAND_bytes(nonce, static_cast<int>(CryptoShared::nonceSize)) != 1)
        throw AllocError();
    GcmContext gcm(true, key, nonce);
    gcm.authenticate(authenticated);
    gcm.run(data.getStorage(), data.getStorage(), data.size());
    int produced = 0;
    unsigned char rest[16];
    if (EVP_EncryptFinal_ex(gcm.context.get(), rest, &produced) != 1 || produced != 0 ||
        EVP_CIPHER_CTX_ctrl(gcm.context.get(), EVP_CTRL_GCM_GET_TAG, CryptoShared::tagSize, tag) != 1)
        throw AllocError();
}

// The plain document, only once the tag verified: BadHeaderError else, the plain
// bytes cleared.
ArrayOfData gcmDecrypt(const uint8_t* key, const ArrayOfData& cipher, const std::string& authenticated,
                       const uint8_t* nonce, const uint8_t* tag)
{
    GcmContext gcm(false, key, nonce);
    gcm.authenticate(authenticated);
    ArrayOfData plain = sizedData(cipher.size());
    gcm.run(cipher.getStorage(), plain.getStorage(), cipher.size());
    uint8_t expected[CryptoShared::tagSize];
    std::memcpy(expected, tag, sizeof expected);
    int produced = 0;
    unsigned char rest[16];
    if (EVP_CIPHER_CTX_ctrl(gcm.context.get(), EVP_CTRL_GCM_SET_TAG, CryptoShared::tagSize, expected) != 1 ||
        EVP_DecryptFinal_ex(gcm.context.get(), rest, &produced) != 1) {
        clearData(plain);
        throw BadHeaderError();
    }
    return plain;
}

} // namespace

template <>
void writeToBinaryStream<CryptoShared>(const CryptoShared& record, std::ostream& stream)
{
    if (!record.isSealed())
        throw std::logic_error("container written before it was sealed");
    const std::string header = headerBytes(record.version, record.plainLength);
    writeToStream(stream, header.data(), CryptoHeader::size);
    if (record.version == CryptoShared::authenticatedVersion) {
        writeToStream(stream, record.nonce, CryptoShared::nonceSize);
        toBinaryStream(stream, record.content);
        writeToStream(stream, record.tag, CryptoShared::tagSize);
    } else {
        toBinaryStream(stream, record.content);
    }
    writeKeyTable(stream, record.keys);
}

template <>
void readFromBinaryStream<CryptoShared>(CryptoShared& record, std::istream& stream)
{
    // The content key of the file is not known here.
    record.locked = true;
    unsigned char bytes[CryptoHeader::size];
    readFromStream(stream, bytes, sizeof bytes);
    const CryptoHeader header = CryptoHeader::readFrom(bytes);
    const bool authenticated = header.version == CryptoShared::authenticatedVersion;
    if (header.magic != CryptoHeader::headerMagic ||
        (header.version != CryptoShared::blockVersion && !authenticated) || header.headerSize != CryptoHeader::size ||
        header.plainBlockSize != 0 || header.cipherBlockSize != 0)
        throw BadHeaderError();
    record.clearPending();
    record.contentFile = STRING();
    record.version = header.version;
    record.plainLength = header.plainLength;

    if (authenticated) {
        readFromStream(stream, record.nonce, CryptoShared::nonceSize);
        // The content is exactly the document's length: an empty one stays empty.
        record.content.clear();
        if (record.leavingContent) {
            if (readLittleEndian(stream, 8) != record.plainLength)
                throw BadHeaderError();
            record.contentOffset = static_cast<int64_t>(stream.tellg());
            stream.seekg(record.plainLength, std::ios::cur);
        } else {
            fromBinaryStream(stream, record.content);
            if (record.content.size() != record.plainLength)
                throw BadHeaderError();
        }
        readFromStream(stream, record.tag, CryptoShared::tagSize);
    } else {
        fromBinaryStream(stream, record.content);
    }

    const BinaryLength count = checkBinaryLength(stream, readLittleEndian(stream, 8), minimalEntrySize);
    if (count.count > maxArrayCount)
        throw AllocError();
    record.keys.clear();
    using Entry = KeyValuePair<STRING, ArrayOfData>;
    std::vector<Entry> entries;
    // A count the stream could not confirm takes memory only for the entries that come.
    withAllocError([&] { entries.reserve(count.allocateAtOnce ? count.count : std::min(count.count, 4096u)); });
    for (uint32_t i = 0; i < count.count; ++i) {
        Entry& entry = withAllocError([&]() -> Entry& { return entries.emplace_back(); });
        fromBinaryStream(stream, entry.key);
        fromBinaryStream(stream, entry.value);
        // A NUL inside a name is damage: names compare as C texts, which would make the
        // order inconsistent.
        const STRING& name = entry.key;
        if (std::memchr(name.getText(), 0, static_cast<std::size_t>(name.getLength())) != nullptr)
            throw BadHeaderError();
    }
    // The writer keeps name order; a table out of order is put in order here, once, so
    // that lookups by bisection find every entry. A name given twice is damage.
    const auto& comparator = record.keys.getComparator();
    std::vector<uint32_t> order;
    withAllocError([&] { order.resize(entries.size()); });
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return comparator.compare(entries[a], entries[b]) < 0; });
    for (std::size_t i = 1; i < order.size(); ++i)
        if (comparator.compare(entries[order[i - 1]], entries[order[i]]) == 0)
            throw BadHeaderError();
    if (!order.empty())
        record.keys.setCapacity(static_cast<uint32_t>(order.size()), true);
    for (uint32_t i = 0; i < order.size(); ++i)
        relocateElement(record.keys.elementAt(i), entries[order[i]]);
    // The table as the writer would put it: one out of order was not written so.
    record.sealedData = authenticatedBytes(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes), record.keys);
}

CryptoShared::CryptoShared() { aes.createRandomKey(); }

CryptoShared::~CryptoShared() { clearPending(); }

void CryptoShared::takePending(ArrayOfData& plain)
{
    clearPending();
    pendingPlain.adoptStorage(plain);
    pending = true;
}

void CryptoShared::clearPending()
{
    clearData(pendingPlain);
    pending = false;
}

void CryptoShared::reset()
{
    clearPending();
    version = authenticatedVersion;
    plainLength = 0;
    content.clear();
    keys.clear();
    aes.createRandomKey();
    sealedData.clear();
    contentFile = STRING();
    locked = false;
}

std::string CryptoShared::authenticatedData() const
{
    return authenticatedBytes(headerBytes(version, plainLength), keys);
}

bool CryptoShared::isSealed() const
{
    return !pending && contentFile.isEmpty() && (version == blockVersion || authenticatedData() == sealedData);
}

void CryptoShared::seal()
{
    // A content left in its file, as it was sealed, is only read.
    if (!pending && !contentFile.isEmpty() && authenticatedData() == sealedData)
        takeContentFromFile();
    if (isSealed())
        return;
    if (!pending) {
        if (locked)
            throw BadKeyError();
        ArrayOfData plain = decryptToArray();
        takePending(plain);
    }
    version = authenticatedVersion;
    plainLength = pendingPlain.size();
    const std::string authenticated = authenticatedData();
    try {
        gcmEncrypt(aes.getKey(), pendingPlain, authenticated, nonce, tag);
    } catch (...) {
        // Half enciphered: neither the document nor a content.
        clearPending();
        throw;
    }
    // The buffer holds the cipher text now.
    content.adoptStorage(pendingPlain);
    pending = false;
    sealedData = authenticated;
}

void CryptoShared::encryptFile(const STRING& path)
{
    ArrayOfData plain;
    plain.readFromFile(path);
    takePending(plain);
    contentFile = STRING();
    version = authenticatedVersion;
    plainLength = pendingPlain.size();
    content.clear();
    locked = false;
}

namespace {
// The plain document of the content under the key that aes holds.
ArrayOfData decipher(CryptoAES& aes, const ArrayOfData& content, uint32_t plainLength)
{
    if (plainLength > content.size())
        throw BadHeaderError();
    ArrayOfData plain;
    if (content.size() == 0)
        return plain;
    std::vector<char> out;
    withAllocError([&] { out.resize(content.size()); });
    aes.prepareDecrypt();
    aes.decryptBuffer(content.getStorage(), out.data(), content.size());
    plain.addElements(out.data(), plainLength);
    std::fill(out.begin(), out.end(), '\0');
    return plain;
}
} // namespace

void CryptoShared::decryptToFile(const STRING& path, unsigned mode)
{
    if (!pending && !contentFile.isEmpty()) {
        decryptFileContent(path, mode);
        return;
    }
    ArrayOfData plain = decryptToArray();
    try {
        plain.writeToFile(path, mode);
    } catch (...) {
        clearData(plain);
        throw;
    }
    clearData(plain);
}

ArrayOfData CryptoShared::decryptToArray()
{
    if (pending)
        return ArrayOfData(pendingPlain);
    if (!contentFile.isEmpty())
        takeContentFromFile();
    if (version == blockVersion)
        return decipher(aes, content, plainLength);
    if (plainLength != content.size())
        throw BadHeaderError();
    return gcmDecrypt(aes.getKey(), content, sealedData, nonce, tag);
}

void CryptoShared::unlockContentKey(const STRING& userName, CryptoRSA& privateKey)
{
    if (!privateKey.hasKey())
        throw BadKeyError();
    const int index = keys.findElement(userName);
    if (index < 0)
        throw BadKeyError();
    const ArrayOfData& wrapped = keys[static_cast<uint32_t>(index)].value;
    if (wrapped.size() != privateKey.getCipherBlockSize())
        throw BadKeyError();
    std::vector<unsigned char> plain(privateKey.getPlainBlockSize());
    privateKey.prepareDecrypt();
    const int64_t length = privateKey.decryptBuffer(wrapped.getStorage(), plain.data(), wrapped.size());
    if (length != CryptoAES::keySize)
        throw BadKeyError();
    aes.setKey(plain.data());
    std::fill(plain.begin(), plain.end(), 0);
    locked = false;
}

void CryptoShared::addRecipient(const STRING& userName, CryptoRSA& publicKey)
{
    if (!publicKey.hasKey() || locked)
        throw BadKeyError();
    publicKey.prepareEncrypt();
    ArrayOfData wrapped;
    publicKey.encryptToArray(aes.getKey(), CryptoAES::keySize, wrapped);
    keys.getOrCreateElement(userName).value.adoptStorage(wrapped);
}

void CryptoShared::replaceContentKey()
{
    if (locked)
        throw BadKeyError();
    if (!pending) {
        ArrayOfData plain = decryptToArray();
        takePending(plain);
    }
    version = authenticatedVersion;
    plainLength = pendingPlain.size();
    content.clear();
    aes.createRandomKey();
    keys.clear();
}

// ---- Files streamed in pieces ----

namespace {

constexpr uint32_t streamPiece = uint32_t{1} << 20;

// Reads count bytes or fails with ReadError naming the file.
void readPiece(std::istream& in, char* out, uint32_t count, const STRING& path)
{
    in.read(out, count);
    if (static_cast<uint32_t>(in.gcount()) != count)
        throw ReadError(path, 0);
}

// length bytes of in through the cipher into out. Reading, the cipher and the file
// system's writing take about as long as one another, so that each runs on a thread of
// its own; out is written only by its thread until this returns.
void streamThrough(std::istream& in, const STRING& inPath, GcmContext& gcm, ReplacingFile& out, uint32_t length)
{
    runBlockPipeline(length, {[&](char* bytes, std::size_t count) { readPiece(in, bytes, static_cast<uint32_t>(count), inPath); },
                              [&](char* bytes, std::size_t count) { gcm.run(bytes, bytes, static_cast<uint32_t>(count)); },
                              [&](const char* bytes, std::size_t count) { out.write(bytes, count); }},
                     streamPiece);
}

} // namespace

void CryptoShared::sealFile(const STRING& plainPath, const STRING& containerPath)
{
    std::ifstream in = openStreamForReading(plainPath);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || !in)
        throw ReadError(plainPath, 0);
    if (static_cast<uint64_t>(size) > UINT32_MAX)
        throw AllocError();
    clearPending();
    content.clear();
    contentFile = STRING();
    version = authenticatedVersion;
    plainLength = static_cast<uint32_t>(size);
    locked = false;
    const std::string authenticated = authenticatedData();
    if (RAND_bytes(nonce, static_cast<int>(nonceSize)) != 1)
        throw AllocError();

    ReplacingFile out(containerPath, static_cast<mode_t>(0600 & ~fileCreationMask()));
    // Blocks taken write by write cost the writes as much again as taken at once.
    out.reserve(authenticated.size() + nonceSize + 8 + uint64_t{plainLength} + tagSize);
    // The file's header and the record's, as the authenticated data begin.
    std::string head = authenticated.substr(0, 30);
    head.append(reinterpret_cast<const char*>(nonce), nonceSize);
    head += std::string(8, '\0');
    for (int i = 0; i < 8; ++i)
        head[head.size() - 8 + static_cast<std::size_t>(i)] = static_cast<char>(uint64_t{plainLength} >> (8 * i));
    out.write(head.data(), head.size());

    GcmContext gcm(true, aes.getKey(), nonce);
    gcm.authenticate(authenticated);
    streamThrough(in, plainPath, gcm, out, plainLength);
    // A file that grew while it was read is not the document measured.
    if (in.peek() != std::char_traits<char>::eof())
        throw ReadError(plainPath, 0);
    int produced = 0;
    unsigned char rest[16];
    if (EVP_EncryptFinal_ex(gcm.context.get(), rest, &produced) != 1 || produced != 0 ||
        EVP_CIPHER_CTX_ctrl(gcm.context.get(), EVP_CTRL_GCM_GET_TAG, tagSize, tag) != 1)
        throw AllocError();
    out.write(reinterpret_cast<const char*>(tag), tagSize);
    // The key table as the authenticated data end.
    out.write(authenticated.data() + 30, authenticated.size() - 30);
    out.commit();
    // The content is in the file alone: this record is no container to write.
    sealedData.clear();
}

void CryptoShared::readFileLeavingContent(const STRING& containerPath)
{
    std::ifstream in = openStreamForReading(containerPath);
    readBinaryHeader(in, containerPath.getText(), fileMagic, fileVersion, binaryRecordSize);
    leavingContent = true;
    try {
        detail::namingFile(containerPath, [&] { readFromBinaryStream(*this, in); });
    } catch (...) {
        leavingContent = false;
        throw;
    }
    leavingContent = false;
    if (version == authenticatedVersion)
        contentFile = containerPath;
}

void CryptoShared::takeContentFromFile()
{
    std::ifstream in = openStreamForReading(contentFile);
    in.seekg(contentOffset, std::ios::beg);
    ArrayOfData bytes = sizedData(plainLength);
    if (plainLength > 0)
        readPiece(in, bytes.getStorage(), plainLength, contentFile);
    content.adoptStorage(bytes);
    contentFile = STRING();
}

void CryptoShared::decryptFileContent(const STRING& target, unsigned mode)
{
    std::ifstream in = openStreamForReading(contentFile);
    in.seekg(contentOffset, std::ios::beg);
    if (!in)
        throw ReadError(contentFile, 0);

    ReplacingFile out(target, static_cast<mode_t>(mode & ~fileCreationMask() & 07777));
    out.reserve(plainLength);
    GcmContext gcm(false, aes.getKey(), nonce);
    gcm.authenticate(sealedData);
    streamThrough(in, contentFile, gcm, out, plainLength);
    uint8_t expected[tagSize];
    std::memcpy(expected, tag, sizeof expected);
    int produced = 0;
    unsigned char rest[16];
    // Without a verified tag the new file goes with out, never named.
    if (EVP_CIPHER_CTX_ctrl(gcm.context.get(), EVP_CTRL_GCM_SET_TAG, tagSize, expected) != 1 ||
        EVP_DecryptFinal_ex(gcm.context.get(), rest, &produced) != 1)
        throw BadHeaderError();
    out.commit();
}

} // namespace qor
