#include "Source/Ledra/search/index_file.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/config_entries.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "qor/binary_codec.h"
#include "qor/binary_file.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/identified_input_file.h"
#include "qor/side_by_side.h"
#include "qor/string_buffer.h"
#include "qor/word_index.h"

using qor::STRING;

namespace {

// The fewest bytes that one entry of each kind takes in the file: a count beyond what the
// bytes left can hold shows a damaged file before anything is allocated for it.
constexpr uint64_t wordEntryBytes = 8 + 8;                  // its length and its key count
constexpr uint64_t keyEntryBytes = sizeof(StorageKey) + 8; // the key and its position count
constexpr uint64_t positionBytes = sizeof(qor::Position);
// Counts and lengths are judged against the bytes left only from this much data on, as
// the library's binary fields are: below it a short file shows as a read past its end.
constexpr uint64_t largeData = 64 * 1024;
// The header: magic (4 bytes), version (2) and size constant (4).
constexpr uint64_t headerBytes = 10;
// From this many bytes behind the header on, the file is read and its words decoded on
// several threads: most of a load's time is decoding and the fresh pages it fills.
constexpr uint64_t sideBySideBytes = 4 * 1024 * 1024;
// The threads of a load at most, and the bytes of words that one thread decodes at a time.
constexpr unsigned maxThreads = 8;
constexpr uint64_t batchBytes = 1024 * 1024;

using WordEntry = qor::KeyValuePair<STRING, LedraPositionMap>;

uint64_t littleEndian64(const char* bytes)
{
    uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, bytes, sizeof value);
    } else {
        for (int i = 7; i >= 0; --i)
            value = value << 8 | static_cast<uint8_t>(bytes[i]);
    }
    return value;
}

// Decodes entries from the file's bytes in memory, each container sized once to the
// count read and filled in place, with every check in the order of the fields. It tells
// the damage of a file from a failure of the heap, which says nothing against the file.
class EntryDecoder {
public:
    EntryDecoder(const char* begin, const char* end) : at(begin), end(end) {}

    // N, then the N word entries; the bytes must end behind the last.
    void readIndexEntries(LedraIndex& index)
    {
        // Every set takes its positions and one slot more, which its 36 bytes of key and
        // count in the file cover.
        qor::PositionArena arena(left() / sizeof(qor::Position));
        const uint32_t n = readCount(wordEntryBytes);
        index.setCapacity(n, true);
        for (uint32_t i = 0; i < n; ++i) {
            WordEntry& entry = index.elementAt(i);
            readWordEntry(entry, i > 0 ? &index[i - 1] : nullptr);
        }
        // The writer puts nothing behind the last word: bytes there are a file that is
        // not what it wrote, damaged like one cut short.
        if (left() != 0)
            markDamaged();
    }

    // The n word entries of a run of slots of the table, the first checked against the
    // word before it later.
    void readIndexEntries(WordEntry* slots, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            readWordEntry(slots[i], i > 0 ? &slots[i - 1] : nullptr);
    }

    // K, then the K key entries of one word.
    void readIndexKeys(LedraPositionMap& keys)
    {
        const uint32_t n = readCount(keyEntryBytes);
        keys.setCapacity(n, true);
        for (uint32_t i = 0; i < n; ++i) {
            auto& entry = keys.elementAt(i);
            std::memcpy(&entry.key, take(sizeof(StorageKey)), sizeof(StorageKey));
            if (i > 0 && keys[i - 1].key.compare(entry.key) >= 0)
                damagedOrder();
            readIndexPositions(entry.value);
        }
    }

    // P, then the P positions of one key, taken as raw records.
    void readIndexPositions(qor::Positions& positions)
    {
        const uint32_t n = readCount(positionBytes);
        positions.setCapacity(n, true);
        if (n == 0)
            return;
        positions.elementAt(n - 1);
        qor::Position* slots = positions.getStorage();
        std::memcpy(static_cast<void*>(slots), take(uint64_t{n} * sizeof(qor::Position)),
                    uint64_t{n} * sizeof(qor::Position));
        for (uint32_t i = 1; i < n; ++i)
            if (slots[i - 1].compare(slots[i]) >= 0)
                damagedOrder();
    }

    bool isDamaged() const { return damaged; }

private:
    // One word entry, behind previous in the table (none for the first).
    void readWordEntry(WordEntry& entry, const WordEntry* previous)
    {
        readWord(entry.key);
        // Lookups find a word by binary search in this comparison. The background
        // program's writer must order its words by it too, or each file it writes is
        // refused here and built again from the start.
        if (previous && previous->key.compare(entry.key) >= 0)
            damagedOrder();
        readIndexKeys(entry.value);
    }

    uint64_t left() const { return static_cast<uint64_t>(end - at); }

    // The next n bytes; ReadError when the bytes end first.
    const char* take(uint64_t n)
    {
        if (left() < n)
            throw qor::ReadError();
        const char* bytes = at;
        at += n;
        return bytes;
    }

    // A count of entries that take at least unitSize bytes each.
    uint32_t readCount(uint64_t unitSize)
    {
        const uint64_t count = readLittleEndianCount();
        if (count * unitSize > largeData && count * unitSize > left())
            throw qor::ReadError();
        return static_cast<uint32_t>(count);
    }

    // The text read carries tag 0, NUL bytes inside kept, as the library's binary form
    // of a text gives it.
    void readWord(STRING& word)
    {
        const uint64_t length = readLittleEndianCount();
        word.setBuffer(nullptr);
        if (length > largeData && length > left())
            throw qor::ReadError();
        const uint32_t n = qor::buffer::checkedLength(length);
        if (n == 0)
            return;
        STRING::Buffer* b = qor::buffer::resize(nullptr, n, true);
        if (left() < n) {
            qor::buffer::free(b);
            throw qor::ReadError();
        }
        std::memcpy(b->text(), take(n), n);
        b->text()[n] = 0;
        b->length = n;
        b->charSet = STRING::unknownCharSet;
        word.setBuffer(b);
    }

    // A count or length field; no array or text holds more than 32 bits' worth.
    uint64_t readLittleEndianCount()
    {
        const uint64_t count = littleEndian64(take(8));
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

    const char* at;
    const char* const end;
    bool damaged = false;
};

// The words of a large file, read and decoded side by side: the other threads read
// the file in pieces while one follows them, finds the entries' bounds from their
// counts alone and hands out runs of whole words as it goes; then they decode the runs
// into their slots of the table, and it too once it is through. Any failure gives up,
// and the bytes read are decoded once more in turn, which raises exactly the failure
// that a reader in turn meets first.
class SideBySideDecoder {
public:
    SideBySideDecoder(qor::IdentifiedInputFile& file, qor::FileBytes& bytes, unsigned threads)
        : file(file), bytes(bytes), begin(bytes.data()), end(begin + bytes.capacity()), threads(threads),
          pieceCount(static_cast<std::size_t>((bytes.capacity() + pieceBytes - 1) / pieceBytes))
    {
    }

    // True with the index filled. Otherwise false with it emptied and bytes holding what
    // the file gave up to where it ended; ReadError as failRead gives it when the system
    // failed a read.
    bool readIndexEntries(LedraIndex& index)
    {
        // A run ends behind batchBytes or at the last word: no more runs than this.
        batches.reserve(static_cast<std::size_t>(bytes.capacity() / batchBytes + 1));
        pieces.reset(new Piece[pieceCount]);
        const uint64_t slotBound = bytes.capacity() / sizeof(qor::Position);
        qor::runSideBySide(threads, [&](unsigned part) {
            if (part > 0)
                readPieces();
            try {
                if (part == 0 && !findBatches(index))
                    fail();
                qor::PositionArena arena(slotBound);
                for (std::size_t b = nextBatch.fetch_add(1); const Batch* batch = batchAt(b); b = nextBatch.fetch_add(1))
                    EntryDecoder(batch->begin, batch->end).readIndexEntries(index.getStorage() + batch->firstWord,
                                                                            batch->words);
            } catch (...) {
                fail();
            }
        });
        // The pieces behind a failure that nobody read.
        readPieces();
        uint64_t length = 0;
        for (std::size_t k = 0; k < pieceCount; ++k) {
            if (pieces[k].error != 0)
                file.failRead(pieces[k].error);
            length = k * pieceBytes + pieces[k].read;
            if (pieces[k].status != whole)
                break;
        }
        bytes.setSize(length);
        bool sound = state.load() == (batches.size() | doneBit);
        // The first word of each run after the word before it.
        for (std::size_t b = 1; sound && b < batches.size(); ++b)
            sound = index[batches[b].firstWord - 1].key.compare(index[batches[b].firstWord].key) < 0;
        if (!sound)
            index.clear();
        return sound;
    }

private:
    struct Batch {
        const char* begin;
        const char* end;
        uint32_t firstWord;
        uint32_t words;
    };
    // A piece of the file: unread, read whole, or short (the file ended or the system
    // failed).
    enum : int { unread, whole, shortRead };
    struct Piece {
        std::atomic<int> status{unread};
        uint64_t read = 0;
        int error = 0;
    };
    static constexpr uint64_t pieceBytes = 4 * 1024 * 1024;

    // The runs handed out so far, with doneBit once the last has come or after a failure,
    // with failedBit too.
    static constexpr uint64_t doneBit = uint64_t{1} << 62;
    static constexpr uint64_t failedBit = uint64_t{1} << 63;

    // Reads the pieces that no thread has taken yet.
    void readPieces()
    {
        while (readNextPiece()) {
        }
    }

    // Reads the next piece that no thread has taken, whole as far as the file goes;
    // false when all are taken.
    bool readNextPiece()
    {
        const std::size_t k = nextPiece.fetch_add(1);
        if (k >= pieceCount)
            return false;
        const uint64_t start = k * pieceBytes;
        const uint64_t count = std::min(bytes.capacity() - start, pieceBytes);
        errno = 0;
        const int64_t n = file.readAt(bytes.data() + start, count, headerBytes + start);
        Piece& piece = pieces[k];
        piece.error = n < 0 ? errno : 0;
        piece.read = n < 0 ? 0 : static_cast<uint64_t>(n);
        piece.status.store(piece.read == count ? whole : shortRead);
        piece.status.notify_all();
        return true;
    }

    // Whether the bytes before upTo have been read, waiting for them as they come.
    bool readUpTo(const char* upTo)
    {
        while (readEnd < upTo) {
            if (readPiecesInTurn == pieceCount)
                return false;
            std::atomic<int>& status = pieces[readPiecesInTurn].status;
            // Reading the next piece rather than waiting for another thread to read this
            // one: there may be no other.
            for (int now; (now = status.load()) == unread;)
                if (!readNextPiece())
                    status.wait(now);
            if (status.load() != whole)
                return false;
            ++readPiecesInTurn;
            readEnd = begin + std::min<uint64_t>(bytes.capacity(), readPiecesInTurn * pieceBytes);
        }
        return true;
    }

    // A count or length at at, moved past; false where the bytes end first or it needs
    // more than 32 bits.
    bool count(const char*& at, uint64_t& value)
    {
        if (end - at < 8 || !readUpTo(at + 8))
            return false;
        value = littleEndian64(at);
        at += 8;
        return value >> 32 == 0;
    }

    // Sizes the table to N and hands out the runs of whole words, each about batchBytes
    // long; false where a count or length does not fit the bytes or the bytes go on
    // behind the last word.
    bool findBatches(LedraIndex& index)
    {
        const char* at = begin;
        uint64_t n = 0;
        if (!count(at, n) || n > static_cast<uint64_t>(end - at) / wordEntryBytes)
            return false;
        const auto words = static_cast<uint32_t>(n);
        index.setCapacity(words, true);
        if (words > 0)
            index.elementAt(words - 1);
        Batch batch{at, at, 0, 0};
        for (uint32_t w = 0; w < words; ++w) {
            uint64_t length = 0, keys = 0;
            if (!count(at, length) || static_cast<uint64_t>(end - at) < length)
                return false;
            at += length;
            if (!count(at, keys))
                return false;
            for (uint64_t k = 0; k < keys; ++k) {
                uint64_t positions = 0;
                if (static_cast<uint64_t>(end - at) < sizeof(StorageKey))
                    return false;
                at += sizeof(StorageKey);
                if (!count(at, positions) || static_cast<uint64_t>(end - at) / positionBytes < positions)
                    return false;
                at += positions * positionBytes;
            }
            ++batch.words;
            if (static_cast<uint64_t>(at - batch.begin) >= batchBytes || w + 1 == words) {
                if (state.load() & failedBit)
                    return true;
                // The runs reserved are enough; one more would move them under the readers.
                if (!readUpTo(at) || batches.size() == batches.capacity())
                    return false;
                batch.end = at;
                batches.push_back(batch);
                state.fetch_add(1);
                state.notify_all();
                batch = Batch{at, at, w + 1, 0};
            }
        }
        if (at != end)
            return false;
        state.fetch_or(doneBit);
        state.notify_all();
        return true;
    }

    void fail()
    {
        state.fetch_or(doneBit | failedBit);
        state.notify_all();
    }

    // The b-th run once it has been handed out; none after a failure or behind the last.
    const Batch* batchAt(std::size_t b)
    {
        for (;;) {
            const uint64_t now = state.load();
            if (now & failedBit)
                return nullptr;
            if (b < (now & ~doneBit))
                return &batches[b];
            if (now & doneBit)
                return nullptr;
            state.wait(now);
        }
    }

    qor::IdentifiedInputFile& file;
    qor::FileBytes& bytes;
    const char* const begin;
    const char* const end;
    const unsigned threads;
    const std::size_t pieceCount;
    std::unique_ptr<Piece[]> pieces;
    std::atomic<std::size_t> nextPiece{0};
    // What the thread that finds the runs has seen read: the pieces in turn.
    std::size_t readPiecesInTurn = 0;
    const char* readEnd = nullptr;
    // Reserved whole before any run is handed out: a run stays where it is.
    std::vector<Batch> batches;
    std::atomic<uint64_t> state{0};
    std::atomic<std::size_t> nextBatch{0};
};

// The entries behind the header, read whole from the file and decoded from its bytes.
// It tells the damage of a file from a failure of the system or the heap, which say
// nothing against the file.
class IndexFileReader {
public:
    explicit IndexFileReader(qor::IdentifiedInputFile& file) : file(file) {}

    void readIndexEntries(LedraIndex& index)
    {
        const unsigned threads = std::min(maxThreads, std::max(1u, std::thread::hardware_concurrency()));
        const uint64_t size = file.sizeFrom(headerBytes);
        bool decoded = false;
        if (threads > 1 && size >= sideBySideBytes) {
            bytes.reserve(size);
            decoded = qor::withAllocError([&] { return SideBySideDecoder(file, bytes, threads).readIndexEntries(index); });
        } else {
            file.readRest(headerBytes, bytes);
        }
        if (decoded)
            return;
        EntryDecoder decoder(bytes.data(), bytes.data() + bytes.size());
        try {
            decoder.readIndexEntries(index);
        } catch (...) {
            damaged = decoder.isDamaged();
            throw;
        }
    }

    // Whether the failure came from the file's bytes: a wrong header or order, a count
    // over 32 bits, or a read that ran into the end of the file or met a count that the
    // bytes left cannot hold. A read the system failed leaves the stream bad; the heap's
    // allocation failure is no count's.
    bool showsDamage(const qor::LibraryException& failure) const
    {
        if (damaged || dynamic_cast<const qor::BadHeaderError*>(&failure))
            return true;
        return dynamic_cast<const qor::ReadError*>(&failure) && !file.bad();
    }

private:
    qor::IdentifiedInputFile& file;
    qor::FileBytes bytes;
    bool damaged = false;
};

// A damaged file goes while the name still holds it (a newer file that the background
// program put in place meanwhile stays), and indexStart becomes 0: with the old
// indexStart the background program would go on with an empty index, and every file
// indexed before would drop out of the search. indexStart is written first, so that a
// database failure leaves the file to be found damaged again.
void dropDamagedFile(qor::IdentifiedInputFile& file, TConfigDataModule& config)
{
    if (!file.isStillNamed())
        return;
    config.setInteger(config_entry::indexStart, 0);
    file.removeIfStillNamed();
}

} // namespace

STRING indexFilePath() { return storageRoot() + indexFileName; }

void loadIndex(LedraIndex& index, TConfigDataModule& config)
{
    const STRING path = indexFilePath();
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

void resetIndex(TConfigDataModule& config)
{
    // indexStart first: a database failure then leaves the file and indexStart as they were.
    config.setInteger(config_entry::indexStart, 0);
    qor::removeFile(indexFilePath());
}
