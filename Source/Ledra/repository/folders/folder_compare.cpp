// The comparison of a folder tree with its local directories, folder by folder: the
// rows of one folder are gathered in a list of their own, classified from the last to
// the first, and appended behind the folder's heading to the caller's list.

#include "Source/Ledra/repository/folders/folder_compare.h"

#include <cmath>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "qor/array.h"
#include "qor/date_time.h"
#include "qor/directory.h"
#include "qor/file.h"
#include "qor/text_match.h"

using qor::STRING;

namespace {

constexpr const char* ignoreFileName = ".gitignore";
constexpr double secondsPerDay = 86400;
// Days from 30 December 1899 to 1 January 1970.
constexpr double unixEpochDay = 25569;
// Local copies this many whole seconds apart or fewer count as unchanged.
constexpr double toleranceSeconds = 3;

bool stopRequested() { return statusSink().isStopRequested(); }

// A date-time as days since 30 December 1899 in its local time.
double localDays(int64_t utcSeconds, int32_t utcOffset)
{
    return static_cast<double>(utcSeconds + utcOffset) / secondsPerDay + unixEpochDay;
}

// The lines of the folder's ignore file; none when the name is not a regular file (a
// FIFO there would wait for a writer).
qor::ArrayOfStrings readIgnoreLines(const STRING& localPath)
{
    qor::ArrayOfStrings lines;
    const STRING path = localPath + ignoreFileName;
    struct stat info{};
    if (qor::statFile(path, &info) == 0 && S_ISREG(info.st_mode))
        lines.readFromFile(path);
    return lines;
}

// Whether a line hides the name; false as well when a stop cut the matching short.
bool isIgnored(const qor::ArrayOfStrings& lines, const STRING& name)
{
    for (uint32_t i = 0; i < lines.size() && !stopRequested(); ++i)
        if (ignoreLineMatches(lines[i], name))
            return true;
    return false;
}

void classify(FolderCompareEntry& row, const char* word, int state)
{
    row.statusCode = state;
    row.statusText = row.statusText + word;
}

// The regular files of the directory into the folder's rows, until a stop.
void addLocalFiles(THE_ITEM& folder, const STRING& localPath, FolderCompareList& rows)
{
    if (qor::exists(localPath) != qor::isFolder)
        return;
    qor::DirectoryList entries;
    entries.findFiles(localPath, STRING());
    for (auto* node = entries.getFirst(); node && !stopRequested(); node = qor::DirectoryList::getNext(node)) {
        const STRING fullPath = localPath + node->value.name;
        struct stat info{};
        if (qor::statFile(fullPath, &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        FolderCompareEntry& row = rows.getOrCreateElement(qor::CI_STRING(node->value.name));
        row.folder = &folder;
        row.path = fullPath;
        row.inLocalFileSystem = true;
        row.localSize = info.st_size;
        const qor::DateTime written(info.st_mtim);
        row.localTime = localDays(info.st_mtim.tv_sec, written.utcOffset);
    }
}

// Each row its state, from the last to the first, so that removing one leaves the rows
// still to come in place.
void classifyRows(FolderCompareList& rows, const qor::ArrayOfStrings& ignoreLines)
{
    for (uint32_t i = rows.size(); i > 0; --i) {
        FolderCompareEntry& row = rows.elementAt(i - 1);
        const int apart = compareLocalTime(row.localTime, row.repositoryTime);
        bool keep = true;
        if (row.isFolder)
            classify(row, FolderCompareText::folder, FolderCompareState::folder);
        else if (!row.item) {
            keep = !isIgnored(ignoreLines, row.name);
            if (keep)
                classify(row, FolderCompareText::notInRepository, FolderCompareState::notInRepository);
        } else if (!row.inLocalFileSystem)
            classify(row, FolderCompareText::notLocal, FolderCompareState::notLocal);
        else if (apart < 0)
            classify(row, FolderCompareText::older, FolderCompareState::older);
        else if (apart > 0)
            classify(row, FolderCompareText::newer, FolderCompareState::newer);
        else
            keep = false;
        if (!keep)
            rows.removeElementAt(i - 1);
    }
}

bool isNewerRelease(const THE_RELEASE_FOLDER& a, const THE_RELEASE_FOLDER& b)
{
    if (a.majorRelease != b.majorRelease)
        return a.majorRelease > b.majorRelease;
    if (a.minorRelease != b.minorRelease)
        return a.minorRelease > b.minorRelease;
    return a.patchRelease > b.patchRelease;
}

} // namespace

int compareLocalTime(double localTime, double repositoryTime)
{
    // Rounded to the millisecond first: a difference of whole seconds between two day
    // numbers comes out a hair short of them (4 s as 3.9999994 s).
    const double apart = std::round((localTime - repositoryTime) * secondsPerDay * 1000) / 1000;
    const double whole = std::trunc(apart);
    if (whole >= -toleranceSeconds && whole <= toleranceSeconds)
        return 0;
    return apart < 0 ? -1 : 1;
}

bool ignoreLineMatches(const STRING& line, const STRING& fileName)
{
    return !line.isEmpty() && qor::matchWildcard(fileName.getText(), line.getText());
}

void THE_ITEM::compareWithLocalDirectory(THE_ITEM& folder, FolderCompareList& result)
{
    if (!folder.childrenLoaded)
        folder.loadChildren();
    const STRING localPath = folder.getPath(nullptr);
    // Held apart from the folder's list, which the walks below may load anew.
    const ItemList children = folder.children;
    FolderCompareList rows;
    bool holdsFiles = false;
    ItemPointer newestRelease;
    for (uint32_t i = 0; i < children.size(); ++i) {
        THE_ITEM& child = *children[i];
        if (auto* file = dynamic_cast<THE_FILE_BASE*>(&child)) {
            if (localPath.isEmpty())
                continue;
            holdsFiles = true;
            FolderCompareEntry& row = rows.getOrCreateElement(qor::CI_STRING(file->getDisplayName()));
            row.folder = &folder;
            row.path = localPath + file->getDisplayName();
            row.repositorySize = file->fileSize;
            row.repositoryTime = localDays(file->fileModifiedDate.toSeconds(), file->fileModifiedDate.utcOffset);
            row.item = children[i];
            if (file->reservedBy != 0) {
                row.statusText = FolderCompareText::reserved;
                row.reserved = true;
            }
        } else if (auto* release = dynamic_cast<THE_RELEASE_FOLDER*>(&child)) {
            if (!newestRelease || isNewerRelease(*release, dynamic_cast<THE_RELEASE_FOLDER&>(*newestRelease)))
                newestRelease = children[i];
        } else if (dynamic_cast<THE_LOCAL_FOLDER*>(&child)) {
            compareWithLocalDirectory(child, result);
        }
    }
    if (newestRelease)
        compareWithLocalDirectory(*newestRelease, result);
    if (localPath.isEmpty() || (!holdsFiles && newestRelease))
        return;

    const qor::ArrayOfStrings ignoreLines = readIgnoreLines(localPath);
    addLocalFiles(folder, localPath, rows);
    classifyRows(rows, ignoreLines);
    if (rows.size() == 0)
        return;
    FolderCompareEntry& heading = result.getOrCreateElement(qor::CI_STRING(getItemPath(folder)));
    heading.isFolder = true;
    heading.statusCode = FolderCompareState::folder;
    heading.statusText = heading.statusText + FolderCompareText::folder;
    for (uint32_t i = 0; i < rows.size(); ++i)
        result.elementAt(result.size()) = rows[i];
}
