/*
 * Each job is a thin step from the progress window to the repository: it tests its item's class or
 * pointer, does nothing when that fails, and otherwise makes one call.
 */
#include "Source/Ledra/client/tree/folder_jobs.h"

#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/folders/source_tree.h"

void THREAD_REFRESHING::perform()
{
    if (auto* folder = dynamic_cast<THE_FOLDER_REF*>(item.get()))
        folder->refresh(true, nullptr);
}

void THREAD_IMPORTING::perform()
{
    if (auto* folder = dynamic_cast<THE_SOURCE_FOLDER*>(item.get()))
        importTree(*folder);
}

void THREAD_LOCK_TREE::perform()
{
    if (item)
        item->lockVersions();
}

void THREAD_UNLOCK_TREE::perform()
{
    if (item)
        item->unlockVersions();
}
