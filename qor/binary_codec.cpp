#include "qor/binary_codec.h"

#include <algorithm>
#include <cerrno>

#include "qor/exceptions.h"

namespace qor {

namespace {

using Buffer = STRING::Buffer;

// The C runtime's error number is read right after the failing call; it is cleared
// before the operation so that an older error is never given as the cause.
[[noreturn]] void throwWriteError() { throw WriteError("", errno); }
[[noreturn]] void throwReadError() { throw ReadError("", errno); }

// Data up to this size is read without asking the stream for the bytes left: three
// seeks per small field would cost more than the read.
constexpr uint64_t largeLength = 64 * 1024;
// Where the bytes left are unknown, data is read in pieces of this size, the memory
// growing with what arrived.
constexpr uint32_t readChunk = 1024 * 1024;

// Bytes between the stream's position and its end; -1 when the stream cannot tell.
int64_t bytesLeft(std::istream& stream)
{
    std::streambuf* buffer = stream.rdbuf();
    const std::streampos invalid(std::streamoff(-1));
    if (!buffer)
        return -1;
    const std::streampos here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    if (here == invalid)
        return -1;
    const std::streampos end = buffer->pubseekoff(0, std::ios::end, std::ios::in);
    if (buffer->pubseekpos(here, std::ios::in) == invalid) {
        stream.setstate(std::ios::badbit);
        throwReadError();
    }
    if (end == invalid)
        return -1;
    return end > here ? static_cast<int64_t>(end - here) : 0;
}

// Moves size bytes in blocks of streamBlockSize while the stream stays good.
template <class Byte, class Move>
void inBlocks(const std::ios& stream, Byte* bytes, uint32_t size, Move move)
{
    while (size >= streamBlockSize && isStreamGood(stream)) {
        move(bytes, streamBlockSize);
        bytes += streamBlockSize;
        size -= streamBlockSize;
    }
    if (size > 0 && isStreamGood(stream))
        move(bytes, size);
}

// Reads n bytes into the room that room(size, filled) makes for size bytes (keeping the
// filled bytes read before) and returns. Unless the room may be made at once, it grows
// with the data that arrived (doubling, reads of at most readChunk), so a length field
// of a pipe never takes memory ahead of the data.
template <class Room>
void readIntoRoom(std::istream& stream, uint32_t n, bool atOnce, Room room)
{
    if (atOnce) {
        readFromStream(stream, room(n, 0), n);
        return;
    }
    uint32_t done = 0;
    uint64_t capacity = 0;
    while (done < n) {
        const uint32_t step = std::min(n - done, readChunk);
        if (done + step > capacity)
            capacity = std::min<uint64_t>(n, std::max<uint64_t>(done + step, capacity * 2));
        char* base = room(static_cast<uint32_t>(capacity), done);
        readFromStream(stream, base + done, step);
        done += step;
    }
}

} // namespace

void writeToStream(std::ostream& stream, const void* data, uint32_t size)
{
    errno = 0;
    inBlocks(stream, static_cast<const char*>(data), size, [&](const char* p, uint32_t n) { stream.write(p, n); });
    if (!isStreamGood(stream))
        throwWriteError();
}

void readFromStream(std::istream& stream, void* data, uint32_t size)
{
    errno = 0;
    inBlocks(stream, static_cast<char*>(data), size, [&](char* p, uint32_t n) { stream.read(p, n); });
    if (!isStreamGood(stream))
        throwReadError();
}

void writeLittleEndian(std::ostream& stream, uint64_t value, int width)
{
    errno = 0;
    char bytes[8];
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    if (isStreamGood(stream))
        stream.write(bytes, width);
    if (!isStreamGood(stream))
        throwWriteError();
}

uint64_t readLittleEndian(std::istream& stream, int width)
{
    errno = 0;
    unsigned char bytes[8] = {};
    if (isStreamGood(stream))
        stream.read(reinterpret_cast<char*>(bytes), width);
    if (!isStreamGood(stream))
        throwReadError();
    uint64_t value = 0;
    for (int i = width; i > 0; --i)
        value = value << 8 | bytes[i - 1];
    return value;
}

BinaryLength checkBinaryLength(std::istream& stream, uint64_t length, uint64_t unitSize)
{
    if (length >> 32 != 0)
        throw AllocError();
    const auto count = static_cast<uint32_t>(length);
    if (length * unitSize <= largeLength)
        return {count, true};
    const int64_t left = bytesLeft(stream);
    if (left < 0)
        return {count, false};
    if (length * unitSize > static_cast<uint64_t>(left))
        throw ReadError();
    return {count, true};
}

void toBinaryStream(std::ostream& stream, const STRING& text)
{
    const uint32_t n = static_cast<uint32_t>(text.getLength());
    writeLittleEndian(stream, n, 8);
    if (n > 0)
        writeToStream(stream, text.getText(), n);
}

void fromBinaryStream(std::istream& stream, STRING& text)
{
    fromBinaryStream(stream, text, readLittleEndian(stream, 8));
}

void fromBinaryStream(std::istream& stream, STRING& text, uint64_t field)
{
    text.setBuffer(nullptr);
    const BinaryLength length = checkBinaryLength(stream, field);
    const uint32_t n = buffer::checkedLength(length.count);
    if (n == 0)
        return;
    Buffer* b = nullptr;
    try {
        readIntoRoom(stream, n, length.allocateAtOnce, [&](uint32_t size, uint32_t filled) {
            // Growth keeps the bytes read so far and ends the text behind them.
            if (b)
                b->length = filled;
            b = buffer::resize(b, size, true);
            return b->text();
        });
    } catch (...) {
        buffer::free(b);
        throw;
    }
    // NUL bytes inside stay part of the text; the set is detected on first need.
    b->text()[n] = 0;
    b->length = n;
    b->charSet = STRING::unknownCharSet;
    text.setBuffer(b);
}

void toBinaryStream(std::ostream& stream, const ArrayOfData& data)
{
    writeLittleEndian(stream, data.size(), 8);
    if (data.size() > 0)
        writeToStream(stream, data.getStorage(), data.size());
}

void fromBinaryStream(std::istream& stream, ArrayOfData& data)
{
    const BinaryLength length = checkBinaryLength(stream, readLittleEndian(stream, 8));
    const uint32_t n = length.count;
    if (n == 0)
        return;
    if (n > maxArrayCount)
        throw AllocError();
    data.clear();
    readIntoRoom(stream, n, length.allocateAtOnce, [&](uint32_t size, uint32_t) {
        data.setCapacity(size, true);
        data.elementAt(size - 1);
        return data.getStorage();
    });
}

} // namespace qor
