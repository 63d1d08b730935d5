#include "Source/Ledra/repository/storage/file_version.h"

#include "Source/Ledra/repository/repository_database.h"
#include "qor/vcl/query.h"

using qor::STRING;
using qor::vcl::Query;

qor::DateTime dayZero()
{
    const qor::Date date(30, 12, 1899);
    const int32_t offset = qor::getUtcOffset(date);
    qor::DateTime zero(date, qor::Time(0, 0, 0), offset);
    zero.subtractSeconds(offset);
    return zero;
}

void THE_FILE_VERSION::load(int32_t fileId, int32_t wanted)
{
    mimeType = STRING();
    fileName = STRING();
    filePath = STRING();
    checksum = STRING();
    if (wanted == 0) {
        Query current(repositoryDatabaseName, selectCurrentVersionSQL);
        current.setInteger("id", fileId);
        current.open();
        if (current.next())
            wanted = current.getInteger(0);
    }
    version = wanted;

    Query query(repositoryDatabaseName, selectVersionSQL);
    query.setInteger("id", fileId);
    query.setInteger("fileVersion", wanted);
    query.open();
    if (!query.next()) {
        id = storageId = usageCount = locked = 0;
        fileSize = 0;
        createdDate = modifiedDate = fileCreatedDate = fileModifiedDate = dayZero();
        return;
    }
    id = query.getInteger(0);
    mimeType = query.getText(1);
    fileName = query.getText(2);
    fileSize = query.getLargeInteger(3);
    storageId = query.getInteger(4);
    createdDate = query.getDateTime(5);
    modifiedDate = query.getDateTime(6);
    fileCreatedDate = query.getDateTime(7);
    fileModifiedDate = query.getDateTime(8);
    filePath = query.getText(9);
    usageCount = query.getInteger(10);
    locked = query.getInteger(11);
    checksum = query.getText(12);
}
