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

} // namespace qor
