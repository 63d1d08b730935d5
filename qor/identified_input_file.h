#pragma once
// IdentifiedInputFile: a file opened for binary reading that knows which file it is on
// disk (its device and inode), for a reader of a file that another program replaces
// while it reads (the full-text index): what it read may be removed only while the
// name still holds that file, never a newer one put in its place meanwhile.

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>

#include "qor/string.h"

namespace qor {

// Memory mapped for a file's bytes alone (not the heap's, which would keep its pages),
// released with the object.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    // Room for n bytes, none of them read yet (what it held before goes); AllocError
    // when the system has no memory for them.
    void reserve(uint64_t n);
    char* data() { return bytes; }
    const char* data() const { return bytes; }
    uint64_t capacity() const { return mapped; }
    // The bytes read into it, from the start.
    uint64_t size() const { return length; }
    void setSize(uint64_t n) { length = n; }

private:
    char* bytes = nullptr;
    uint64_t mapped = 0;
    uint64_t length = 0;
};

class IdentifiedInputFile : public std::istream {
public:
    IdentifiedInputFile();
    IdentifiedInputFile(const IdentifiedInputFile&) = delete;
    IdentifiedInputFile& operator=(const IdentifiedInputFile&) = delete;
    ~IdentifiedInputFile() override;

    // Opens the file under the name, without waiting on a pipe: false when nothing has
    // the name (neither the file nor a folder on its path is there). OpenReadError
    // naming it with the cause when it cannot be opened, for a folder (EISDIR) and for
    // anything else that is not a regular file (ENOTSUP). A file opened before is
    // closed first.
    bool open(const STRING& fileName);

    // Whether the name still leads to the file opened. Asked while the file is open, so
    // that its inode cannot have gone to another file meanwhile.
    bool isStillNamed() const;
    // Removes the name while it still leads to the file opened; true when it did. The
    // file stays readable through this stream until it is closed.
    bool removeIfStillNamed();

    // The bytes that the file has now from offset on (0 when it ends before). ReadError
    // with the cause when the system cannot tell; the stream is then bad.
    uint64_t sizeFrom(uint64_t offset);
    // Reads count bytes at offset into target as far as the file reaches, without
    // touching the stream: the number read, or -1 with errno set when the system fails.
    // Safe on several threads at once.
    int64_t readAt(char* target, uint64_t count, uint64_t offset) const;
    // Marks the stream bad and raises ReadError for the system's error.
    [[noreturn]] void failRead(int error);
    // The bytes from offset to the end that the file has when asked, into bytes: a file
    // cut short meanwhile gives those up to the cut, one grown meanwhile no more than its
    // size when asked. The stream's own position stays. ReadError as failRead gives it
    // when the system fails a read, AllocError when there is no memory for the bytes.
    void readRest(uint64_t offset, FileBytes& bytes);

private:
    int descriptor() const;

    std::unique_ptr<std::streambuf> file;
    STRING name;
    uint64_t device = 0;
    uint64_t inode = 0;
};

} // namespace qor
