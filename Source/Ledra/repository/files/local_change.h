#pragma once
// The local change test of a file item's working copy: whether the local file still
// holds the version it was written from, judged by its size and its modification time,
// and the texts that the questions about it show.
//
// Times are compared as local date-times: the file's UTC time moved by the local
// offset of its date (qor::DateTime), the version's as the database holds it. Their
// difference in seconds is truncated toward zero; the copy is changed when that
// difference is greater than the tolerance, or when the sizes differ. A missing file
// is changed.

#include <cstdint>

#include "qor/date_time.h"
#include "qor/string.h"

// The tolerance of a reservation's working copy, in whole seconds: file systems and
// copies round times, so 3 seconds apart still counts as unchanged.
constexpr int64_t reservationToleranceSeconds = 3;

// What the test found at the path.
struct LocalChange {
    bool found = false;      // something is there
    bool writable = false;   // the owner's write bit is set
    int64_t size = 0;
    qor::DateTime modified;  // the modification time, UTC with the local offset of its date
    int64_t secondsApart = 0; // local time minus the version's, truncated toward zero
    bool changed = true;
};

// Compares the file at the path with a version of versionSize bytes modified at
// versionModified (a local date-time as read from the database). Raises nothing: a
// path that cannot be looked at is a missing file.
LocalChange testLocalChange(const qor::STRING& path, int64_t versionSize, const qor::DateTime& versionModified,
                            int64_t toleranceSeconds = reservationToleranceSeconds);

// The date-time as the local clock showed it: its UTC seconds since 1970 moved by its
// offset.
int64_t localSeconds(const qor::DateTime& value);

// The date-time as the questions show it: the local date and time as the lists show
// item dates (item_dates.h), the date alone at exactly midnight.
qor::STRING localDateTimeText(const qor::DateTime& value);

// The reasons of the question before a stored version overwrites a working copy.
constexpr const char* writableAndChangedQuestion = "File is writable and changed.\n";
constexpr const char* changesLostQuestion = "You have made changes. They will be lost.\n";
// Whether the user lets the stored version overwrite the working copy: the reason,
// both dates as the local clock shows them, and "Overwirte?" (Yes and No, caption
// "Ledra", through frond/dialogs.h).
bool askToOverwrite(const char* reason, const qor::DateTime& repository, const qor::DateTime& local);

// Whether the two files hold the same bytes, by their MD5 digests. The readers'
// errors (qor::OpenReadError, qor::ReadError) when one cannot be read.
bool sameContent(const qor::STRING& path, const qor::STRING& otherPath);

// Gives the file the modification and access times of the stored file; a stored file
// that cannot be reached leaves the file's own.
void takeTimesOf(const qor::STRING& stored, const qor::STRING& path);
