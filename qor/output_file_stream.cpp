/*
 * Runs an output stream over a file descriptor that a SafeSaveSession opens. The constructor
 * begins the save and opens the file, close() closes the buffer and then commits or rolls back,
 * and the destructor rolls back a save still pending. A non-empty targetName marks that pending
 * state. STRING::writeToFile sends a whole text through such a stream.
 */
#include "qor/output_file_stream.h"

#include <cerrno>
#include <ext/stdio_filebuf.h>

#include "qor/binary_codec.h"
#include "qor/detail/os.h"
#include "qor/detail/safe_save_session.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/safe_save_mode.h"

namespace qor {

namespace {
// The buffer over a file descriptor that the stream holds.
template <class CharT>
using FileBuffer = __gnu_cxx::stdio_filebuf<CharT>;

// The unchecked downcast holds because the constructor stores nothing but a FileBuffer in file.
template <class CharT>
FileBuffer<CharT>& fileBuffer(std::basic_streambuf<CharT>& buffer)
{
    return static_cast<FileBuffer<CharT>&>(buffer);
}
} // namespace

template <class CharT>
basic_ofstream<CharT>::basic_ofstream(const STRING& targetName, int safeSaveMode)
    : std::basic_ostream<CharT>(nullptr), safeSaveMode(safeSaveMode),
      session(std::make_unique<detail::SafeSaveSession>(targetName, safeSaveMode))
{
    session->begin();
    this->targetName = targetName;
    int fd = -1;
    try {
        fd = session->open();
    } catch (const OpenWriteError&) {
        openError = errno;
        this->setstate(std::ios::badbit);
        return;
    }
    auto buffer = std::make_unique<FileBuffer<CharT>>(fd, std::ios::out | std::ios::binary);
    if (!buffer->is_open()) {
        // errno is saved before os::close can change it; the descriptor is closed here because no
        // buffer took it over.
        openError = errno;
        os::close(fd);
        this->setstate(std::ios::badbit);
        return;
    }
    file = std::move(buffer);
    // The base was built on a null buffer, which sets badbit; init() attaches the real one and
    // resets the state to good.
    this->init(file.get());
}

template <class CharT>
basic_ofstream<CharT>::~basic_ofstream()
{
    int ignored;
    closeFile(ignored);
    if (!targetName.isEmpty())
        session->rollback(std::nothrow);
}

template <class CharT>
bool basic_ofstream<CharT>::is_open() const
{
    return file && fileBuffer(*file).is_open();
}

template <class CharT>
bool basic_ofstream<CharT>::closeFile(int& error)
{
    // Taken before the close below can overwrite errno. A close error replaces it only when the
    // stream was good until then, so the first failure is the one reported.
    error = errno;
    bool good = isStreamGood(*this);
    if (is_open()) {
        errno = 0;
        if (!fileBuffer(*file).close()) {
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
    // Emptied before the outcome is settled, so the destructor does not roll back again, even when
    // commit() throws.
    targetName = STRING();
    if (!good) {
        session->rollback(std::nothrow);
        throw WriteError(target, error);
    }
    session->commit();
}

template class basic_ofstream<char>;

// Returns true on failure and false once the text is committed. An empty text still produces an
// empty file.
bool STRING::writeToFile(const char* fileName) const
{
    try {
        basic_ofstream<char> stream(STRING(fileName), safeSaveNewFile);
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
