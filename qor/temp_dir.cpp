#include "qor/temp_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "qor/detail/os.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

namespace {

// $XDG_RUNTIME_DIR/ledra when it is or can be made private; empty otherwise.
std::string runtimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return std::string();
    std::string folder(runtime);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    folder += "/ledra";
    if (os::mkdirPrivate(folder) != 0 && errno != EEXIST)
        return std::string();
    return os::isPrivateFolder(folder) ? folder : std::string();
}

std::mutex madeFolderLock;
std::string madeFolder; // the process's own folder under $TMPDIR, once made

std::string processFolder()
{
    std::lock_guard<std::mutex> guard(madeFolderLock);
    if (!madeFolder.empty() && os::isPrivateFolder(madeFolder))
        return madeFolder;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/ledra-XXXXXX";
    if (!os::makeTemporaryFolder(pattern))
        throw MakeDirectoryError(nameFromSystem(pattern), errno);
    madeFolder = pattern;
    return madeFolder;
}

bool isBareName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Writes the bytes to an open new file; 0 or the errno.
int writeText(std::FILE* stream, const STRING& text)
{
    const std::size_t size = static_cast<std::size_t>(text.getLength());
    errno = 0;
    if (std::fwrite(text.getText(), 1, size, stream) != size || std::fflush(stream) != 0)
        return errno ? errno : EIO;
    return 0;
}

} // namespace

STRING getPrivateTempFolder()
{
    std::string folder = runtimeFolder();
    if (folder.empty())
        folder = processFolder();
    return nameFromSystem(folder);
}

STRING writePrivateTempFile(const STRING& fileName, const STRING& text)
{
    const std::string name = systemName(fileName);
    if (!isBareName(name))
        throw OpenWriteError(fileName, EINVAL);
    const std::string folder = systemName(getPrivateTempFolder());
    const std::string path = folder + "/" + name;
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(os::randomBits()));
    const std::string temporary = folder + "/." + name + "." + suffix;
    // "x": a new file, never one (nor a link) that has the name already.
    FilePointer file(os::openFile(temporary, "wbx"));
    if (!file)
        throw OpenWriteError(nameFromSystem(path), errno);
    if (const int error = writeText(file.get(), text); error != 0) {
        file.reset();
        os::unlink(temporary);
        throw WriteError(nameFromSystem(path), error);
    }
    file.reset();
    // rename replaces the name itself: a link there is not followed.
    if (os::calls.rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        os::unlink(temporary);
        throw OpenWriteError(nameFromSystem(path), error);
    }
    return nameFromSystem(path);
}

} // namespace qor
