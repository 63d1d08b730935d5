/*
 * Each job's perform makes one call to the function that does the work; the jobs hold no state of
 * their own.
 */
#include "Source/Ledra/client/maintenance_jobs.h"

#include "Source/Ledra/repository/files/exif_data.h"
#include "Source/Ledra/repository/maintenance/database_check.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"

void THREAD_CHECK_DB::perform() { checkDatabase(false); }

void THREAD_REFRESH_EXIFS::perform() { refreshExifs(); }

void THREAD_REFRESH_MIME_TYPES::perform() { ledraDataModule().refreshMimeTypes(); }
