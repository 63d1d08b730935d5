#pragma once
// The binary codec: little-endian numbers, the binary form of texts and byte buffers,
// and block-wise raw reads and writes on the standard streams. It knows nothing of
// files: failures become library exceptions without a file name (with the C
// runtime's cause when it gave one); the file-level operation that catches them adds
// the name.

#include <cstdint>
#include <ios>
#include <istream>
#include <ostream>

#include "qor/array.h"
#include "qor/string.h"

namespace qor {

// Raw bytes move in blocks of this size.
constexpr uint32_t streamBlockSize = 32768;

// Good while neither the bad nor the fail state is set; the end-of-file state alone
// does not count (a read that runs into the end sets the fail state anyway).
inline bool isStreamGood(const std::ios& stream)
{
    return (stream.rdstate() & (std::ios::badbit | std::ios::failbit)) == 0;
}

// Writes size bytes in blocks; WriteError when the stream is not good afterwards.
void writeToStream(std::ostream& stream, const void* data, uint32_t size);
// Reads exactly size bytes in blocks; ReadError when the stream is not good afterwards
// (a short read leaves it failed).
void readFromStream(std::istream& stream, void* data, uint32_t size);

// An unsigned number of the given byte width (1 to 8), little-endian. Nothing is
// written or read on a stream that is not good; either way a stream left not good
// throws WriteError or ReadError.
void writeLittleEndian(std::ostream& stream, uint64_t value, int width);
uint64_t readLittleEndian(std::istream& stream, int width);

// Arrays index their elements up to INT32_MAX: no array holds more than this.
constexpr uint64_t maxArrayCount = uint64_t{INT32_MAX} + 1;

// A length field of the binary form read by the caller, for length * unitSize bytes.
struct BinaryLength {
    uint32_t count;
    // false when the data is large and the stream cannot tell the bytes left (a pipe):
    // the reader then takes memory as the data arrives, never on the field's word.
    bool allocateAtOnce;
};
// AllocError from 2^32 on. Large data (more than 64 KiB) is checked against the bytes
// left in the stream, ReadError when fewer, so that a damaged field never makes a huge
// allocation; smaller data is read directly (a short read is a ReadError anyway).
BinaryLength checkBinaryLength(std::istream& stream, uint64_t length, uint64_t unitSize = 1);

// Binary form: the length as unsigned 64-bit little-endian, then the bytes, without
// terminator or character-set tag. A STRING without text is 8 zero bytes.
void toBinaryStream(std::ostream& stream, const STRING& text);
// Replaces the text by one binary form read from the stream; the text read has tag 0.
// A failed length read leaves the text as it was; after that it is released first.
void fromBinaryStream(std::istream& stream, STRING& text);
// The same once the caller has read the length field itself (to judge it first): the
// text is released, then the length's bytes are read into it.
void fromBinaryStream(std::istream& stream, STRING& text, uint64_t length);
void toBinaryStream(std::ostream& stream, const ArrayOfData& data);
// Replaces the content by one binary form; a length of 0 leaves the buffer as it was,
// one beyond maxArrayCount is an AllocError.
void fromBinaryStream(std::istream& stream, ArrayOfData& data);

} // namespace qor
