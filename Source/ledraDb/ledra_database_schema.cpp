#include "Source/ledraDb/ledra_database_schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <set>

#include "qor/vcl/errors.h"

namespace {

using qor::STRING;
using qor::vcl::Dataset;

constexpr const char* itemTreeTable = "ITEM_TREE";
// The rows still without a volume, walked again after every repair.
constexpr const char* withoutVolume = "VOLUME_ID=0";
constexpr const char* selectParentVolume = "select VOLUME_ID from ITEM_TREE where ID = :parentID";
constexpr const char* updateChildrenVolume = "update ITEM_TREE set VOLUME_ID=:newVolume where PARENTID = :parentID";

bool isItemTree(const STRING& tableName) { return qor::CI_STRING(tableName) == itemTreeTable; }

void run(QSqlQuery& query)
{
    if (!query.exec())
        throw qor::vcl::DatabaseError(qor::vcl::DatabaseError::queryFailed, itemTreeTable,
                                      query.lastError().text().toUtf8().constData());
}

QSqlQuery prepared(const QSqlDatabase& connection, const char* sql)
{
    QSqlQuery query(connection);
    if (!query.prepare(QString::fromLatin1(sql)))
        throw qor::vcl::DatabaseError(qor::vcl::DatabaseError::queryFailed, itemTreeTable,
                                      query.lastError().text().toUtf8().constData());
    return query;
}

} // namespace

void LedraDatabaseSchema::fixRecord(Dataset& destination, const STRING& tableName)
{
    if (!isItemTree(tableName))
        return;
    const int id = destination.fieldIndex("ID");
    const int parent = destination.fieldIndex("PARENTID");
    const int volume = destination.fieldIndex("VOLUME_ID");
    if (id < 0 || parent < 0 || volume < 0)
        return;
    const QVariant& volumeValue = destination.newValue(volume);
    if (!volumeValue.isNull() && volumeValue.toLongLong() != 0)
        return;
    if (destination.newValue(parent).toLongLong() >= 0) {
        destination.setValue(volume, QVariant(qlonglong{0}));
        propagateVolumes = 1;
    } else {
        destination.setValue(volume, destination.newValue(id));
    }
}

void LedraDatabaseSchema::closeTable(std::unique_ptr<Dataset> dataset, const STRING& tableName)
{
    if (dataset && isItemTree(tableName) && propagateVolumes)
        fillVolumesFromParents(*dataset);
    DatabaseSchema::closeTable(std::move(dataset), tableName);
}

void LedraDatabaseSchema::fillVolumesFromParents(Dataset& itemTree)
{
    QSqlQuery parentVolume = prepared(connection, selectParentVolume);
    QSqlQuery update = prepared(connection, updateChildrenVolume);
    const int parentField = itemTree.fieldIndex("PARENTID");
    if (parentField < 0)
        return;
    itemTree.close();
    itemTree.openBuffered(withoutVolume);
    std::set<qlonglong> parentsWithoutVolume;
    while (itemTree.next()) {
        const qlonglong parent = itemTree.value(parentField).toLongLong();
        if (parentsWithoutVolume.count(parent))
            continue;
        parentVolume.bindValue(QStringLiteral(":parentID"), parent);
        run(parentVolume);
        const qlonglong volume = parentVolume.next() ? parentVolume.value(0).toLongLong() : 0;
        parentVolume.finish();
        if (volume == 0) {
            parentsWithoutVolume.insert(parent);
            continue;
        }
        update.bindValue(QStringLiteral(":newVolume"), volume);
        update.bindValue(QStringLiteral(":parentID"), parent);
        run(update);
        // The walk starts again with the rows that are still at 0.
        itemTree.close();
        parentsWithoutVolume.clear();
        itemTree.openBuffered(withoutVolume);
    }
}
