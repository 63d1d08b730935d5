#include "Source/Ledra/search/index_writer.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "Source/Ledra/search/index_file.h"
#include "qor/binary_codec.h"
#include "qor/exceptions.h"
#include "qor/reads_ahead.h"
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
// field would cost more than the bytes of most words and keys. Into a stream, or
// appended to a text of bytes.
class PieceWriter {
public:
    explicit PieceWriter(std::ostream& stream) : stream(&stream) {}
    explicit PieceWriter(std::string& bytes) : bytes(&bytes) {}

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

    // Per word its text in binary form, its key count and its key entries, for the
    // words first to end.
    void entries(const LedraIndex& index, uint32_t first, uint32_t end)
    {
        const auto* slots = index.getStorage();
        for (uint32_t i = first; i < end; ++i) {
            if (i + 1 < end) {
                __builtin_prefetch(slots[i + 1].key.getText());
                __builtin_prefetch(slots[i + 1].value.getStorage());
            }
            const auto& entry = index[i];
            text(entry.key);
            count(entry.value.size());
            keys(entry.value);
        }
    }

    void entries(const LedraIndex& index) { entries(index, 0, index.size()); }

    void flush()
    {
        if (used > 0)
            put(piece, used);
        used = 0;
    }

private:
    void append(const void* data, uint32_t size)
    {
        if (used + uint64_t{size} > sizeof piece) {
            flush();
            if (size > sizeof piece) {
                put(data, size);
                return;
            }
        }
        std::memcpy(piece + used, data, size);
        used += size;
    }

    void put(const void* data, uint32_t size)
    {
        if (stream)
            qor::writeToStream(*stream, data, size);
        else
            bytes->append(static_cast<const char*>(data), size);
    }

    std::ostream* stream = nullptr;
    std::string* bytes = nullptr;
    char piece[qor::streamBlockSize];
    uint32_t used = 0;
};

// Runs of about this many keys; from four runs on, a large index is written side by side.
constexpr uint64_t runKeys = 1u << 16;
constexpr unsigned maxRunThreads = 8;
// A run of one word of very many keys can outgrow what one stream write takes.
constexpr std::size_t largestWrite = std::size_t{1} << 30;

// Where each run of whole words of about runKeys keys ends: the index of the word behind it.
std::vector<uint32_t> runEndsOf(const LedraIndex& index)
{
    std::vector<uint32_t> runEnds;
    uint64_t keys = 0;
    for (uint32_t i = 0; i < index.size(); ++i) {
        keys += index[i].value.size();
        if (keys >= runKeys) {
            runEnds.push_back(i + 1);
            keys = 0;
        }
    }
    if (runEnds.empty() || runEnds.back() != index.size())
        runEnds.push_back(index.size());
    return runEnds;
}

// The words put into bytes ahead on a few threads, run by run, and written in turn: most
// of a write's time goes to fetching the keys and positions from wherever the merge left
// them, which several threads wait for at once. Only a few runs are asked for ahead of the
// one being written, so the runs in memory stay few, and each text written is handed to a
// later run. False, with nothing written, where the system gives no thread.
bool writeRunsAhead(const LedraIndex& index, const std::vector<uint32_t>& runEnds, unsigned threads,
                    std::ostream& stream)
{
    using Runs = qor::ReadsAhead<std::string>;
    Runs runs(threads);
    std::deque<std::shared_ptr<Runs::Read>> asked;
    std::size_t next = 0;
    const auto askNext = [&](std::string spare) {
        const uint32_t first = next == 0 ? 0 : runEnds[next - 1];
        const uint32_t end = runEnds[next++];
        asked.push_back(runs.ask([&index, first, end, text = std::move(spare)](std::monostate&) mutable {
            return qor::withAllocError([&] {
                text.clear();
                PieceWriter writer(text);
                writer.entries(index, first, end);
                writer.flush();
                return std::move(text);
            });
        }));
    };
    try {
        askNext({});
    } catch (const std::system_error&) {
        return false;
    }
    while (next < runEnds.size() && asked.size() < 2 * std::size_t{threads})
        askNext({});
    while (!asked.empty()) {
        std::string text = runs.take(*asked.front());
        asked.pop_front();
        for (std::size_t at = 0; at < text.size(); at += largestWrite)
            qor::writeToStream(stream, text.data() + at,
                               static_cast<uint32_t>(std::min(text.size() - at, largestWrite)));
        if (next < runEnds.size())
            askNext(std::move(text));
    }
    return true;
}

} // namespace

template <>
void qor::writeToBinaryStream<LedraIndex>(const LedraIndex& index, std::ostream& stream)
{
    PieceWriter writer(stream);
    writer.count(index.size());
    const unsigned threads = std::min(maxRunThreads, std::max(1u, std::thread::hardware_concurrency()));
    const std::vector<uint32_t> runEnds = runEndsOf(index);
    if (threads > 1 && runEnds.size() >= 4) {
        writer.flush();
        if (writeRunsAhead(index, runEnds, threads, stream))
            return;
    }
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
