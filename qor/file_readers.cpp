// The readers of texts and whole files, declared with their classes: STRING::readLine,
// STRING::readFromFile and STRING::Buffer::readFromFile (qor/string.h),
// ArrayOfData::readFromFile and ArrayOfStrings::readFromFile (qor/array.h).

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "qor/array.h"
#include "qor/binary_codec.h"
#include "qor/charset.h"
#include "qor/detail/byte_scan.h"
#include "qor/detail/os.h"
#include "qor/directory.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/string.h"

namespace qor {

namespace {

using Buffer = STRING::Buffer;

// The get area of a stream buffer, read in place as std::getline reads it: the pointers
// are protected members, reached through a class derived from the stream buffer.
struct GetArea : std::streambuf {
    static char* next(std::streambuf* b) { return (b->*&GetArea::gptr)(); }
    static char* end(std::streambuf* b) { return (b->*&GetArea::egptr)(); }
    static void skip(std::streambuf* b, std::ptrdiff_t n) { (b->*&GetArea::gbump)(static_cast<int>(n)); }
};

// n as the length for a resize, which checks the length itself once it fits.
uint32_t resizeLength(uint64_t n) { return n <= UINT32_MAX ? static_cast<uint32_t>(n) : buffer::checkedLength(n); }

// A line as it is read: its bytes go straight from the stream's buffer into a text
// buffer, in one piece unless the line spans refills of the stream's buffer.
struct LineBytes {
    Buffer* text = nullptr;
    bool high = false; // a byte of 0x80 or more was read

    LineBytes() = default;
    LineBytes(const LineBytes&) = delete;
    LineBytes& operator=(const LineBytes&) = delete;
    ~LineBytes()
    {
        if (text)
            buffer::free(text);
    }

    // Bytes whose high bytes the reader has noted already.
    void append(const char* bytes, std::size_t n)
    {
        if (n == 0)
            return;
        const uint32_t old = text ? text->length : 0;
        text = buffer::resizeKeepingRoom(text, resizeLength(uint64_t{old} + n));
        std::memcpy(text->text() + old, bytes, n);
        text->length = old + static_cast<uint32_t>(n);
        text->text()[text->length] = 0;
    }
};

// The bytes up to the next LF, CR or NUL, which is consumed too; ended is that byte, or
// -1 when the stream ran out first (the stream then has eofbit and failbit set, as
// istream::get leaves them).
void readLineBytes(std::istream& stream, LineBytes& line, int& ended)
{
    std::streambuf* source = stream.rdbuf();
    for (;;) {
        const char* p = GetArea::next(source);
        const char* end = GetArea::end(source);
        if (p == end) {
            const int c = source->sgetc();
            if (c == std::char_traits<char>::eof()) {
                stream.setstate(std::ios::eofbit | std::ios::failbit);
                return;
            }
            p = GetArea::next(source);
            end = GetArea::end(source);
            if (p == end) {
                // A stream buffer without a get area: one byte at a time.
                source->sbumpc();
                if (c == '\n' || c == '\r' || c == 0) {
                    ended = c;
                    return;
                }
                const char byte = static_cast<char>(c);
                line.high = line.high || c >= 0x80;
                line.append(&byte, 1);
                continue;
            }
        }
        const char* stop = detail::findFirstOfNotingHigh(p, end, line.high, '\n', '\r', '\0');
        line.append(p, static_cast<std::size_t>(stop - p));
        if (stop != end) {
            ended = static_cast<uint8_t>(*stop);
            GetArea::skip(source, stop + 1 - p);
            return;
        }
        GetArea::skip(source, end - p);
    }
}

// One line in a buffer of its own (usage count 0), or null for an empty line; ended is
// the byte that ended it, or -1 at the end of the stream. The end of input is told by
// the stream's state, so every byte value but the line ends and NUL is a character. A
// block given as spare (empty, usage count 0) holds the line instead of a new one; it
// is freed when the line is empty.
Buffer* readLineBuffer(std::istream& stream, int& ended, Buffer* spare = nullptr)
{
    LineBytes line;
    line.text = spare;
    ended = -1;
    if (stream.rdstate() != std::ios::goodbit)
        return nullptr;
    try {
        // What a sentry that skips nothing does for a good stream, without its cost per line.
        if (std::ostream* tied = stream.tie())
            tied->flush();
        readLineBytes(stream, line, ended);
    } catch (const AllocError&) {
        throw;
    } catch (...) {
        // A failing stream buffer leaves the stream bad, as istream::get does.
        stream.setstate(std::ios::badbit); // throws when the stream asks for it
    }
    if (!line.text || line.text->length == 0)
        return nullptr;
    line.text->charSet = line.high ? STRING::ansiCharSet : STRING::asciiCharSet;
    return std::exchange(line.text, nullptr);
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

void STRING::readLine(std::istream& stream)
{
    // A buffer that no other STRING holds is emptied and takes the next line: the same
    // text as a new buffer, without giving the block back and asking for it again.
    Buffer* spare = nullptr;
    if (buffer && buffer->usageCount() == 1) {
        spare = buffer;
        buffer = nullptr;
        spare->usage = 0;
        spare->minSize = 0;
        spare->charSet = unknownCharSet;
        spare->length = 0;
        spare->text()[0] = 0;
    }
    release();
    if (stream.rdstate() == std::ios::goodbit && !stream.tie()) {
        // The common case, a line that ends inside the get area, calls nothing of the
        // stream buffer: its bytes are copied in one piece, with the block and the flag
        // of high bytes in locals (in a LineBytes the line takes measurably longer).
        std::streambuf* source = stream.rdbuf();
        const char* p = GetArea::next(source);
        const char* end = GetArea::end(source);
        bool high = false;
        const char* stop = detail::findFirstOfNotingHigh(p, end, high, '\n', '\r', '\0');
        if (stop != end) {
            const auto n = static_cast<std::size_t>(stop - p);
            Buffer* line = nullptr;
            if (n != 0) {
                try {
                    line = buffer::resizeKeepingRoom(spare, resizeLength(n));
                } catch (...) {
                    buffer::free(spare);
                    throw;
                }
                std::memcpy(line->text(), p, n);
                line->length = static_cast<uint32_t>(n);
                line->text()[n] = 0;
                line->charSet = high ? ansiCharSet : asciiCharSet;
                // A block of its own, held by nobody else yet: no locked count.
                line->usage = 1;
            } else if (spare) {
                buffer::free(spare);
            }
            GetArea::skip(source, stop + 1 - p);
            buffer = line;
            return;
        }
    }
    int ended;
    buffer = readLineBuffer(stream, ended, spare);
    // A block of its own, held by nobody else yet: no locked count.
    if (buffer)
        buffer->usage = 1;
}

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

namespace {

// Closes a descriptor when it goes out of scope.
struct OpenDescriptor {
    int fd = -1;
    ~OpenDescriptor()
    {
        if (fd >= 0)
            os::close(fd);
    }
    void replace(int other)
    {
        if (fd >= 0)
            os::close(fd);
        fd = other;
    }
};

// The steps of a relative path; false for an absolute path and for a step that is
// empty, "." or "..", which could leave the folder or name it again.
bool splitSteps(const std::string& path, std::vector<std::string>& steps)
{
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = path.find('/', begin);
        std::string step = path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (step.empty() || step == "." || step == "..")
            return false;
        steps.push_back(std::move(step));
        if (end == std::string::npos)
            return true;
        begin = end + 1;
    }
}

} // namespace

void STRING::readFromFileBelow(const STRING& folder, const STRING& relativePath)
{
    setBuffer(nullptr);
    const STRING shown = folder + relativePath;
    std::vector<std::string> steps;
    if (!splitSteps(systemName(relativePath), steps))
        throw OpenReadError(shown, EINVAL);
    OpenDescriptor at;
    at.fd = os::openFolder(systemName(folder));
    if (at.fd < 0)
        throw OpenReadError(shown, errno);
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        const int next = os::openFolderAt(at.fd, steps[i]);
        if (next < 0)
            throw OpenReadError(shown, errno);
        at.replace(next);
    }
    OpenDescriptor file;
    file.fd = os::openForReadingAt(at.fd, steps.back(), false);
    if (file.fd < 0)
        throw OpenReadError(shown, errno);
    struct stat info {};
    if (os::fstat(file.fd, &info) != 0)
        throw OpenReadError(shown, errno);
    if (!S_ISREG(info.st_mode))
        throw OpenReadError(shown, S_ISDIR(info.st_mode) ? EISDIR : ENOTSUP);
    const uint32_t n = buffer::checkedLength(static_cast<uint64_t>(info.st_size));
    Buffer* b = buffer::resize(nullptr, buffer::checkedLength(uint64_t{n} + 2), true);
    uint32_t done = 0;
    while (done < n) {
        const ssize_t got = os::read(file.fd, b->text() + done, n - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            const int error = got < 0 ? errno : 0;
            buffer::free(b);
            throw ReadError(shown, error);
        }
        done += static_cast<uint32_t>(got);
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
    b->charSet = STRING::unknownCharSet;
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
        int ended;
        line.setBuffer(readLineBuffer(stream, ended));
        if (!stream.good() && line.isEmpty())
            break;
        elementAt(size()) = line;
        // CR LF is one line end, as a text-mode stream delivers it.
        if (ended == '\r' && stream.peek() == '\n')
            stream.get();
    }
}

} // namespace qor
