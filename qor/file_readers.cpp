// The readers of texts and whole files, declared with their classes: STRING::readLine,
// STRING::readFromFile and STRING::Buffer::readFromFile (qor/string.h),
// ArrayOfData::readFromFile and ArrayOfStrings::readFromFile (qor/array.h).

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "qor/array.h"
#include "qor/binary_codec.h"
#include "qor/charset.h"
#include "qor/detail/os.h"
#include "qor/directory.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/string.h"

namespace qor {

namespace {

using Buffer = STRING::Buffer;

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

} // namespace

void STRING::readLine(std::istream& stream) { readLineInto(stream, *this); }

void STRING::readFromFile(const char* fileName)
{
    FilePointer opened;
    try {
        opened = openFileForReading(STRING(fileName));
    } catch (const OpenReadError&) {
        setBuffer(nullptr);
        throw;
    }
    std::FILE* file = opened.get();
    const off_t size = os::sizeOf(file);
    if (size < 0)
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

void ArrayOfData::readFromFile(const STRING& fileName)
{
    DirectoryEntry entry(fileName);
    entry.findFile();
    // Beyond what an array can hold, it is refused before any memory is asked for.
    if (entry.size > maxArrayCount)
        throw AllocError();
    const auto size = static_cast<uint32_t>(entry.size);
    std::ifstream stream = openStreamForReading(fileName);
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

} // namespace qor
