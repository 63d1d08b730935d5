#pragma once
// Bridges between the library's texts and byte buffers and the standard streams:
// the binary form of a STRING and of a byte buffer, block-wise raw reads and writes,
// little-endian numbers, and the library's output file stream that writes through
// the safe-save protocol.
//
// Stream failures become library exceptions without a file name (with the C runtime's
// cause when it gave one); the file-level operation that catches them adds the name.
//
// The members that read and write files are declared with their classes:
// STRING::readLine, STRING::readFromFile, STRING::writeToFile,
// STRING::Buffer::readFromFile (qor/string.h), ArrayOfData::readFromFile and
// ArrayOfStrings::readFromFile (qor/array.h).

#include <cstdint>
#include <ext/stdio_filebuf.h>
#include <ios>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <sys/types.h>

#include "qor/array.h"
#include "qor/exceptions.h"
#include "qor/string.h"

namespace qor {

namespace detail {
// Runs work; a library exception passing through gets ": " and the file name.
template <class Work>
void namingFile(const STRING& fileName, Work&& work)
{
    try {
        work();
    } catch (LibraryException& e) {
        e.addName(fileName);
        throw;
    }
}
} // namespace detail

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

// A folder opens for reading on Linux; the whole-file readers refuse it as a file that
// cannot be opened: OpenReadError naming it, with EISDIR as the cause.
void refuseFolder(const STRING& fileName);

// Binary form: the length as unsigned 64-bit little-endian, then the bytes, without
// terminator or character-set tag. A STRING without text is 8 zero bytes.
void toBinaryStream(std::ostream& stream, const STRING& text);
// Replaces the text by one binary form read from the stream; the text read has tag 0.
// A failed length read leaves the text as it was; after that it is released first.
void fromBinaryStream(std::istream& stream, STRING& text);
void toBinaryStream(std::ostream& stream, const ArrayOfData& data);
// Replaces the content by one binary form; a length of 0 leaves the buffer as it was,
// one beyond maxArrayCount is an AllocError.
void fromBinaryStream(std::istream& stream, ArrayOfData& data);

// The library's output file stream: writes the target through the safe-save protocol
// (qor/safe_save.h) in the given mode. close() commits the save only when every write
// and the close itself succeeded; otherwise it rolls the save back and throws. A stream
// destroyed without close() rolls the save back and never throws. In mode 2 over no
// file, rolling back removes the file the stream made (unless another file has taken
// its name since); rollbackSafeSave alone leaves it.
//
// Like the standard file stream, the constructor does not throw when the file cannot
// be opened: the caller checks the stream's state (getOpenError() gives the cause).
// beginSafeSave's own failure (mode 2's backup copy) is thrown from the constructor.
template <class CharT>
class basic_ofstream : public std::basic_ostream<CharT> {
public:
    basic_ofstream(const STRING& targetName, int safeSaveMode);
    basic_ofstream(const basic_ofstream&) = delete;
    basic_ofstream& operator=(const basic_ofstream&) = delete;
    ~basic_ofstream() override;

    // Closes the file, then commits. WriteError naming the target when a write or the
    // close failed (the save is rolled back first); commitSafeSave's failures as it
    // throws them. Nothing happens on a stream closed already.
    void close();

    bool is_open() const { return file && file->is_open(); }
    int getOpenError() const { return openError; }
    int getSafeSaveMode() const { return safeSaveMode; }
    // Set from opening until the save is committed or rolled back.
    const STRING& getTargetName() const { return targetName; }

private:
    // Closes the file; false when it or a write before failed, with errno for the cause.
    bool closeFile(int& error);
    // rollbackSafeSave, then removes the file that a mode-2 save created, if still there.
    void rollBack(const STRING& target) noexcept;

    struct FileId {
        dev_t device;
        ino_t inode;
    };

    int safeSaveMode;
    STRING targetName;
    std::unique_ptr<__gnu_cxx::stdio_filebuf<CharT>> file;
    int openError = 0;
    // Mode 2 over no file: the file this stream made.
    std::optional<FileId> createdFile;
};

extern template class basic_ofstream<char>;

} // namespace qor
