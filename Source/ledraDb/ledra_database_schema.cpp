/*
 * Repairs missing volume numbers of the item tree in two stages while a table is copied. fixRecord
 * settles each arriving record: a root gets its volume at once, a row below a parent is marked
 * with 0 and noted in propagateVolumes. closeTable sees that flag once the rows are in place and
 * has the marked rows filled from their parents before the base closes the table.
 */
#include "Source/ledraDb/ledra_database_schema.h"

#include <QVariant>

#include <cstdint>
#include <set>

#include "qor/vcl/query.h"

namespace {

using qor::STRING;
using qor::vcl::Dataset;

constexpr const char* itemTreeTable = "ITEM_TREE";
// The rows still without a volume, walked again after every repair.
constexpr const char* withoutVolume = "VOLUME_ID=0";
constexpr const char* selectParentVolume = "select VOLUME_ID from ITEM_TREE where ID = :parentID";
constexpr const char* updateChildrenVolume = "update ITEM_TREE set VOLUME_ID=:newVolume where PARENTID = :parentID";

bool isItemTree(const STRING& tableName) { return qor::CI_STRING(tableName) == itemTreeTable; }

} // namespace

void LedraDatabaseSchema::fixRecord(Dataset& destination, const STRING& tableName)
{
    VolumeFields& fields = volumeFields;
    // The field indexes hold for one dataset and table name; a change of either has them looked up
    // again.
    if (fields.dataset != destination.serial() || !(fields.tableName == tableName)) {
        fields.dataset = destination.serial();
        fields.tableName = tableName;
        fields.itemTree = isItemTree(tableName);
        fields.id = destination.fieldIndex("ID");
        fields.parent = destination.fieldIndex("PARENTID");
        fields.volume = destination.fieldIndex("VOLUME_ID");
    }
    const int id = fields.id;
    const int parent = fields.parent;
    const int volume = fields.volume;
    // A negative index means the column is missing; without all three columns the record stays as
    // it came.
    if (!fields.itemTree || id < 0 || parent < 0 || volume < 0)
        return;
    const QVariant& volumeValue = destination.newValue(volume);
    if (!volumeValue.isNull() && volumeValue.toLongLong() != 0)
        return;
    // A NULL parent reads as 0, so such a row counts as one below a parent, not as a root.
    if (destination.newValue(parent).toLongLong() >= 0) {
        // NULL becomes 0 here because the later walk selects VOLUME_ID=0, a condition that NULL
        // does not meet.
        destination.setValue(volume, QVariant(qlonglong{0}));
        propagateVolumes = 1;
    } else {
        destination.setValue(volume, destination.newValue(id));
    }
}

STRING LedraDatabaseSchema::hookedRecords(const STRING& tableName) const
{
    // The condition must name the same rows as the test in fixRecord, NULL as well as 0.
    return STRING(isItemTree(tableName) ? "VOLUME_ID IS NULL OR VOLUME_ID = 0" : "0");
}

void LedraDatabaseSchema::closeTable(std::unique_ptr<Dataset> dataset, const STRING& tableName)
{
    if (dataset && isItemTree(tableName) && propagateVolumes)
        fillVolumesFromParents(*dataset);
    // The base call comes last, as the repair still reads through the dataset that is handed over
    // here.
    DatabaseSchema::closeTable(std::move(dataset), tableName);
}

void LedraDatabaseSchema::fillVolumesFromParents(Dataset& itemTree)
{
    // On the schema's own connection; failures name the table.
    qor::vcl::Query parentVolume(connection, itemTreeTable, selectParentVolume);
    qor::vcl::Query update(connection, itemTreeTable, updateChildrenVolume);
    const int parentField = itemTree.fieldIndex("PARENTID");
    if (parentField < 0)
        return;
    itemTree.close();
    itemTree.openBuffered(withoutVolume);
    std::set<int64_t> parentsWithoutVolume;
    while (itemTree.next()) {
        const int64_t parent = itemTree.value(parentField).toLongLong();
        // This parent was already looked up in the current walk, so its other children need no
        // query.
        if (parentsWithoutVolume.count(parent))
            continue;
        parentVolume.setLargeInteger("parentID", parent);
        parentVolume.open();
        // A parent row that does not exist counts like one without a volume.
        const int64_t volume = parentVolume.next() ? parentVolume.getLargeInteger(0) : 0;
        parentVolume.close();
        if (volume == 0) {
            parentsWithoutVolume.insert(parent);
            continue;
        }
        update.setLargeInteger("newVolume", volume);
        update.setLargeInteger("parentID", parent);
        update.execute();
        // The walk starts again with the rows that are still at 0.
        itemTree.close();
        // A row just repaired may be one of the remembered parents. With root 1 of volume 1, row 5
        // below 1 and row 9 below 5, a walk that meets 9 first remembers 5; then 5 gets volume 1,
        // and only a fresh walk with an empty set gives it to 9. Each restart follows an update
        // that took rows off 0, so the walks come to an end.
        parentsWithoutVolume.clear();
        itemTree.openBuffered(withoutVolume);
    }
}
