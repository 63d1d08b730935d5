#include "qor/crypto/crypto_shared.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "qor/exceptions.h"
#include "qor/binary_codec.h"

namespace qor {

namespace {
// Each entry holds two length fields at least.
constexpr uint64_t minimalEntrySize = 16;
} // namespace

template <>
void writeToBinaryStream<CryptoShared>(const CryptoShared& record, std::ostream& stream)
{
    CryptoHeader header;
    header.plainLength = record.plainLength;
    std::string bytes;
    header.appendTo(bytes);
    writeToStream(stream, bytes.data(), CryptoHeader::size);
    toBinaryStream(stream, record.content);
    writeLittleEndian(stream, record.keys.size(), 8);
    for (uint32_t i = 0; i < record.keys.size(); ++i) {
        toBinaryStream(stream, record.keys[i].key);
        toBinaryStream(stream, record.keys[i].value);
    }
}

template <>
void readFromBinaryStream<CryptoShared>(CryptoShared& record, std::istream& stream)
{
    // The content key of the file is not known here.
    record.locked = true;
    unsigned char bytes[CryptoHeader::size];
    readFromStream(stream, bytes, sizeof bytes);
    const CryptoHeader header = CryptoHeader::readFrom(bytes);
    if (header.magic != CryptoHeader::headerMagic || header.version != CryptoHeader::headerVersion ||
        header.headerSize != CryptoHeader::size || header.plainBlockSize != 0 || header.cipherBlockSize != 0)
        throw BadHeaderError();
    record.plainLength = header.plainLength;

    fromBinaryStream(stream, record.content);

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
}

CryptoShared::CryptoShared() { aes.createRandomKey(); }

void CryptoShared::reset()
{
    plainLength = 0;
    content.clear();
    keys.clear();
    aes.createRandomKey();
    locked = false;
}

void CryptoShared::encryptFile(const STRING& path)
{
    ArrayOfData plain;
    plain.readFromFile(path);
    aes.prepareEncrypt();
    ArrayOfData cipher;
    aes.encryptToArray(plain.getStorage(), plain.size(), cipher);
    content.adoptStorage(cipher);
    plainLength = plain.size();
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

void CryptoShared::decryptToFile(const STRING& path, unsigned mode) { decryptToArray().writeToFile(path, mode); }

ArrayOfData CryptoShared::decryptToArray() { return decipher(aes, content, plainLength); }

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
    ArrayOfData plain = decipher(aes, content, plainLength);
    CryptoAES fresh;
    fresh.createRandomKey();
    fresh.prepareEncrypt();
    ArrayOfData cipher;
    fresh.encryptToArray(plain.getStorage(), plain.size(), cipher);
    std::fill(plain.getStorage(), plain.getStorage() + plain.size(), '\0');
    content.adoptStorage(cipher);
    aes = fresh;
    keys.clear();
}

} // namespace qor
