/*
 * Refreshes mapped folders in two stages that share one sorted list. The listing loads each
 * candidate row, describes its directory and drops rows it cannot describe; the passes then walk
 * that list backwards, reload each due item, refresh it, stamp its dates and save it. The list
 * carries state between passes: a folder handled early has its entry's modified date overwritten,
 * which decides whether a later pass takes it. Date-times are compared in UTC and turned into item
 * dates only when written back. A stop travels up as a false result and ends the run.
 */
#include "Source/Ledra/repository/folders/sync_refresh.h"

#include <cerrno>
#include <new>

#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/folders/mirrored_directory.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "frond/open_file.h"
#include "qor/appending_file.h"
#include "qor/exceptions.h"
#include "qor/file.h"

using qor::STRING;

namespace {

constexpr const char* checkingTitle = "Checking";
constexpr const char* checkingStep = "Checking ";
// The log is the user's own.
constexpr mode_t logMode = 0600;

// Month times 256 plus day stays below 65536, so a larger year always wins, then month, then day.
// 5 March 2024 gives 132644864 + 768 + 5 = 132645637.
int64_t dateNumber(const qor::DateTime& value)
{
    return int64_t{value.year} * 65536 + int64_t{value.month} * 256 + value.day;
}

int64_t timeNumber(const qor::DateTime& value)
{
    return int64_t{value.hour} * 65536 + int64_t{value.minute} * 256 + value.second;
}

// Compared rather than subtracted, since an int64_t difference need not fit the int returned.
int difference(int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// Bytes are read unsigned, so those from 128 up sort after ASCII. When one name is a prefix of the
// other, the shorter comes first: "src" before "SRC2".
int compareUpperCased(const STRING& a, const STRING& b)
{
    const auto* p = reinterpret_cast<const unsigned char*>(a.getText());
    const auto* q = reinterpret_cast<const unsigned char*>(b.getText());
    const int n = a.getLength() < b.getLength() ? a.getLength() : b.getLength();
    for (int i = 0; i < n; ++i)
        if (upper(p[i]) != upper(q[i]))
            return upper(p[i]) < upper(q[i]) ? -1 : 1;
    return difference(a.getLength(), b.getLength());
}

// ---- The passes ----

enum class Condition { newer, changed, all };

struct Pass {
    const char* header;
    const char* title;
    Condition condition;
    bool takesLastWrite; // the entry's itemModified becomes its last-write time
};

// Run in this order by refreshSyncFolders. The last entry leaves the dates alone, as no pass reads
// them after it.
constexpr Pass passes[] = {
    {"Refresh newer: ", "Refreshing#1", Condition::newer, true},
    {"Refresh changed: ", "Refreshing#2", Condition::changed, true},
    {"Refresh all: ", "Refreshing#3", Condition::all, false},
};

bool isDue(const Pass& pass, const LEDRA_DIRENTRY& entry)
{
    const int order = compareDateAndTime(entry.itemModified, entry.lastWriteTime);
    switch (pass.condition) {
    case Condition::newer:
        return order < 0;
    case Condition::changed:
        return order != 0;
    case Condition::all:
        break;
    }
    return true;
}

// The entry of a folder whose path (without its final '/') is dir. A folder reference
// is never reached through a link at its name, as its own refresh would refuse it;
// a directory that cannot be listed is left out now rather than fail the pass.
LEDRA_DIRENTRY describeFolder(THE_FOLDER_REF& folder, const STRING& dir, int32_t id)
{
    // The path must come without its final '/', or the link's target would be tested instead of
    // the link. The throw makes listSyncFolders leave the row out.
    if (!dynamic_cast<THE_LOCAL_FOLDER*>(&folder) && qor::isSymbolicLink(dir))
        throw qor::OpenReadError(dir, ELOOP);
    { const MirroredDirectory readable(dir); }
    LEDRA_DIRENTRY entry;
    entry.name = dir;
    entry.findFile();
    // The lookup of a directory leaves its last component alone there.
    entry.name = dir;
    entry.itemCreated = utcOfItemDate(folder.createdDate);
    entry.itemModified = utcOfItemDate(folder.modifiedDate);
    entry.itemId = id;
    return entry;
}

// The listed row's item; null for a row whose columns hold what no item can (a date
// that is no calendar day, written into the table by another program).
ItemPointer loadListedItem(int32_t id)
{
    try {
        return loadItem(id);
    } catch (const qor::InvalidConversionError&) {
        // The caller's dynamic_cast of a null pointer yields null, so the row is passed over like
        // one of another class. Other load failures still end the listing.
        return nullptr;
    }
}

// Opens the log with the user's application; a desktop without one changes nothing of
// the run.
void showLog(const STRING& path)
{
    try {
        openWithDefaultApplication(path);
    } catch (const qor::LibraryException&) {
    }
}

// Names the step where the caller wants it; nothing without a setter.
void nameStep(const StepTextSetter& setStepText, const STRING& text)
{
    if (setStepText)
        setStepText(text);
}

// One pass over the list; false when a stop ended it.
bool runPass(const Pass& pass, SyncFolderList& list, const STRING& logPath, const STRING& startText, StatusSink& sink,
             const StepTextSetter& setStepText)
{
    bool changed = false;
    bool stopped = false;
    {
        qor::AppendingFile log(logPath, logMode);
        log << pass.header << startText.getText() << '\n';
        // The counter is unsigned, so it runs from size down to 1 and the index is one less: three
        // entries are visited as 2, 1, 0.
        for (uint32_t i = list.size(); i > 0 && !stopped && !jobStopRequested(sink); --i) {
            // Writable: what changes takes no part in the order.
            LEDRA_DIRENTRY& entry = list.elementAt(i - 1);
            if (!isDue(pass, entry))
                continue;
            const ItemPointer item = loadItem(entry.itemId);
            if (auto* folder = dynamic_cast<THE_FOLDER_REF*>(item.get())) {
                nameStep(setStepText, entry.name);
                sink.pushStatus(pass.title, entry.name);
                if (folder->refresh(false, &log))
                    changed = true;
                // Both times date from the listing, not from a new look at the disk, so a write
                // made to the directory since then is not covered by the date recorded here.
                folder->createdDate = itemDateOfUtc(entry.creationTime);
                folder->modifiedDate = itemDateOfUtc(entry.lastWriteTime);
                folder->save();
                stopped = waitForUserIdle(sink, userIdleMilliseconds);
                sink.popStatus();
            }
            // Item date 10:00 and last write 10:05: due in pass 1, then equal and passed over in
            // pass 2. With item date 10:10, pass 1 skips the entry unchanged and pass 2 takes it.
            if (pass.takesLastWrite && !stopped)
                entry.itemModified = entry.lastWriteTime;
        }
        log.close();
    }
    if (changed)
        showLog(logPath);
    // Asked again because a stop may arrive after the last entry; the next pass must not write its
    // header then.
    return !stopped && !jobStopRequested(sink);
}

} // namespace

int LEDRA_DIRENTRY::compare(const LEDRA_DIRENTRY& other) const
{
    if (const int order = compareDateAndTime(lastWriteTime, other.lastWriteTime))
        return order;
    return compareUpperCased(name, other.name);
}

int compareDateAndTime(const qor::DateTime& a, const qor::DateTime& b)
{
    if (const int order = difference(dateNumber(a), dateNumber(b)))
        return order;
    return difference(timeNumber(a), timeNumber(b));
}

qor::DateTime utcOfLocalDateTime(const qor::vcl::LocalDateTime& local)
{
    // The month is checked first, so daysInMonth is only asked about 1 to 12. 29 February 2023 is
    // refused here.
    if (local.month < 1 || local.month > 12 || local.day < 1 ||
        local.day > qor::GregorianTrait::daysInMonth(local.month, local.year))
        throw qor::IllegalDate(local.day, local.month, local.year);
    const qor::Date date(local.day, local.month, local.year);
    // With an offset of 7200, 01:30 on 5 March becomes 23:30 on 4 March, and the value still
    // carries 7200 for itemDateOfUtc to add back.
    const int32_t offset = qor::getUtcOffset(date);
    qor::DateTime value(date, qor::Time(local.hour, local.minute, local.second), offset);
    value.subtractSeconds(offset);
    return value;
}

qor::DateTime utcOfItemDate(double itemDate) { return utcOfLocalDateTime(localDateTimeOfItemDate(itemDate)); }

double itemDateOfUtc(const qor::DateTime& value)
{
    qor::DateTime local(value);
    // Subtracting the negated offset adds it: 23:30 with 7200 becomes 01:30 the next day.
    local.subtractSeconds(-int64_t{value.utcOffset});
    return itemDateOf({local.year, local.month, local.day, local.hour, local.minute, local.second, 0});
}

bool listSyncFolders(TLedraDataModule& data, StatusSink& sink, const StepTextSetter& setStepText,
                     SyncFolderList& list)
{
    qor::vcl::Query rows(data.theDatabase.databaseName(), syncFoldersSql);
    rows.setInteger("TypeSyncFolder", ItemKind::syncFolder);
    rows.setInteger("TypeFolderRef", ItemKind::folderReference);
    rows.open();
    while (!jobStopRequested(sink) && rows.next()) {
        const int32_t id = rows.getInteger(0);
        const STRING name = rows.getText(1);
        nameStep(setStepText, STRING(checkingStep) + name);
        sink.pushStatus(checkingTitle, name);
        ItemPointer item = loadListedItem(id);
        if (auto* folder = dynamic_cast<THE_FOLDER_REF*>(item.get())) {
            const STRING path = folder->getPath(nullptr);
            nameStep(setStepText, path);
            if (!path.isEmpty()) {
                const STRING dir = path.subString(0, path.getLength() - 1);
                // Only describing and adding are covered; a failure of getPath above leaves the
                // function.
                try {
                    list.addElement(describeFolder(*folder, dir, id));
                } catch (const qor::LibraryException&) {
                } catch (const std::bad_alloc&) {
                }
            }
        }
        // Waits after skipped rows too, since loading them also costs work.
        const bool stopped = waitForUserIdle(sink, userIdleMilliseconds);
        sink.popStatus();
        item = nullptr;
        if (stopped)
            return false;
    }
    // The loop ends both when the rows run out and on a stop; this tells them apart, so a partial
    // list is never handed to the passes.
    return !jobStopRequested(sink);
}

void refreshSyncFolders(TLedraDataModule& data, StatusSink& sink, const StepTextSetter& setStepText)
{
    qor::initTimeZone();
    // Taken once, so the headers of all three passes show the same start time and can be matched
    // to one run in the log.
    const qor::DateTime start;
    const STRING startText = start.toInternetText(start.utcOffset);
    const STRING logPath = getTempDirectory() + refreshLogName;
    SyncFolderList list;
    if (!listSyncFolders(data, sink, setStepText, list))
        return;
    for (const Pass& pass : passes)
        if (!runPass(pass, list, logPath, startText, sink, setStepText))
            return;
}
