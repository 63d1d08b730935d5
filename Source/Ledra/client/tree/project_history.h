#pragma once
// The history of a folder tree without widgets: every version of every file item the
// user may see in a folder and in the folders below it, one line per stored file,
// the most recently stored first. The project history window (TProjectHistoryForm,
// dialogs/project_history_form.h) shows these lines; the tests and the benchmark call
// the steps directly.
//
// Collecting asks one statement for the whole tree (a recursive query, the same text
// on both engines): the folders that a walk through the loaded children would enter
// and the versions of the items directly in them, both with the rights test of the
// load of the children, so that the list shows nothing of an item that grants the
// user no right (nor of a file another user reserved that does not let him see its
// contents), and no folder below one he may not see is entered. Only folders
// (THE_FOLDER and its kinds) are entered: a test folder, a task list, a template
// folder or a multi-language document is not. The lines are sorted once after
// collecting; before that they stand folder by folder in the order of such a walk.

#include <cstdint>

#include "qor/array.h"
#include "qor/string.h"

class THE_ITEM;

// One line of the history: one version of a file item.
struct VERSIONS {
    qor::STRING name;        // the folder's display path, "\" and the item's NAME
    int32_t version = 0;     // VERSION
    int32_t storageId = 0;   // STORAGE_ID: the stored file, shared by versions of one content
    qor::STRING mimeType;    // MIME_TYPE
    qor::STRING fileName;    // FILENAME
    int64_t size = 0;        // FILESIZE
    double created = 0;      // CREATEDDATE of the version, as an item date (item_dates.h)
    double modified = 0;     // FILEMODIFIEDDATE, likewise
    bool locked = false;     // LOCKED is not 0
    qor::STRING description; // DESCRIPTION of the version
    qor::STRING userName;    // USERNAME of the creator; empty when that user is gone
};

using VersionLines = qor::Array<VERSIONS>;

// The history's order, negative for a first: the storage id descending, then the
// created date descending, then the name descending byte by byte as unsigned values.
int compareHistoryVersions(const VERSIONS* a, const VERSIONS* b, std::intptr_t userData);

// Sorts the whole array by compareHistoryVersions with the library's quicksort.
void sortHistoryVersions(VersionLines& lines);

// One line per stored file, of lines in the history's order: walking from the last line
// to the first, a line whose storage id is that of the last line kept goes. Of the
// versions of one stored file the earliest created stays (on equal dates the one whose
// name is smallest).
void keepOneLinePerStoredFile(VersionLines& lines);

// The folder's history: collected, sorted, one line per stored file. NULL texts
// give empty texts. DatabaseError when the statement fails.
VersionLines collectProjectHistory(THE_ITEM& folder);
