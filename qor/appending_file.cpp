/*
 * Puts a one-byte buffer over a descriptor opened for appending and writes the stream through it;
 * a failed open leaves the stream bad, with errno kept.
 */
#include "qor/appending_file.h"

#include <cerrno>
#include <ext/stdio_filebuf.h>

#include "qor/detail/os.h"
#include "qor/file.h"

namespace qor {

namespace {
using FileBuffer = __gnu_cxx::stdio_filebuf<char>;
} // namespace

AppendingFile::AppendingFile(const STRING& name, mode_t mode) : std::ostream(nullptr)
{
    const int fd = os::openForAppending(systemName(name), mode);
    if (fd < 0) {
        openError = errno;
        setstate(std::ios::badbit);
        return;
    }
    // A buffer of one byte: each insertion goes on to the descriptor.
    auto buffer = std::make_unique<FileBuffer>(fd, std::ios::out | std::ios::app | std::ios::binary, 1);
    if (!buffer->is_open()) {
        openError = errno;
        os::close(fd);
        setstate(std::ios::badbit);
        return;
    }
    file = std::move(buffer);
    // Clears the badbit that construction with a null buffer set and resets the format flags, so
    // unitbuf has to come after it.
    init(file.get());
    setf(std::ios::unitbuf);
}

AppendingFile::~AppendingFile() { close(); }

bool AppendingFile::is_open() const { return file && static_cast<FileBuffer&>(*file).is_open(); }

bool AppendingFile::close()
{
    if (!is_open())
        return true;
    // Taken first, because the badbit set below, which refuses later insertions, would count as a
    // failed write.
    const bool good = !fail();
    const bool closed = static_cast<FileBuffer&>(*file).close() != nullptr;
    setstate(std::ios::badbit);
    return good && closed;
}

} // namespace qor
