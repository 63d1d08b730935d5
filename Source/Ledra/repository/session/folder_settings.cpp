#include "Source/Ledra/repository/session/folder_settings.h"

#include "Source/Ledra/repository/repository_services.h"
#include "qor/file.h"

using qor::STRING;

STRING withTrailingSlash(const STRING& folder)
{
    if (folder.isEmpty() || folder.endsWith("/"))
        return folder;
    return folder + "/";
}

STRING storageRoot()
{
    // Threads read the root while the Configure command may set it: each gets a copy
    // with a buffer of its own (a STRING's buffer is never shared between threads).
    return services::storageRoot().get().text();
}

void setStorageRoot(const STRING& externalStorage)
{
    STRING folder = withTrailingSlash(externalStorage);
    // "folder/." exists only for a folder.
    if (!folder.isEmpty() && qor::accessFile(folder + ".", 0) != 0)
        folder = STRING();
    services::storageRoot().install(UnsharedText(folder));
}
