#pragma once
// The reader of index.dat as it was before it read the file in large pieces: one stream
// read per field, each position set a heap block of its own. Kept for the tests alone,
// which load the same files through both and expect the same outcome, index, file and
// indexStart.

#include <algorithm>
#include <cstring>
#include <istream>

#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/config_entries.h"
#include "Source/Ledra/search/index_file.h"
#include "qor/binary_codec.h"
#include "qor/binary_file.h"
#include "qor/exceptions.h"
#include "qor/identified_input_file.h"

namespace qor_test {

namespace field_by_field {

using qor::STRING;

// The fewest bytes that one entry of each kind takes in the file: a count beyond what the
// bytes left can hold shows a damaged file before anything is allocated for it.
constexpr uint64_t wordEntryBytes = 8 + 8;                  // its length and its key count
constexpr uint64_t keyEntryBytes = sizeof(StorageKey) + 8; // the key and its position count
constexpr uint64_t positionBytes = sizeof(qor::Position);
// Positions are read as raw records in pieces of this many.
constexpr uint32_t positionsPerPiece = qor::streamBlockSize / sizeof(qor::Position);

// The entries behind the header, each container sized once to the count read and filled
// in place. It tells the damage of a file from a failure of the system or the heap, which
// say nothing against the file.
class IndexFileReader {
public:
    explicit IndexFileReader(std::istream& stream) : stream(stream) {}

    // N, then the N word entries.
    void readIndexEntries(LedraIndex& index)
    {
        const uint32_t n = readCount(wordEntryBytes);
        index.setCapacity(n, true);
        for (uint32_t i = 0; i < n; ++i) {
            auto& entry = index.elementAt(i);
            readWord(entry.key);
            // Lookups find a word by binary search in this comparison. The background
            // program's writer must order its words by it too, or each file it writes is
            // refused here and built again from the start.
            if (i > 0 && index[i - 1].key.compare(entry.key) >= 0)
                damagedOrder();
            readIndexKeys(entry.value);
        }
        // The writer puts nothing behind the last word: bytes there are a file that is
        // not what it wrote, damaged like one cut short.
        if (stream.peek() != std::istream::traits_type::eof())
            markDamaged();
    }

    // K, then the K key entries of one word.
    void readIndexKeys(LedraPositionMap& keys)
    {
        const uint32_t n = readCount(keyEntryBytes);
        keys.setCapacity(n, true);
        for (uint32_t i = 0; i < n; ++i) {
            auto& entry = keys.elementAt(i);
            char bytes[sizeof(StorageKey)];
            qor::readFromStream(stream, bytes, sizeof bytes);
            std::memcpy(&entry.key, bytes, sizeof bytes);
            if (i > 0 && keys[i - 1].key.compare(entry.key) >= 0)
                damagedOrder();
            readIndexPositions(entry.value);
        }
    }

    // P, then the P positions of one key.
    void readIndexPositions(qor::Positions& positions)
    {
        const uint32_t n = readCount(positionBytes);
        positions.setCapacity(n, true);
        if (n == 0)
            return;
        positions.elementAt(n - 1);
        qor::Position* slots = positions.getStorage();
        for (uint32_t done = 0; done < n;) {
            const uint32_t piece = std::min(n - done, positionsPerPiece);
            qor::readFromStream(stream, slots + done, piece * static_cast<uint32_t>(sizeof(qor::Position)));
            done += piece;
        }
        for (uint32_t i = 1; i < n; ++i)
            if (slots[i - 1].compare(slots[i]) >= 0)
                damagedOrder();
    }

    // Whether the failure came from the file's bytes: a wrong header or order, a count
    // over 32 bits, or a read that ran into the end of the file or met a count that the
    // bytes left cannot hold. A read the system failed leaves the stream bad; the heap's
    // allocation failure is no count's.
    bool showsDamage(const qor::LibraryException& failure) const
    {
        if (damaged || dynamic_cast<const qor::BadHeaderError*>(&failure))
            return true;
        return dynamic_cast<const qor::ReadError*>(&failure) && !stream.bad();
    }

private:
    // A count of entries that take at least unitSize bytes each.
    uint32_t readCount(uint64_t unitSize)
    {
        const uint64_t count = readLittleEndianCount();
        return qor::checkBinaryLength(stream, count, unitSize).count;
    }

    void readWord(STRING& word)
    {
        const uint64_t length = readLittleEndianCount();
        qor::fromBinaryStream(stream, word, length);
    }

    // A count or length field; no array or text holds more than 32 bits' worth.
    uint64_t readLittleEndianCount()
    {
        const uint64_t count = qor::readLittleEndian(stream, 8);
        if (count >> 32 != 0) {
            damaged = true;
            throw qor::AllocError();
        }
        return count;
    }

    // Binary searches and unions over entries out of order answer wrongly.
    [[noreturn]] void damagedOrder() { markDamaged(); }

    [[noreturn]] void markDamaged()
    {
        damaged = true;
        throw qor::BadHeaderError();
    }

    std::istream& stream;
    bool damaged = false;
};

// A damaged file goes while the name still holds it (a newer file that the background
// program put in place meanwhile stays), and indexStart becomes 0: with the old
// indexStart the background program would go on with an empty index, and every file
// indexed before would drop out of the search. indexStart is written first, so that a
// database failure leaves the file to be found damaged again.
inline void dropDamagedFile(qor::IdentifiedInputFile& file, TConfigDataModule& config)
{
    if (!file.isStillNamed())
        return;
    config.setInteger(config_entry::indexStart, 0);
    file.removeIfStillNamed();
}

} // namespace field_by_field

// loadIndex as it read the file field by field.
inline void loadIndexFieldByField(LedraIndex& index, TConfigDataModule& config)
{
    using namespace field_by_field;
    const qor::STRING path = indexFilePath();
    qor::IdentifiedInputFile file;
    try {
        if (!file.open(path))
            return;
    } catch (const qor::LibraryException&) {
        index.clear();
        throw;
    }
    // The old index goes before the new one is read, so that the two never take memory
    // at once.
    index.clear();
    IndexFileReader reader(file);
    try {
        qor::readBinaryHeader(file, path.getText(), indexFileMagic, indexFileVersion, LedraIndex::binaryRecordSize);
        try {
            reader.readIndexEntries(index);
        } catch (qor::LibraryException& failure) {
            failure.addName(path);
            throw;
        }
    } catch (const qor::LibraryException& failure) {
        index.clear();
        if (reader.showsDamage(failure))
            dropDamagedFile(file, config);
        throw;
    }
}

} // namespace qor_test
