/*
 * Deleting goes through the job's selection, while purging touches the job's item alone.
 */
#include "Source/Ledra/client/tree/trash_jobs.h"

void ThreadDeletion::perform()
{
    forEachSelected([](THE_ITEM& current) { current.deleteItem(); });
}

void ThreadPurging::perform()
{
    if (item)
        item->purge();
}
