/*
 * Derives the modes of folders and files made below a root from the root's own mode bits.
 */
#include "Source/Ledra/repository/storage/storage_modes.h"

#include <cerrno>

#include "qor/exceptions.h"
#include "qor/file.h"

StorageModes storageModesOf(mode_t rootMode)
{
    // Root mode 02770 gives folder 02770, keysFolder 03770 and storedFile 0440.
    const mode_t folder = rootMode & (ACCESSPERMS | S_ISGID);
    return {folder, static_cast<mode_t>(folder | S_ISVTX), static_cast<mode_t>(rootMode & (S_IRUSR | S_IRGRP | S_IROTH))};
}

StorageModes storageModes(const qor::STRING& root)
{
    struct stat info;
    if (qor::statFile(root, &info) != 0)
        throw qor::OpenReadError(root, errno);
    return storageModesOf(info.st_mode);
}
