#include "qor/stream_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "qor/charset.h"
#include "qor/directory.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/safe_save.h"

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

// One line into text; returns the byte that ended it, or -1 at the end of the stream.
// The end of input is told by the stream's state, so every byte value but the line
// ends and NUL is a character.
int readLineInto(std::istream& stream, STRING& text)
{
    text.setBuffer(nullptr);
    int32_t tag = STRING::asciiCharSet;
    std::string line;
    int ended = -1;
    while (stream.rdstate() == std::ios::goodbit) {
        const int c = stream.get();
        if (stream.rdstate() != std::ios::goodbit)
            break;
        if (c == '\n' || c == '\r' || c == 0) {
            ended = c;
            break;
        }
        if (c >= 0x80)
            tag = STRING::ansiCharSet;
        withAllocError([&] { line.push_back(static_cast<char>(c)); });
    }
    if (!line.empty()) {
        Buffer* b = buffer::appendBytes(nullptr, line.data(), buffer::checkedLength(line.size()));
        b->charSet = tag;
        text.setBuffer(b);
    }
    return ended;
}

// Reads until n bytes are in or the file ends; returns the number read.
std::size_t readFully(std::FILE* file, char* data, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const std::size_t got = std::fread(data + done, 1, n - done, file);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// A file that begins with a UTF-16 byte-order mark becomes Windows-1252 in place:
// units without a Windows-1252 form are dropped, a unit of 0 ends the text.
void convertUTF16(Buffer* b)
{
    auto* data = reinterpret_cast<uint8_t*>(b->text());
    const uint32_t size = b->length;
    if (size < 2)
        return;
    bool bigEndian;
    if (data[0] == 0xFF && data[1] == 0xFE)
        bigEndian = false;
    else if (data[0] == 0xFE && data[1] == 0xFF)
        bigEndian = true;
    else
        return;
    uint32_t out = 0;
    for (uint32_t i = 2; i < size; i += 2) {
        // A final odd byte is a unit whose missing byte is 0.
        const uint16_t first = data[i];
        const uint16_t second = i + 1 < size ? data[i + 1] : 0;
        const uint16_t unit = bigEndian ? static_cast<uint16_t>(first << 8 | second)
                                        : static_cast<uint16_t>(second << 8 | first);
        if (unit == 0)
            break;
        const uint8_t ansi = unit < 0x80 ? static_cast<uint8_t>(unit) : unicodeToAnsi(unit);
        if (ansi != 0)
            data[out++] = ansi;
    }
    data[out] = 0;
    b->length = out;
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

void refuseFolder(const STRING& fileName)
{
    struct stat info;
    if (::stat(systemName(fileName).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw OpenReadError(fileName, EISDIR);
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
    const uint64_t field = readLittleEndian(stream, 8);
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

void STRING::readLine(std::istream& stream) { readLineInto(stream, *this); }

void STRING::readFromFile(const char* fileName)
{
    errno = 0;
    FilePointer opened(openFile(STRING(fileName), "rb"));
    if (!opened) {
        const int error = errno;
        setBuffer(nullptr);
        throw OpenReadError(fileName, error);
    }
    std::FILE* file = opened.get();
    try {
        refuseFolder(STRING(fileName));
    } catch (const OpenReadError&) {
        setBuffer(nullptr);
        throw;
    }
    if (fseeko(file, 0, SEEK_END) != 0)
        throw ReadError(fileName, errno);
    const off_t size = ftello(file);
    if (size < 0 || fseeko(file, 0, SEEK_SET) != 0)
        throw ReadError(fileName, errno);
    const uint32_t n = buffer::checkedLength(static_cast<uint64_t>(size));
    Buffer* b = buffer::resize(nullptr, buffer::checkedLength(uint64_t{n} + 2), true);
    if (readFully(file, b->text(), n) != n) {
        const int error = std::ferror(file) ? errno : 0;
        buffer::free(b);
        throw ReadError(fileName, error);
    }
    b->text()[n] = 0;
    b->text()[n + 1] = 0;
    b->length = n;
    convertUTF16(b);
    b->charSet = unknownCharSet;
    setBuffer(b);
}

STRING::Buffer* STRING::Buffer::readFromFile(std::FILE* file, uint32_t n)
{
    Buffer* b = buffer::resize(nullptr, n, true);
    const std::size_t got = readFully(file, b->text(), n);
    // What could not be read counts as NUL, so the text ends there.
    std::memset(b->text() + got, 0, n - got + 1);
    b->length = static_cast<uint32_t>(std::strlen(b->text()));
    b->charSet = unknownCharSet;
    return b;
}

bool STRING::writeToFile(const char* fileName) const
{
    try {
        basic_ofstream<char> stream(STRING(fileName), 1);
        if (!stream.good())
            return true;
        if (getLength() > 0)
            stream.write(getText(), getLength());
        stream.close();
        return false;
    } catch (const LibraryException&) {
        return true;
    }
}

void ArrayOfData::readFromFile(const STRING& fileName)
{
    DirectoryEntry entry(fileName);
    entry.findFile();
    // Beyond what an array can hold, it is refused before any memory is asked for.
    if (entry.size > maxArrayCount)
        throw AllocError();
    const auto size = static_cast<uint32_t>(entry.size);
    errno = 0;
    std::ifstream stream(systemName(fileName), std::ios::in | std::ios::binary);
    if (!stream.good())
        throw OpenReadError(fileName, errno);
    refuseFolder(fileName);
    detail::namingFile(fileName, [&] {
        clear();
        if (size == 0)
            return;
        setCapacity(size, true);
        elementAt(size - 1);
        readFromStream(stream, getStorage(), size);
    });
}

void ArrayOfStrings::readFromFile(const STRING& fileName)
{
    std::ifstream stream(systemName(fileName));
    while (stream.good()) {
        STRING line;
        const int ended = readLineInto(stream, line);
        if (!stream.good() && line.isEmpty())
            break;
        elementAt(size()) = line;
        // CR LF is one line end, as a text-mode stream delivers it.
        if (ended == '\r' && stream.peek() == '\n')
            stream.get();
    }
}

template <class CharT>
basic_ofstream<CharT>::basic_ofstream(const STRING& targetName, int safeSaveMode)
    : std::basic_ostream<CharT>(nullptr), safeSaveMode(safeSaveMode)
{
    // Mode 2 writes in place: only the writer knows whether the file is its own.
    struct stat info;
    const bool fileWasThere =
        safeSaveMode == 2 && ::lstat(systemName(savedFileName(targetName)).c_str(), &info) == 0;
    const STRING name = beginSafeSave(targetName, safeSaveMode);
    this->targetName = targetName;
    int fd = -1;
    try {
        fd = openNewFileForWrite(name, safeSaveMode);
    } catch (const OpenWriteError&) {
        openError = errno;
        this->setstate(std::ios::badbit);
        return;
    }
    if (safeSaveMode == 2 && !fileWasThere && ::fstat(fd, &info) == 0)
        createdFile = FileId{info.st_dev, info.st_ino};
    file = std::make_unique<__gnu_cxx::stdio_filebuf<CharT>>(fd, std::ios::out | std::ios::binary);
    if (!file->is_open()) {
        openError = errno;
        ::close(fd);
        file.reset();
        this->setstate(std::ios::badbit);
        return;
    }
    this->init(file.get());
}

template <class CharT>
basic_ofstream<CharT>::~basic_ofstream()
{
    int ignored;
    closeFile(ignored);
    if (!targetName.isEmpty())
        rollBack(targetName);
}

template <class CharT>
void basic_ofstream<CharT>::rollBack(const STRING& target) noexcept
{
    rollbackSafeSave(target, safeSaveMode, std::nothrow);
    if (!createdFile)
        return;
    // The partial file it made itself, unless another file has taken the name since.
    const std::string path = systemName(savedFileName(target));
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && info.st_dev == createdFile->device && info.st_ino == createdFile->inode)
        ::unlink(path.c_str());
}

template <class CharT>
bool basic_ofstream<CharT>::closeFile(int& error)
{
    error = errno;
    bool good = isStreamGood(*this);
    if (is_open()) {
        errno = 0;
        if (!file->close()) {
            if (good)
                error = errno;
            good = false;
        }
    }
    return good;
}

template <class CharT>
void basic_ofstream<CharT>::close()
{
    if (!is_open())
        return;
    int error;
    const bool good = closeFile(error);
    const STRING target = targetName;
    targetName = STRING();
    if (!good) {
        rollBack(target);
        throw WriteError(target, error);
    }
    commitSafeSave(target, safeSaveMode);
}

template class basic_ofstream<char>;

} // namespace qor
