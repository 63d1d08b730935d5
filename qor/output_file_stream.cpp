#include "qor/output_file_stream.h"

#include <cerrno>
#include <ext/stdio_filebuf.h>

#include "qor/binary_codec.h"
#include "qor/detail/os.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/safe_save.h"

namespace qor {

template <class CharT>
basic_ofstream<CharT>::basic_ofstream(const STRING& targetName, int safeSaveMode)
    : std::basic_ostream<CharT>(nullptr), safeSaveMode(safeSaveMode)
{
    // Mode 2 writes in place: only the writer knows whether the file is its own.
    struct stat info;
    const bool fileWasThere =
        safeSaveMode == 2 && os::lstat(systemName(savedFileName(targetName)), &info) == 0;
    const STRING name = beginSafeSave(targetName, safeSaveMode);
    this->targetName = targetName;
    int fd = -1;
    try {
        fd = openNewFileForWrite(name, safeSaveMode);
    } catch (const OpenWriteError&) {
        openError = errno;
        this->setstate(std::ios::badbit);
        return;
    }
    if (safeSaveMode == 2 && !fileWasThere && os::fstat(fd, &info) == 0)
        createdFile = FileId{info.st_dev, info.st_ino};
    file = std::make_unique<__gnu_cxx::stdio_filebuf<CharT>>(fd, std::ios::out | std::ios::binary);
    if (!file->is_open()) {
        openError = errno;
        os::close(fd);
        file.reset();
        this->setstate(std::ios::badbit);
        return;
    }
    this->init(file.get());
}

template <class CharT>
basic_ofstream<CharT>::~basic_ofstream()
{
    int ignored;
    closeFile(ignored);
    if (!targetName.isEmpty())
        rollBack(targetName);
}

template <class CharT>
void basic_ofstream<CharT>::rollBack(const STRING& target) noexcept
{
    rollbackSafeSave(target, safeSaveMode, std::nothrow);
    if (!createdFile)
        return;
    // The partial file it made itself, unless another file has taken the name since.
    const std::string path = systemName(savedFileName(target));
    struct stat info;
    if (os::lstat(path, &info) == 0 && info.st_dev == createdFile->device && info.st_ino == createdFile->inode)
        os::unlink(path);
}

template <class CharT>
bool basic_ofstream<CharT>::closeFile(int& error)
{
    error = errno;
    bool good = isStreamGood(*this);
    if (is_open()) {
        errno = 0;
        if (!file->close()) {
            if (good)
                error = errno;
            good = false;
        }
    }
    return good;
}

template <class CharT>
void basic_ofstream<CharT>::close()
{
    if (!is_open())
        return;
    int error;
    const bool good = closeFile(error);
    const STRING target = targetName;
    targetName = STRING();
    if (!good) {
        rollBack(target);
        throw WriteError(target, error);
    }
    commitSafeSave(target, safeSaveMode);
}

template class basic_ofstream<char>;

bool STRING::writeToFile(const char* fileName) const
{
    try {
        basic_ofstream<char> stream(STRING(fileName), 1);
        if (!stream.good())
            return true;
        if (getLength() > 0)
            stream.write(getText(), getLength());
        stream.close();
        return false;
    } catch (const LibraryException&) {
        return true;
    }
}

} // namespace qor
