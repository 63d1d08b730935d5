#include "qor/temp_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

namespace {

constexpr mode_t privateMode = 0700;

// A real directory of this user that nobody else may enter.
bool isPrivateFolder(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 07777) == privateMode;
}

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
    if (::mkdir(folder.c_str(), privateMode) != 0 && errno != EEXIST)
        return std::string();
    return isPrivateFolder(folder) ? folder : std::string();
}

std::mutex madeFolderLock;
std::string madeFolder; // the process's own folder under $TMPDIR, once made

std::string processFolder()
{
    std::lock_guard<std::mutex> guard(madeFolderLock);
    if (!madeFolder.empty() && isPrivateFolder(madeFolder))
        return madeFolder;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/ledra-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw MakeDirectoryError(nameFromSystem(pattern), errno);
    madeFolder = pattern;
    return madeFolder;
}

bool isBareName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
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
    std::string temporary = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw OpenWriteError(nameFromSystem(path), errno);
    int error = 0;
    {
        FILE* stream = ::fdopen(fd, "w");
        if (!stream) {
            error = errno;
            ::close(fd);
        } else {
            const FilePointer file(stream);
            const std::size_t size = static_cast<std::size_t>(text.getLength());
            errno = 0;
            if (std::fwrite(text.getText(), 1, size, stream) != size || std::fflush(stream) != 0)
                error = errno ? errno : EIO;
        }
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        throw WriteError(nameFromSystem(path), error);
    }
    // rename replaces the name itself: a link there is not followed.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
        throw OpenWriteError(nameFromSystem(path), error);
    }
    return nameFromSystem(path);
}

} // namespace qor
