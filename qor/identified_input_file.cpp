/*
 * Opens a regular file as a binary stream and keeps the device and inode found at opening, which
 * isStillNamed later compares with what the name leads to. Reads at an offset bypass the stream's
 * buffer but share its descriptor: readRest sizes a FileBytes block with sizeFrom, fills it
 * through readAt and turns a failure into an exception through failRead. FileBytes owns its
 * mapping and unmaps it on reuse or destruction.
 */
#include "qor/identified_input_file.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <ext/stdio_filebuf.h>

#include "qor/detail/os.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

namespace {
// Reads come in fields of a few bytes; a buffer of this size keeps them off the system.
constexpr std::size_t readBufferSize = 64 * 1024;
// The size of the system's large pages, which a large block of bytes asks for.
constexpr uint64_t largePage = 2 * 1024 * 1024;
} // namespace

FileBytes::~FileBytes()
{
    if (bytes)
        ::munmap(bytes, mapped);
}

void FileBytes::reserve(uint64_t n)
{
    if (bytes)
        ::munmap(bytes, mapped);
    // Cleared before the new mapping is tried, so that a throw below leaves an empty object and
    // the destructor does not unmap the old block again.
    bytes = nullptr;
    mapped = length = 0;
    // mmap refuses a length of zero, so an empty block is simply no mapping.
    if (n == 0)
        return;
    void* block = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw AllocError();
    bytes = static_cast<char*>(block);
    mapped = n;
    // Fewer pages, each a fault of its own, for a large file; without them it only costs more.
    if (n >= largePage)
        ::madvise(block, n, MADV_HUGEPAGE);
}

IdentifiedInputFile::IdentifiedInputFile() : std::istream(nullptr) {}

IdentifiedInputFile::~IdentifiedInputFile() = default;

bool IdentifiedInputFile::open(const STRING& fileName)
{
    // The stream lets go of the buffer before it is destroyed. Without a buffer it is bad, and it
    // stays so if opening fails below.
    rdbuf(nullptr);
    file.reset();
    name = STRING();
    const std::string path = systemName(fileName);
    struct stat info;
    errno = 0;
    const int fd = os::openRegularFile(path, &info);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        throw OpenReadError(fileName, errno);
    }
    // The buffer owns the descriptor once it is open and closes it with itself.
    auto buffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::in | std::ios::binary, readBufferSize);
    if (!buffer->is_open()) {
        // Kept first, as closing the descriptor may change errno.
        const int error = errno;
        os::close(fd);
        throw OpenReadError(fileName, error);
    }
    file = std::move(buffer);
    rdbuf(file.get());
    clear();
    name = fileName;
    device = static_cast<uint64_t>(info.st_dev);
    inode = static_cast<uint64_t>(info.st_ino);
    return true;
}

int IdentifiedInputFile::descriptor() const
{
    // The cast holds because open is the only place that fills file, always with this buffer type.
    return file ? static_cast<__gnu_cxx::stdio_filebuf<char>*>(file.get())->fd() : -1;
}

uint64_t IdentifiedInputFile::sizeFrom(uint64_t offset)
{
    struct stat info;
    const int fd = descriptor();
    if (fd < 0)
        failRead(EBADF);
    if (os::fstat(fd, &info) != 0)
        failRead(errno);
    const auto size = static_cast<uint64_t>(info.st_size);
    // Compared before subtracting, as the unsigned difference would wrap: size 100 gives 60 from
    // offset 40 and 0 from offset 120.
    return size > offset ? size - offset : 0;
}

int64_t IdentifiedInputFile::readAt(char* target, uint64_t count, uint64_t offset) const
{
    const int fd = descriptor();
    uint64_t done = 0;
    while (done < count) {
        // One request asks for at most 1 GiB, so 2.5 GiB takes at least three rounds; a short read
        // just moves done on.
        const ssize_t n = os::readAt(fd, target + done, static_cast<std::size_t>(std::min<uint64_t>(count - done, 1u << 30)),
                                     static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // Zero bytes means the end of the file, which ends the loop with a short count and no
        // error.
        if (n == 0)
            break;
        done += static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(done);
}

void IdentifiedInputFile::failRead(int error)
{
    setstate(std::ios::badbit);
    throw ReadError("", error);
}

void IdentifiedInputFile::readRest(uint64_t offset, FileBytes& bytes)
{
    // The old block goes before the size is asked, so bytes is empty if sizeFrom throws and two
    // large blocks are never held together.
    bytes.reserve(0);
    bytes.reserve(sizeFrom(offset));
    errno = 0;
    const int64_t n = readAt(bytes.data(), bytes.capacity(), offset);
    if (n < 0)
        failRead(errno);
    bytes.setSize(static_cast<uint64_t>(n));
}

bool IdentifiedInputFile::isStillNamed() const
{
    struct stat info;
    // Inode numbers are unique only within one device, so both must agree. A closed file or a
    // failed stat counts as no longer named.
    return file && os::stat(systemName(name), &info) == 0 && static_cast<uint64_t>(info.st_dev) == device &&
           static_cast<uint64_t>(info.st_ino) == inode;
}

bool IdentifiedInputFile::removeIfStillNamed()
{
    return isStillNamed() && os::unlink(systemName(name)) == 0;
}

} // namespace qor
