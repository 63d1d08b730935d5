/*
 * Compares a working copy with a stored version, words the question asked before overwriting it,
 * and copies file times. Dates are moved to local clock time before they are compared or shown:
 * localSeconds does this for the arithmetic, localDateTimeText for the text.
 */
#include "Source/Ledra/repository/files/local_change.h"

#include "Source/Ledra/repository/files/text_bytes.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/storage/file_checksum.h"
#include "frond/dialogs.h"
#include "qor/file.h"
#include "qor/vcl/qt_text.h"

using qor::STRING;

int64_t localSeconds(const qor::DateTime& value) { return value.toSeconds() + value.utcOffset; }

LocalChange testLocalChange(const STRING& path, int64_t versionSize, const qor::DateTime& versionModified,
                            int64_t toleranceSeconds)
{
    LocalChange local;
    struct stat info{};
    if (path.isEmpty() || qor::statFile(path, &info) != 0)
        return local;
    local.found = true;
    local.writable = (info.st_mode & S_IWUSR) != 0;
    local.size = info.st_size;
    local.modified = qor::DateTime(info.st_mtim);
    // The file's time keeps its fraction of a second: -3.5 seconds truncate to -3.
    const int64_t whole = localSeconds(local.modified) - localSeconds(versionModified);
    // With the version at 100 and the file at 96.5, whole seconds give 96 - 100 = -4; the fraction
    // adds one, so the result is -3, still within a tolerance of 3. A positive difference such as
    // 103.5 - 100 is already cut to 3.
    local.secondsApart = whole < 0 && info.st_mtim.tv_nsec > 0 ? whole + 1 : whole;
    const int64_t apart = local.secondsApart < 0 ? -local.secondsApart : local.secondsApart;
    local.changed = apart > toleranceSeconds || local.size != versionSize;
    return local;
}

STRING localDateTimeText(const qor::DateTime& value)
{
    qor::DateTime local = value;
    // Subtracting the negated offset adds it: an offset of 7200 seconds turns 10:00 into 12:00.
    local.subtractSeconds(-int64_t{value.utcOffset});
    return itemDateText(itemDateOf({local.year, local.month, local.day, local.hour, local.minute, local.second, 0}));
}

bool sameContent(const STRING& path, const STRING& otherPath)
{
    return sameBytes(computeFileMd5(path), computeFileMd5(otherPath));
}

void takeTimesOf(const STRING& stored, const STRING& path)
{
    struct stat info;
    if (qor::statFile(stored, &info) != 0)
        return;
    // Access time goes first, then modification time; fractions of a second are dropped.
    const int64_t times[2] = {info.st_atim.tv_sec, info.st_mtim.tv_sec};
    qor::setFileTimes(path, times);
}

bool askToOverwrite(const char* reason, const qor::DateTime& repository, const qor::DateTime& local)
{
    const STRING text = STRING(reason) + "Repository: " + localDateTimeText(repository) + "\nLocal: " +
                        localDateTimeText(local) + "\nOverwirte?";
    return frond::askYesNo(qor::vcl::toQString(text), QStringLiteral("Ledra"), frond::BoxIcon::question);
}
