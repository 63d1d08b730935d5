#pragma once
// index.dat written from its format table, for fixtures made from data and for the
// benchmark: the fields one at a time (so that a fixture can break any of them), a file
// from a list of words with their keys and positions, and a whole LedraIndex onto a
// stream. The numbers are the table's own, not the reader's constants.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Source/Ledra/search/ledra_index.h"
#include "qor/word_index.h"

namespace qor_test {

// The fields of the file, little-endian, appended one by one.
class IndexFileBytes {
public:
    // Magic, version and size constant: 56 84 00 00, 02 00, 10 00 00 00.
    IndexFileBytes& header(uint32_t magic = 0x8456, uint16_t version = 2, uint32_t sizeConstant = 16)
    {
        return number(magic, 4).number(version, 2).number(sizeConstant, 4);
    }
    // A count of words, keys or positions, or the length of a word: 8 bytes.
    IndexFileBytes& count(uint64_t n) { return number(n, 8); }
    IndexFileBytes& text(const std::string& bytes)
    {
        data += bytes;
        return *this;
    }
    IndexFileBytes& word(const std::string& bytes) { return count(bytes.size()).text(bytes); }
    // The seven fields in their order, each a signed 32-bit number.
    IndexFileBytes& key(const StorageKey& k)
    {
        for (int32_t field : {k.ITEM_ID, k.FILE_ID, k.VERSION_ID, k.STORAGE_ID, k.VOLUME_ID, k.CUR_VERSION, k.VERSION})
            number(static_cast<uint32_t>(field), 4);
        return *this;
    }
    IndexFileBytes& position(uint32_t start, uint32_t length) { return number(start, 4).number(length, 4); }

    const std::string& bytes() const { return data; }

private:
    IndexFileBytes& number(uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            data += static_cast<char>(value >> (8 * i));
        return *this;
    }

    std::string data;
};

struct IndexedKey {
    StorageKey key;
    std::vector<qor::Position> positions;
};
struct IndexedWord {
    std::string word;
    std::vector<IndexedKey> keys;
};

// The word entries of the words in the order given (a fixture may break the order).
inline IndexFileBytes& appendEntries(IndexFileBytes& file, const std::vector<IndexedWord>& words)
{
    file.count(words.size());
    for (const IndexedWord& w : words) {
        file.word(w.word).count(w.keys.size());
        for (const IndexedKey& k : w.keys) {
            file.key(k.key).count(k.positions.size());
            for (const qor::Position& p : k.positions)
                file.position(p.start, p.length);
        }
    }
    return file;
}

// A whole file: the header, then the words.
inline std::string indexFileBytes(const std::vector<IndexedWord>& words)
{
    IndexFileBytes file;
    return appendEntries(file.header(), words).bytes();
}

// The index as the background program writes it, in the orders in which it is held; one
// word's bytes at a time are held in memory.
inline void writeIndexFile(std::ostream& out, const LedraIndex& index)
{
    out << IndexFileBytes().header().count(index.size()).bytes();
    for (uint32_t i = 0; i < index.size(); ++i) {
        const auto& entry = index[i];
        IndexFileBytes file;
        file.word(std::string(entry.key.getText(), static_cast<std::size_t>(entry.key.getLength())))
            .count(entry.value.size());
        for (uint32_t k = 0; k < entry.value.size(); ++k) {
            const qor::Positions& positions = entry.value[k].value;
            file.key(entry.value[k].key).count(positions.size());
            for (uint32_t p = 0; p < positions.size(); ++p)
                file.position(positions[p].start, positions[p].length);
        }
        out << file.bytes();
    }
}

} // namespace qor_test
