#pragma once
// The repository's schema class: the copy of the schema library, with the volume
// numbers of the item tree repaired on the way. A row of ITEM_TREE that arrives
// without a volume (VOLUME_ID NULL or 0) takes its own ID when it is a root (a
// negative PARENTID), and otherwise its parent's volume once the table is copied,
// generation by generation; a row whose parent has no volume keeps 0.

#include <cstdint>
#include <memory>

#include "qor/string.h"
#include "qor/vcl/database_schema.h"
#include "qor/vcl/dataset.h"

class LedraDatabaseSchema final : public qor::vcl::DatabaseSchema {
public:
    // Set by fixRecord when a row below a parent arrived without a volume.
    int propagateVolumes = 0;

    // For ITEM_TREE (the name compared without case, as PostgreSQL gives it in lower
    // case): fills the volumes of the rows at 0 from their parents, then closes.
    void closeTable(std::unique_ptr<qor::vcl::Dataset> dataset, const qor::STRING& tableName) override;
    // For ITEM_TREE: a new record without a volume gets its ID as volume when its
    // PARENTID is negative, else the volume 0 and propagateVolumes is set.
    void fixRecord(qor::vcl::Dataset& destination, const qor::STRING& tableName) override;
    // The records fixRecord changes: those of ITEM_TREE without a volume.
    qor::STRING hookedRecords(const qor::STRING& tableName) const override;

private:
    void fillVolumesFromParents(qor::vcl::Dataset& itemTree);

    // What fixRecord needs of a destination dataset, worked out at its first record
    // rather than for every one.
    struct VolumeFields {
        std::uint64_t dataset = 0; // Dataset::serial, 0 for none
        qor::STRING tableName;
        bool itemTree = false;
        int id = -1;
        int parent = -1;
        int volume = -1;
    };
    VolumeFields volumeFields;
};
