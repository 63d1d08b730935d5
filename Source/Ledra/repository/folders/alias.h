#pragma once
// The alias (kind 12): an item of its own in a folder that stands for another item
// elsewhere in the tree, its original, named by the column ORIGINAL_ID. It shows the
// original's icon under the alias mark and opening it opens the original. Renaming,
// moving or trashing the original leaves its aliases alone; they find it by its id.
//
// An original may itself be an alias; the chain is followed to the first item that is
// none. A chain that comes back to an alias already met, an original whose row is
// gone, and an original the user may not see (no permission bit at all) resolve to
// nothing: no icon, and opening fails.

#include "Source/Ledra/repository/items/item_factory.h"

class THE_ALIAS : public THE_ITEM {
public:
    static constexpr const char* cannotOpenText = "Original could not be opened";

    using THE_ITEM::THE_ITEM;

    int32_t ORIGINAL_ID = 0; // the original's ID; below 1 the virtual root

    // The base save and the column ORIGINAL_ID, in one transaction: every save writes
    // it again.
    void save() override;
    // Another original asks Modify, as PostgreSQL's update trigger asks it of a
    // member; ItemError "Permission denied" without.
    void checkOwnColumnsToSave() override;
    // The base load, then ORIGINAL_ID.
    void loadFromDataSet(const qor::vcl::Query& row) override;
    // The alias mark, drawn over the icon.
    ItemIcon getOverlayBitmap() override;
    // The original's icon; none when the alias resolves to nothing.
    ItemIcon getBitmap() override;
    // Opens the original, whatever its kind. ItemError "Original could not be
    // opened" when the alias resolves to nothing.
    void open() override;

    // The item the alias stands for (loadItem of ORIGINAL_ID, followed through
    // aliases), or null. The virtual root needs no right.
    ItemPointer resolveOriginal();

    // Writes ORIGINAL_ID into the stored row.
    void writeOriginalId();
};

// Only below a THE_FOLDER (or a class derived from it).
class FACTORY_ALIAS : public FACTORY_KIND<> {
public:
    FACTORY_ALIAS();
    // A new THE_ALIAS with ORIGINAL_ID 0; movable and copyable.
    ItemPointer createItem(int32_t id) const override;
    // The base copy, which keeps the source's ORIGINAL_ID: a copied alias stands for
    // the same original. In one transaction.
    ItemPointer createCopy(THE_ITEM* parent, const THE_ITEM& source, const qor::STRING& newName) const override;
};
