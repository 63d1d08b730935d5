#pragma once
// THE_FILE_VERSION: one version of a file item as the database holds it, its
// I_FILE_VERS row with the FILE_PATH and usage count of its I_STORAGE row. A plain
// record owned by whoever loaded it.

#include <cstdint>
#include <map>

#include "qor/date_time.h"
#include "qor/string.h"

namespace qor::vcl {
class Query;
}

// The date-time that a day count of 0 stands for: 30 December 1899, 00:00 local time.
qor::DateTime dayZero();

struct THE_FILE_VERSION {
    static constexpr const char* selectCurrentVersionSQL = "select version from i_files where id=:id";
    static constexpr const char* selectVersionSQL =
        "select fv.id, fv.mime_type, fv.filename, fv.filesize, fv.storage_id, fv.createdDate, fv.modifiedDate, "
        "fv.fileCreatedDate, fv.fileModifiedDate, s.file_path, s.usage_count, fv.locked, s.md5_checksum from "
        "i_file_vers fv, i_storage s where fv.file_id = :id and fv.version = :fileVersion and s.id = fv.storage_id ";
    // The current number and that version in one read: the version's columns as
    // selectVersionSQL's after the number, and s.id last (NULL: no such version).
    // The record's id follows s.id; a condition on f follows the statement.
    static constexpr const char* selectCurrentVersionRowsSQL =
        "select f.version, fv.id, fv.mime_type, fv.filename, fv.filesize, fv.storage_id, fv.createdDate, "
        "fv.modifiedDate, fv.fileCreatedDate, fv.fileModifiedDate, s.file_path, s.usage_count, fv.locked, "
        "s.md5_checksum, s.id, f.id from i_files f left outer join i_file_vers fv on fv.file_id = f.id and "
        "fv.version = f.version left outer join i_storage s on s.id = fv.storage_id ";

    int32_t id = 0;         // I_FILE_VERS.ID
    int32_t version = 0;    // the number asked for, the current one when 0 was asked
    int32_t storageId = 0;  // I_FILE_VERS.STORAGE_ID; 0: the version does not exist
    int32_t usageCount = 0; // I_STORAGE.USAGE_COUNT
    int32_t locked = 0;     // I_FILE_VERS.LOCKED
    int64_t fileSize = 0;   // I_FILE_VERS.FILESIZE
    qor::STRING mimeType;   // I_FILE_VERS.MIME_TYPE
    qor::STRING fileName;   // I_FILE_VERS.FILENAME: the local file the version came from
    qor::STRING filePath;   // I_STORAGE.FILE_PATH
    qor::STRING checksum;   // I_STORAGE.MD5_CHECKSUM; empty in rows of older data
    qor::DateTime createdDate = dayZero();
    qor::DateTime modifiedDate = dayZero();
    qor::DateTime fileCreatedDate = dayZero();
    qor::DateTime fileModifiedDate = dayZero();

    // Fills the record with the version of the I_FILES row fileId; version 0 asks for
    // the current one (0 stays when there is no I_FILES row). A version that does not
    // exist is no failure: the numbers and dates come back 0 (storageId 0), the texts
    // empty, and version keeps the number. DatabaseError when a statement fails.
    void load(int32_t fileId, int32_t version);
    // The current versions, as load (fileId, 0) gives them, of the file records of the
    // items directly below the parent, by file id, in one read. DatabaseError.
    static std::map<int32_t, THE_FILE_VERSION> loadCurrentBelow(int32_t parentId);

private:
    // The row of selectCurrentVersionRowsSQL.
    void readCurrentRow(const qor::vcl::Query& row);
    void readRow(const qor::vcl::Query& row, int first);
    void clearRow();
};
