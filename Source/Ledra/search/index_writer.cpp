#include "Source/Ledra/search/index_writer.h"

#include <cstring>

#include "Source/Ledra/search/index_file.h"
#include "qor/binary_codec.h"
#include "qor/safe_save_mode.h"

namespace {

// Counts of words, keys and positions are 8 bytes with the high half 0.
void writeCount(std::ostream& stream, uint32_t count) { qor::writeLittleEndian(stream, count, 8); }

void putLittleEndian(char* bytes, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
}

} // namespace

template <>
void qor::writeToBinaryStream<LedraIndex>(const LedraIndex& index, std::ostream& stream)
{
    writeCount(stream, index.size());
    writeIndexEntries(stream, index);
}

void writeIndexEntries(std::ostream& stream, const LedraIndex& index)
{
    for (uint32_t i = 0; i < index.size(); ++i) {
        const auto& entry = index[i];
        qor::toBinaryStream(stream, entry.key);
        writeCount(stream, entry.value.size());
        writeIndexKeys(stream, entry.value);
    }
}

void writeIndexKeys(std::ostream& stream, const LedraPositionMap& keys)
{
    // Gathered into pieces of the stream's block size: a stream write per key record
    // would cost more than the positions of most keys.
    char piece[qor::streamBlockSize];
    uint32_t used = 0;
    const auto flush = [&] {
        if (used > 0)
            qor::writeToStream(stream, piece, used);
        used = 0;
    };
    const auto append = [&](const void* bytes, uint32_t size) {
        if (used + uint64_t{size} > sizeof piece) {
            flush();
            if (size > sizeof piece) {
                qor::writeToStream(stream, bytes, size);
                return;
            }
        }
        std::memcpy(piece + used, bytes, size);
        used += size;
    };
    for (uint32_t i = 0; i < keys.size(); ++i) {
        const StorageKey& key = keys[i].key;
        const qor::Positions& positions = keys[i].value;
        char record[7 * 4 + 8];
        const int32_t fields[7] = {key.ITEM_ID,   key.FILE_ID,     key.VERSION_ID, key.STORAGE_ID,
                                   key.VOLUME_ID, key.CUR_VERSION, key.VERSION};
        for (int f = 0; f < 7; ++f)
            putLittleEndian(record + 4 * f, static_cast<uint32_t>(fields[f]), 4);
        putLittleEndian(record + 28, positions.size(), 8);
        append(record, sizeof record);
        // A position is its start and its length, each 4 bytes little-endian, as it is
        // held.
        if (positions.size() > 0)
            append(positions.getStorage(), positions.size() * static_cast<uint32_t>(sizeof(qor::Position)));
    }
    flush();
}

void writeIndex(const LedraIndex& index)
{
    qor::writeToBinaryFile(indexFilePath(), index, indexFileMagic, indexFileVersion, qor::safeSaveNewFile);
}
