#include "Source/Ledra/search/index_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <istream>

#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/config_entries.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "qor/binary_codec.h"
#include "qor/binary_file.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/identified_input_file.h"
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
// The file comes in pieces of this size (at most the file's own) into one buffer, each
// read straight into it past the stream's buffer, and the fields are decoded from its
// bytes while they are still in the processor's cache.
constexpr uint32_t windowBytes = 256 * 1024;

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

// The entries behind the header, each container sized once to the count read and filled
// in place, from the file's bytes read in large pieces. It tells the damage of a file
// from a failure of the system or the heap, which say nothing against the file.
class IndexFileReader {
public:
    explicit IndexFileReader(std::istream& stream) : stream(stream) {}

    // N, then the N word entries; the file must end behind the last.
    void readIndexEntries(LedraIndex& index)
    {
        unread = bytesLeft();
        if (unread > 0) {
            window.setCapacity(static_cast<uint32_t>(std::min<uint64_t>(unread, windowBytes)), true);
            window.elementAt(window.getCapacity() - 1);
        }
        // Every set takes its positions and one slot more, which its 36 bytes of key and
        // count in the file cover.
        qor::PositionArena arena(unread / sizeof(qor::Position));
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
        if (left() != 0)
            markDamaged();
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
        copyOut(reinterpret_cast<char*>(slots), uint64_t{n} * sizeof(qor::Position));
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
    // The bytes of the file behind the header, from the stream's ends.
    uint64_t bytesLeft()
    {
        std::streambuf* buffer = stream.rdbuf();
        const std::streampos invalid(std::streamoff(-1));
        errno = 0;
        const std::streampos here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
        const std::streampos last = here == invalid ? invalid : buffer->pubseekoff(0, std::ios::end, std::ios::in);
        if (last == invalid || buffer->pubseekpos(here, std::ios::in) == invalid) {
            stream.setstate(std::ios::badbit);
            throw qor::ReadError("", errno);
        }
        return last > here ? static_cast<uint64_t>(last - here) : 0;
    }

    uint64_t left() const { return unread + (end - at); }

    // The next n bytes (at most the window's size), read on into the window when it
    // holds fewer; ReadError when the file ends first.
    const char* take(uint32_t n)
    {
        if (end - at < n)
            refill(n);
        const char* bytes = window.getStorage() + at;
        at += n;
        return bytes;
    }

    // Moves what is left of the window to its front and reads behind it.
    void refill(uint32_t wanted)
    {
        char* base = window.getStorage();
        const uint32_t kept = end - at;
        if (kept > 0)
            std::memmove(base, base + at, kept);
        at = 0;
        end = kept;
        errno = 0;
        const auto more = static_cast<uint32_t>(std::min<uint64_t>(unread, window.getCapacity() - kept));
        if (more > 0) {
            stream.read(base + end, more);
            if (!qor::isStreamGood(stream))
                throw qor::ReadError("", errno);
            end += more;
            unread -= more;
        }
        if (end < wanted)
            throw qor::ReadError("", errno);
    }

    // The next n bytes into target, in pieces of the window.
    void copyOut(char* target, uint64_t n)
    {
        while (n > 0) {
            if (at == end)
                refill(1);
            const auto piece = static_cast<uint32_t>(std::min<uint64_t>(n, end - at));
            std::memcpy(target, window.getStorage() + at, piece);
            at += piece;
            target += piece;
            n -= piece;
        }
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
        try {
            copyOut(b->text(), n);
        } catch (...) {
            qor::buffer::free(b);
            throw;
        }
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

    std::istream& stream;
    qor::ArrayOfData window;
    uint32_t at = 0;
    uint32_t end = 0;
    uint64_t unread = 0;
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
