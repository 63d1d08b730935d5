#include "qor/binary_file.h"

#include <cerrno>

#include "qor/file.h"

namespace qor::detail {

void openForBinaryRead(std::ifstream& stream, const char* fileName)
{
    errno = 0;
    stream.open(systemName(STRING(fileName)), std::ios::in | std::ios::binary);
    if (!stream.good())
        throw OpenReadError(fileName, errno);
    refuseFolder(STRING(fileName));
}

void flushBinaryStream(std::ostream& stream)
{
    errno = 0;
    stream.flush();
    if (!isStreamGood(stream))
        throw WriteError("", errno);
}

void writeBinaryHeader(std::ostream& stream, uint32_t magic, uint16_t version, uint32_t recordSize)
{
    writeLittleEndian(stream, magic, 4);
    if (version != 0)
        writeLittleEndian(stream, version, 2);
    writeLittleEndian(stream, recordSize, 4);
}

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

} // namespace qor::detail
