#pragma once
// The background program's refresh of the synchronised folders: users keep working in
// their local directories, and while they are away from the keyboard this job brings
// every sync folder and folder reference mapped for the logged-in user on this
// computer into the repository.
//
// A run lists the folders with their directories' times (LEDRA_DIRENTRY, in the order
// of its compare), then hands them, newest last write first, to each folder's own
// refresh (THE_FOLDER_REF::refresh, unattended, writing its lines into refreshDB.log)
// in three passes:
//
//   pass  header               status title    refreshed when the item's modified date
//   1     "Refresh newer: "    "Refreshing#1"  is earlier than the last write
//   2     "Refresh changed: "  "Refreshing#2"  differs from the last write
//   3     "Refresh all: "      "Refreshing#3"  always
//
// Passes 1 and 2 then take the last write as the entry's modified date (also for an
// entry whose item no longer loads as a folder reference), so that pass 2 takes only
// the folders whose repository date is the later one. After each refresh the item
// takes its directory's creation and last-write times and is saved: a folder
// reference keeps them in its row, a sync folder's save stamps the time of the save.

#include <cstdint>
#include <functional>

#include "qor/date_time.h"
#include "qor/directory.h"
#include "qor/sorted_array.h"
#include "qor/string.h"
#include "qor/vcl/query.h"

class StatusSink;
class TLedraDataModule;

// One listed folder: its local directory as qor::DirectoryEntry::findFile describes it,
// named by the full path without the final '/', with the item's dates in UTC (to the
// second, the offset of local time on their date kept) and the item's ID. A new entry
// has an empty name and every date-time set to now.
class LEDRA_DIRENTRY : public qor::DirectoryEntry {
public:
    qor::DateTime itemCreated;
    // Becomes the last-write time once pass 1 or pass 2 has dealt with the folder.
    qor::DateTime itemModified;
    int32_t itemId = 0;

    // The last-write dates as year × 65536 + month × 256 + day, then on equal dates the
    // times as hour × 65536 + minute × 256 + second, then the names byte by byte with
    // ASCII letters upper-cased; the offsets take no part.
    int compare(const LEDRA_DIRENTRY& other) const;
};

// The folders of one run, ascending; a new entry goes behind the entries equal to it.
using SyncFolderList = qor::SortedArray<LEDRA_DIRENTRY>;

// Two date-times compared by their date numbers, then their time numbers as compare
// takes them (UTC to the second, offsets ignored): negative, 0 or positive.
int compareDateAndTime(const qor::DateTime& a, const qor::DateTime& b);

// An item's local date-time as UTC: milliseconds dropped, the offset of local time on
// that date (qor::getUtcOffset, the time-zone database's) kept and taken off.
// qor::IllegalDate for a month outside 1-12, a day that the month does not have, or
// a year that a date cannot hold.
qor::DateTime utcOfLocalDateTime(const qor::vcl::LocalDateTime& local);
// The same for an item date (items/item_dates.h).
qor::DateTime utcOfItemDate(double itemDate);
// A UTC date-time as an item date: moved forward by its own offset, 0 milliseconds.
double itemDateOfUtc(const qor::DateTime& value);

// The listing: every row of ITEM_TREE of the two kinds, no order, no user or computer.
constexpr const char* syncFoldersSql =
    "select it.ID, it.NAME from item_tree it where it.ITEM_TYPE = :TypeSyncFolder or it.ITEM_TYPE = :TypeFolderRef ";

// The log of the runs in the private temporary folder (getTempDirectory()); it only
// grows.
constexpr const char* refreshLogName = "refreshDB.log";

// Where the job names the step it is in, for the worker's error text; an empty one
// names nothing.
using StepTextSetter = std::function<void(const qor::STRING&)>;

// The listing of one run, into list (empty before). Each row is reported as
// "Checking" and its NAME, the step text "Checking " and NAME, then for a folder
// reference or sync folder its path (getPath, ending with '/', or empty). A folder
// with a path whose directory can be described and listed, and whose dates are
// calendar dates, is listed; every other row is left out without a message: no path
// (not mapped for this user on this computer, nor any folder above), a directory that
// is missing, unreadable, no directory or (for a folder reference) a link, a row whose
// date columns hold no date. After each row, the idle wait of the sink's job
// (waitForUserIdle, status_sink.h). False when a stop of the job, before a row or in
// a wait, ended the listing. The query's and the loader's failures pass to the
// caller.
bool listSyncFolders(TLedraDataModule& data, StatusSink& sink, const StepTextSetter& setStepText,
                     SyncFolderList& list);

// One run on the calling thread: the log's path first (getTempDirectory's
// MakeDirectoryError, before anything is read, when there is no private folder), the
// listing, then the passes. Each pass opens the log for appending (made 0600 when
// missing, never through a link; a log that cannot be opened loses its lines and the
// pass runs all the same), writes its header with the run's start time
// (toInternetText with its own offset) and a line break, and goes over the entries
// from the last to the first: each one refreshed is reported as the pass's title and
// the entry's name, which also becomes the step text, and followed by the idle wait.
// After a pass whose refreshes reported a change the log goes to
// openWithDefaultApplication (whether that starts is not looked at). A stop of the
// sink's job ends the run: during the listing before any header, during a pass once
// its log is closed (and shown when it changed something). sink is where the job
// reports; the folders' refreshes report to the installed sink (statusSink()), so the
// worker hands that one. Every other failure (the query, loading an item, a folder's
// refresh, a save) ends the run and passes to the caller, the step text naming the
// folder, the log closed without being shown.
void refreshSyncFolders(TLedraDataModule& data, StatusSink& sink, const StepTextSetter& setStepText);
