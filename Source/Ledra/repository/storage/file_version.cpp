#include "Source/Ledra/repository/storage/file_version.h"

#include <string>

#include "Source/Ledra/repository/repository_database.h"
#include "qor/vcl/query.h"

using qor::STRING;
using qor::vcl::Query;

qor::DateTime dayZero()
{
    // The zone's rules are read once per process (qor::initTimeZone), so the day is the
    // same at every call; worked out once, not for every file that a folder loads.
    static const qor::DateTime zero = [] {
        const qor::Date date(30, 12, 1899);
        const int32_t offset = qor::getUtcOffset(date);
        qor::DateTime day(date, qor::Time(0, 0, 0), offset);
        day.subtractSeconds(offset);
        return day;
    }();
    return zero;
}

// The columns of a version row from position first on, in selectVersionSQL's order.
void THE_FILE_VERSION::readRow(const Query& row, int first)
{
    id = row.getInteger(first);
    mimeType = row.getText(first + 1);
    fileName = row.getText(first + 2);
    fileSize = row.getLargeInteger(first + 3);
    storageId = row.getInteger(first + 4);
    createdDate = row.getDateTime(first + 5);
    modifiedDate = row.getDateTime(first + 6);
    fileCreatedDate = row.getDateTime(first + 7);
    fileModifiedDate = row.getDateTime(first + 8);
    filePath = row.getText(first + 9);
    usageCount = row.getInteger(first + 10);
    locked = row.getInteger(first + 11);
    checksum = row.getText(first + 12);
}

void THE_FILE_VERSION::clearRow()
{
    id = storageId = usageCount = locked = 0;
    fileSize = 0;
    createdDate = modifiedDate = fileCreatedDate = fileModifiedDate = dayZero();
}

void THE_FILE_VERSION::readCurrentRow(const Query& row)
{
    version = row.getInteger(0);
    if (row.isNull(14))
        clearRow();
    else
        readRow(row, 1);
}

std::map<int32_t, THE_FILE_VERSION> THE_FILE_VERSION::loadCurrentBelow(int32_t parentId)
{
    static const std::string belowParent =
        std::string(selectCurrentVersionRowsSQL) + "where f.id in ( select FILE_ID from ITEM_TREE where parentId = :parent )";
    Query rows(repositoryDatabaseName, belowParent.c_str());
    rows.setInteger("parent", parentId);
    rows.open();
    std::map<int32_t, THE_FILE_VERSION> versions;
    while (rows.next())
        versions[rows.getInteger(15)].readCurrentRow(rows);
    return versions;
}

void THE_FILE_VERSION::load(int32_t fileId, int32_t wanted)
{
    mimeType = STRING();
    fileName = STRING();
    filePath = STRING();
    checksum = STRING();
    if (wanted == 0) {
        // The number and its version in one statement (a check-in reads it for every
        // file); without a record the version 0 is read as asked.
        static const std::string byId = std::string(selectCurrentVersionRowsSQL) + "where f.id = :id";
        Query current(repositoryDatabaseName, byId.c_str());
        current.setInteger("id", fileId);
        current.open();
        if (current.next()) {
            readCurrentRow(current);
            return;
        }
    }
    version = wanted;

    Query query(repositoryDatabaseName, selectVersionSQL);
    query.setInteger("id", fileId);
    query.setInteger("fileVersion", wanted);
    query.open();
    if (!query.next()) {
        clearRow();
        return;
    }
    readRow(query, 0);
}
