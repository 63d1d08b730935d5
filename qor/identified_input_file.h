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

// A file's bytes read whole into memory mapped for them alone (not the heap's, which
// would keep its pages), released with the object.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    const char* data() const { return bytes; }
    uint64_t size() const { return length; }

private:
    friend class IdentifiedInputFile;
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

    // The bytes from offset to the end that the file has when asked, into bytes (what
    // it held before goes): a file cut short meanwhile gives those up to the cut, one
    // grown meanwhile no more than its size when asked. A large file comes in pieces read
    // side by side on up to threads threads. The stream's own position stays. ReadError
    // with the cause when the system fails a read (the stream is then bad), AllocError
    // when there is no memory for the bytes.
    void readRest(uint64_t offset, unsigned threads, FileBytes& bytes);

private:
    std::unique_ptr<std::streambuf> file;
    STRING name;
    uint64_t device = 0;
    uint64_t inode = 0;
};

} // namespace qor
