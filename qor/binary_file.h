#pragma once
// One record in a file of its own behind the library's header: magic (u32), version
// (u16, present only when not 0), the record type's size constant (u32), all
// little-endian, written field by field without padding, then the record.
//
// A record type supplies:
//   - static constexpr uint32_t binaryRecordSize: the constant stored and compared;
//   - writeToBinaryStream<T>(record, stream): puts the record on the stream;
//   - readFromBinaryStream<T>(record, stream): fills it from the stream.
// Both throw the library's exceptions without a file name; the file functions add it.

#include <cstdint>
#include <fstream>
#include <istream>
#include <ostream>

#include "qor/exceptions.h"
#include "qor/stream_io.h"
#include "qor/string.h"

namespace qor {

template <class T>
void writeToBinaryStream(const T& record, std::ostream& stream);
template <class T>
void readFromBinaryStream(T& record, std::istream& stream);

namespace detail {
// OpenReadError naming the file when it cannot be opened or is a folder.
void openForBinaryRead(std::ifstream& stream, const char* fileName);
// Writes out what the stream still holds; WriteError (no file name) when that fails.
void flushBinaryStream(std::ostream& stream);
void writeBinaryHeader(std::ostream& stream, uint32_t magic, uint16_t version, uint32_t recordSize);
// ReadError (no file name) when the header is short, BadHeaderError naming the file
// when a field differs.
void readBinaryHeader(std::istream& stream, const char* fileName, uint32_t magic, uint16_t version,
                      uint32_t recordSize);
} // namespace detail

// Writes the file through the safe-save protocol in the given mode: a failure leaves
// what the mode promises (modes 1 and 3: the old file untouched, no ".new" left).
template <class T>
void writeToBinaryFile(const STRING& fileName, const T& record, uint32_t magic, uint16_t version, int safeSaveMode)
{
    basic_ofstream<char> stream(fileName, safeSaveMode);
    if (!stream.good())
        throw OpenWriteError(fileName, stream.getOpenError());
    detail::namingFile(fileName, [&] {
        detail::writeBinaryHeader(stream, magic, version, T::binaryRecordSize);
        writeToBinaryStream<T>(record, stream);
        // A failure that only the last write reveals reads like any other write failure:
        // the cause first, then the file name.
        detail::flushBinaryStream(stream);
    });
    // Commits the save; its failure names the file already.
    stream.close();
}

// Fills the record; after a failure it holds whatever its reader had filled in.
template <class T>
void readFromBinaryFile(const char* fileName, T& record, uint32_t magic, uint16_t version)
{
    std::ifstream stream;
    detail::openForBinaryRead(stream, fileName);
    detail::readBinaryHeader(stream, fileName, magic, version, T::binaryRecordSize);
    detail::namingFile(STRING(fileName), [&] { readFromBinaryStream<T>(record, stream); });
}

} // namespace qor
