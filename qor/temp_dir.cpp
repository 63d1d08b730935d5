/*
 * Finds or makes a folder private to the user and writes files into it. The runtime folder is
 * tried first on each call, then one under the temporary directory, whose path is shared by the
 * process's threads behind a mutex. Writing checks the name before it asks for the folder, so a
 * bad name creates nothing.
 */
#include "qor/temp_dir.h"

#include <cerrno>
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
    // An existing folder is no failure here; the privacy check below decides whether it can be
    // used.
    if (os::mkdirPrivate(folder) != 0 && errno != EEXIST)
        return std::string();
    return os::isPrivateFolder(folder) ? folder : std::string();
}

std::mutex madeFolderLock;
std::string madeFolder; // the process's own folder under $TMPDIR, once made

std::string processFolder()
{
    // Held until the new path is stored, so two threads can't each make a folder.
    std::lock_guard<std::mutex> guard(madeFolderLock);
    // Checked again on each call, since the folder may have been removed or changed meanwhile.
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
    // A slash or ".." would lead the joined path out of the folder.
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
    const STRING path = nameFromSystem(systemName(getPrivateTempFolder()) + "/" + name);
    replaceFile(path, std::string(text.getText(), static_cast<std::size_t>(text.getLength())), 0600, 0);
    return path;
}

} // namespace qor
