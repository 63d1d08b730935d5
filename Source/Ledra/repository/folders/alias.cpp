/*
 * Implements an item that stands for another one, kept as ORIGINAL_ID in its own row. Loading and
 * saving add that column to what the base item does, while icon and opening are delegated to the
 * item that resolveOriginal finds at the end of the chain. The factory creates such items and
 * copies them with their target.
 */
#include "Source/Ledra/repository/folders/alias.h"

#include <set>

#include "Source/Ledra/repository/folders/folder.h"
#include "Source/Ledra/repository/items/item_canvas.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"

namespace {

constexpr const char* updateOriginalId = "update item_tree set original_id = :originalID where id=:theId";
constexpr const char* selectOriginalId = "select original_id from item_tree where id = :theId";

constexpr ItemKindRow aliasKind = {ItemKind::alias, "ALias", ItemKindFlags::movable | ItemKindFlags::copyable,
                                   belowClass<THE_FOLDER>};

const FACTORY_ALIAS aliasFactory;

} // namespace

// ---- THE_ALIAS ----

void THE_ALIAS::save()
{
    // The base columns and ORIGINAL_ID are written by separate statements; the transaction commits
    // them together.
    qor::vcl::Transaction transaction(repositoryDatabaseName);
    THE_ITEM::save();
    writeOriginalId();
    transaction.commit();
}

void THE_ALIAS::checkOwnColumnsToSave()
{
    // The comparison is with the stored row, not with an earlier value in memory, so it reports a
    // difference only when this save would change the target.
    requireRightIfStoredDiffers(selectOriginalId, ItemPermission::modify,
                                [this](const qor::vcl::Query& stored) { return stored.getInteger(0) != ORIGINAL_ID; });
}

void THE_ALIAS::writeOriginalId()
{
    qor::vcl::Query update(repositoryDatabaseName, updateOriginalId);
    update.setInteger("originalID", ORIGINAL_ID);
    update.setInteger("theId", ID);
    updateOwnColumns(update);
}

void THE_ALIAS::loadFromDataSet(const qor::vcl::Query& row)
{
    THE_ITEM::loadFromDataSet(row);
    ORIGINAL_ID = row.getInteger("ORIGINAL_ID");
}

ItemIcon THE_ALIAS::getOverlayBitmap() { return ItemIcon::alias; }

ItemIcon THE_ALIAS::getBitmap()
{
    // An original that cannot be resolved gives no icon here, whereas open raises an error for it.
    const ItemPointer original = resolveOriginal();
    return original ? original->getBitmap() : ItemIcon::none;
}

void THE_ALIAS::open()
{
    const ItemPointer original = resolveOriginal();
    if (!original)
        throw ItemError(cannotOpenText);
    original->open();
}

// Follows ORIGINAL_ID from alias to alias until an item of another kind turns up, so callers never
// get an alias back and delegating to the result cannot loop. Null means a missing item, one
// without permissions, or a cycle.
ItemPointer THE_ALIAS::resolveOriginal()
{
    // The alias's own ID is in the set from the start: when 10 points to 20 and 20 back to 10, the
    // second insert of 10 fails and the search ends.
    std::set<int32_t> met{ID};
    int32_t next = ORIGINAL_ID;
    for (;;) {
        if (next > 0 && !met.insert(next).second)
            return nullptr; // back at an alias met before
        ItemPointer original = loadItem(next);
        // Checked at each link, so an alias in the middle of the chain without permissions hides
        // what lies behind it. Items whose ID is not positive are exempt from the permission
        // check.
        if (!original || (original->ID > 0 && original->permissions == 0))
            return nullptr;
        const auto* alias = dynamic_cast<const THE_ALIAS*>(original.get());
        if (!alias)
            return original;
        next = alias->ORIGINAL_ID;
    }
}

// ---- FACTORY_ALIAS ----

FACTORY_ALIAS::FACTORY_ALIAS() : FACTORY_KIND(aliasKind) {}

ItemPointer FACTORY_ALIAS::createItem(int32_t id) const { return make<THE_ALIAS>(id); }

ItemPointer FACTORY_ALIAS::createCopy(THE_ITEM* parent, const THE_ITEM& source, const qor::STRING& newName) const
{
    qor::vcl::Transaction transaction(repositoryDatabaseName);
    // The base copy comes first because writeOriginalId updates the row by the new item's ID. The
    // copy points at the same original as its source; the original itself is not duplicated.
    ItemPointer copy = FACTORY_BASE::createCopy(parent, source, newName);
    auto* alias = dynamic_cast<THE_ALIAS*>(copy.get());
    const auto* original = dynamic_cast<const THE_ALIAS*>(&source);
    if (alias && original) {
        alias->ORIGINAL_ID = original->ORIGINAL_ID;
        alias->writeOriginalId();
    }
    transaction.commit();
    return copy;
}
