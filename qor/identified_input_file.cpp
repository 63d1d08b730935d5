#include "qor/identified_input_file.h"

#include <cerrno>
#include <ext/stdio_filebuf.h>

#include "qor/detail/os.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

namespace {
// Reads come in fields of a few bytes; a buffer of this size keeps them off the system.
constexpr std::size_t readBufferSize = 64 * 1024;
} // namespace

IdentifiedInputFile::IdentifiedInputFile() : std::istream(nullptr) {}

IdentifiedInputFile::~IdentifiedInputFile() = default;

bool IdentifiedInputFile::open(const STRING& fileName)
{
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

bool IdentifiedInputFile::isStillNamed() const
{
    struct stat info;
    return file && os::stat(systemName(name), &info) == 0 && static_cast<uint64_t>(info.st_dev) == device &&
           static_cast<uint64_t>(info.st_ino) == inode;
}

bool IdentifiedInputFile::removeIfStillNamed()
{
    return isStillNamed() && os::unlink(systemName(name)) == 0;
}

} // namespace qor
