#include "Source/Ledra/repository/folder_settings.h"

#include <mutex>

#include "qor/file.h"
#include "Source/Ledra/repository/unshared_text.h"

using qor::STRING;

namespace {

// Threads read the root while the Configure command may set it: it is only touched
// under the lock, and handed out as a copy with a buffer of its own (a STRING's
// buffer is never shared between threads).
std::mutex rootMutex;
STRING root;

} // namespace

STRING withTrailingSlash(const STRING& folder)
{
    if (folder.isEmpty() || folder.endsWith("/"))
        return folder;
    return folder + "/";
}

STRING storageRoot()
{
    const std::lock_guard<std::mutex> lock(rootMutex);
    return unsharedCopy(root);
}

void setStorageRoot(const STRING& externalStorage)
{
    STRING folder = withTrailingSlash(externalStorage);
    // "folder/." exists only for a folder.
    if (!folder.isEmpty() && qor::accessFile(folder + ".", 0) != 0)
        folder = STRING();
    const std::lock_guard<std::mutex> lock(rootMutex);
    root = unsharedCopy(folder);
}
