#include "Source/Ledra/search/index_writer.h"

#include <cstring>

#include "Source/Ledra/search/index_file.h"
#include "qor/binary_codec.h"
#include "qor/safe_save_mode.h"

namespace {

// How many keys ahead the writer asks for a key's positions.
constexpr uint32_t prefetchDistance = 8;

// The bytes of a number as the file holds it: the machine is little-endian (storage_key.h
// asserts it), so a field's bytes as they stand, stored at once.
template <class Number>
void putLittleEndian(char* bytes, Number value)
{
    std::memcpy(bytes, &value, sizeof value);
}

// The file's fields gathered into pieces of the stream's block size: a stream write per
// field would cost more than the bytes of most words and keys.
class PieceWriter {
public:
    explicit PieceWriter(std::ostream& stream) : stream(stream) {}

    // Counts of words, keys and positions are 8 bytes with the high half 0.
    void count(uint32_t n)
    {
        char field[8];
        putLittleEndian(field, uint64_t{n});
        append(field, sizeof field);
    }

    // A text in its binary form: its length as a count, then its bytes.
    void text(const qor::STRING& word)
    {
        const auto n = static_cast<uint32_t>(word.getLength());
        count(n);
        if (n > 0)
            append(word.getText(), n);
    }

    // Per key its 28 bytes, field by field, its position count and its positions.
    void keys(const LedraPositionMap& keys)
    {
        const auto* slots = keys.getStorage();
        for (uint32_t i = 0; i < keys.size(); ++i) {
            // The position blocks lie where each text's split left them, apart from the
            // keys: asked for a few keys ahead, they are in the cache when copied.
            if (i + prefetchDistance < keys.size())
                __builtin_prefetch(slots[i + prefetchDistance].value.getStorage());
            const StorageKey& key = keys[i].key;
            const qor::Positions& positions = keys[i].value;
            char record[7 * 4 + 8];
            const int32_t fields[7] = {key.ITEM_ID,   key.FILE_ID,     key.VERSION_ID, key.STORAGE_ID,
                                       key.VOLUME_ID, key.CUR_VERSION, key.VERSION};
            for (int f = 0; f < 7; ++f)
                putLittleEndian(record + 4 * f, static_cast<uint32_t>(fields[f]));
            putLittleEndian(record + 28, uint64_t{positions.size()});
            append(record, sizeof record);
            // A position is its start and its length, each 4 bytes little-endian, as it
            // is held.
            if (positions.size() > 0)
                append(positions.getStorage(), positions.size() * static_cast<uint32_t>(sizeof(qor::Position)));
        }
    }

    // Per word its text in binary form, its key count and its key entries.
    void entries(const LedraIndex& index)
    {
        const auto* slots = index.getStorage();
        for (uint32_t i = 0; i < index.size(); ++i) {
            if (i + 1 < index.size()) {
                __builtin_prefetch(slots[i + 1].key.getText());
                __builtin_prefetch(slots[i + 1].value.getStorage());
            }
            const auto& entry = index[i];
            text(entry.key);
            count(entry.value.size());
            keys(entry.value);
        }
    }

    void flush()
    {
        if (used > 0)
            qor::writeToStream(stream, piece, used);
        used = 0;
    }

private:
    void append(const void* bytes, uint32_t size)
    {
        if (used + uint64_t{size} > sizeof piece) {
            flush();
            if (size > sizeof piece) {
                qor::writeToStream(stream, bytes, size);
                return;
            }
        }
        std::memcpy(piece + used, bytes, size);
        used += size;
    }

    std::ostream& stream;
    char piece[qor::streamBlockSize];
    uint32_t used = 0;
};

} // namespace

template <>
void qor::writeToBinaryStream<LedraIndex>(const LedraIndex& index, std::ostream& stream)
{
    PieceWriter writer(stream);
    writer.count(index.size());
    writer.entries(index);
    writer.flush();
}

void writeIndexEntries(std::ostream& stream, const LedraIndex& index)
{
    PieceWriter writer(stream);
    writer.entries(index);
    writer.flush();
}

void writeIndexKeys(std::ostream& stream, const LedraPositionMap& keys)
{
    PieceWriter writer(stream);
    writer.keys(keys);
    writer.flush();
}

void writeIndex(const LedraIndex& index)
{
    qor::writeToBinaryFile(indexFilePath(), index, indexFileMagic, indexFileVersion, qor::safeSaveNewFile);
}
