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
#include <functional>
#include <istream>
#include <ostream>

#include "qor/binary_codec.h"
#include "qor/exceptions.h"
#include "qor/string.h"

namespace qor {

template <class T>
void writeToBinaryStream(const T& record, std::ostream& stream);
template <class T>
void readFromBinaryStream(T& record, std::istream& stream);

// Reads and checks the header on a stream that the caller opened (a reader that must
// know more of its file than the name): ReadError (no file name) when the header is
// short, BadHeaderError naming the file when a field differs.
void readBinaryHeader(std::istream& stream, const char* fileName, uint32_t magic, uint16_t version,
                      uint32_t recordSize);

namespace detail {
void writeBinaryHeader(std::ostream& stream, uint32_t magic, uint16_t version, uint32_t recordSize);
// The file around a record: the header, then the record that the function writes or
// reads; see writeToBinaryFile and readFromBinaryFile.
void writeBinaryFile(const STRING& fileName, uint32_t magic, uint16_t version, uint32_t recordSize,
                     int safeSaveMode, const std::function<void(std::ostream&)>& writeRecord);
void readBinaryFile(const char* fileName, uint32_t magic, uint16_t version, uint32_t recordSize,
                    const std::function<void(std::istream&)>& readRecord);
} // namespace detail

// Writes the file through the safe-save protocol in the given mode: a failure leaves
// what the mode promises (modes 1 and 3: the old file untouched, no ".new" left).
template <class T>
void writeToBinaryFile(const STRING& fileName, const T& record, uint32_t magic, uint16_t version, int safeSaveMode)
{
    detail::writeBinaryFile(fileName, magic, version, T::binaryRecordSize, safeSaveMode,
                            [&record](std::ostream& stream) { writeToBinaryStream<T>(record, stream); });
}

// Fills the record; after a failure it holds whatever its reader had filled in.
// OpenReadError naming the file when it cannot be opened or is a folder.
template <class T>
void readFromBinaryFile(const char* fileName, T& record, uint32_t magic, uint16_t version)
{
    detail::readBinaryFile(fileName, magic, version, T::binaryRecordSize,
                           [&record](std::istream& stream) { readFromBinaryStream<T>(record, stream); });
}

} // namespace qor
