#include "qor/binary_file.h"

#include <cerrno>
#include <fstream>

#include "qor/file.h"
#include "qor/output_file_stream.h"

namespace qor {

void readBinaryHeader(std::istream& stream, const char* fileName, uint32_t magic, uint16_t version,
                      uint32_t recordSize)
{
    if (readLittleEndian(stream, 4) != magic)
        throw BadHeaderError(STRING(fileName));
    if (version != 0 && readLittleEndian(stream, 2) != version)
        throw BadHeaderError(STRING(fileName));
    if (readLittleEndian(stream, 4) != recordSize)
        throw BadHeaderError(STRING(fileName));
}

namespace detail {

namespace {
// Writes out what the stream still holds; WriteError (no file name) when that fails.
void flushBinaryStream(std::ostream& stream)
{
    errno = 0;
    stream.flush();
    if (!isStreamGood(stream))
        throw WriteError("", errno);
}
} // namespace

void writeBinaryHeader(std::ostream& stream, uint32_t magic, uint16_t version, uint32_t recordSize)
{
    writeLittleEndian(stream, magic, 4);
    if (version != 0)
        writeLittleEndian(stream, version, 2);
    writeLittleEndian(stream, recordSize, 4);
}

void writeBinaryFile(const STRING& fileName, uint32_t magic, uint16_t version, uint32_t recordSize,
                     int safeSaveMode, const std::function<void(std::ostream&)>& writeRecord)
{
    basic_ofstream<char> stream(fileName, safeSaveMode);
    if (!stream.good())
        throw OpenWriteError(fileName, stream.getOpenError());
    namingFile(fileName, [&] {
        writeBinaryHeader(stream, magic, version, recordSize);
        writeRecord(stream);
        // A failure that only the last write reveals reads like any other write failure:
        // the cause first, then the file name.
        flushBinaryStream(stream);
    });
    // Commits the save; its failure names the file already.
    stream.close();
}

void readBinaryFile(const char* fileName, uint32_t magic, uint16_t version, uint32_t recordSize,
                    const std::function<void(std::istream&)>& readRecord)
{
    std::ifstream stream = openStreamForReading(STRING(fileName));
    readBinaryHeader(stream, fileName, magic, version, recordSize);
    namingFile(STRING(fileName), [&] { readRecord(stream); });
}

} // namespace detail

} // namespace qor
