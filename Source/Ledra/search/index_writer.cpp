#include "Source/Ledra/search/index_writer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/search/index_file.h"
#include "qor/binary_codec.h"
#include "qor/safe_save_mode.h"
#include "qor/side_by_side.h"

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

// The words of a large index put into bytes side by side, in runs of whole words, and
// written in turn: most of a write's time goes to fetching the keys and positions from
// wherever the merge left them, which several threads wait for at once. A run is taken
// only a few runs ahead of the one being written, so the runs in memory stay few, and
// their texts are used again. The thread that writes puts runs into bytes too whenever
// the next one to write is not ready, so that it finishes alone where no other thread
// is to be had.
class SideBySideWriter {
public:
    // Runs of about this many keys; from four runs on, the words are written side by side.
    static constexpr uint64_t runKeys = 1u << 16;
    static constexpr unsigned maxThreads = 8;

    SideBySideWriter(const LedraIndex& index, unsigned threads) : index(index), threads(threads)
    {
        uint64_t keys = 0;
        runEnds.reserve(index.size() / 64 + 1);
        for (uint32_t i = 0; i < index.size(); ++i) {
            keys += index[i].value.size();
            if (keys >= runKeys) {
                runEnds.push_back(i + 1);
                keys = 0;
            }
        }
        if (runEnds.empty() || runEnds.back() != index.size())
            runEnds.push_back(index.size());
        texts.resize(std::min<std::size_t>(runEnds.size(), 2 * std::size_t{threads}));
        ready.assign(texts.size(), noRun);
    }

    bool worthIt() const { return threads > 1 && runEnds.size() >= 4; }

    void write(std::ostream& stream)
    {
        std::exception_ptr failure;
        qor::runSideBySide(threads, [&](unsigned part) {
            try {
                qor::withAllocError([&] {
                    if (part == 0)
                        writeInTurn(stream);
                    else
                        while (putNextRun()) {
                        }
                });
            } catch (...) {
                const std::lock_guard<std::mutex> guard(lock);
                if (!failure)
                    failure = std::current_exception();
                failed = true;
                changed.notify_all();
            }
        });
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    static constexpr std::size_t noRun = ~std::size_t{0};
    // A run of one word of very many keys can outgrow what one stream write takes.
    static constexpr std::size_t largestWrite = std::size_t{1} << 30;

    // Puts the next run that nobody has taken into its text, when it is within reach of
    // the writer; false when none is left or a failure stopped the write.
    bool putNextRun(bool wait = true)
    {
        std::size_t run;
        {
            std::unique_lock<std::mutex> guard(lock);
            for (;;) {
                if (failed || taken == runEnds.size())
                    return false;
                if (taken < written + texts.size())
                    break;
                if (!wait)
                    return false;
                changed.wait(guard);
            }
            run = taken++;
        }
        std::string& text = texts[run % texts.size()];
        text.clear();
        PieceWriter writer(text);
        writer.entries(index, run == 0 ? 0 : runEnds[run - 1], runEnds[run]);
        writer.flush();
        const std::lock_guard<std::mutex> guard(lock);
        ready[run % texts.size()] = run;
        changed.notify_all();
        return true;
    }

    void writeInTurn(std::ostream& stream)
    {
        for (std::size_t run = 0; run < runEnds.size(); ++run) {
            std::string* text = nullptr;
            {
                std::unique_lock<std::mutex> guard(lock);
                while (!failed && ready[run % texts.size()] != run) {
                    // Not taken yet: nobody else is at it.
                    if (taken <= run) {
                        guard.unlock();
                        putNextRun(false);
                        guard.lock();
                    } else {
                        changed.wait(guard);
                    }
                }
                if (failed)
                    return;
                text = &texts[run % texts.size()];
            }
            for (std::size_t at = 0; at < text->size(); at += largestWrite)
                qor::writeToStream(stream, text->data() + at,
                                   static_cast<uint32_t>(std::min(text->size() - at, largestWrite)));
            const std::lock_guard<std::mutex> guard(lock);
            ++written;
            changed.notify_all();
        }
    }

    const LedraIndex& index;
    const unsigned threads;
    // Where each run ends: the index of the word behind it.
    std::vector<uint32_t> runEnds;
    // The texts of the runs in reach, run r in texts[r % size], and the run each holds.
    std::vector<std::string> texts;
    std::vector<std::size_t> ready;
    std::mutex lock;
    std::condition_variable changed;
    std::size_t taken = 0;
    std::size_t written = 0;
    bool failed = false;
};

} // namespace

template <>
void qor::writeToBinaryStream<LedraIndex>(const LedraIndex& index, std::ostream& stream)
{
    PieceWriter writer(stream);
    writer.count(index.size());
    SideBySideWriter sideBySide(
        index, std::min(SideBySideWriter::maxThreads, std::max(1u, std::thread::hardware_concurrency())));
    if (!sideBySide.worthIt()) {
        writer.entries(index);
        writer.flush();
        return;
    }
    writer.flush();
    sideBySide.write(stream);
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
