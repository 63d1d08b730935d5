#include "Source/Ledra/repository/item_loader.h"

#include "Source/Ledra/repository/item_factory.h"
#include "Source/Ledra/repository/item_kinds.h"
#include "Source/Ledra/repository/item_statements.h"
#include "Source/Ledra/repository/ledra_data_module.h"
#include "qor/vcl/query.h"

namespace {

// The object of the row at which the query stands, filled from it; null when no
// factory has the row's kind.
ItemPointer itemOfRow(const qor::vcl::Query& row)
{
    ItemPointer item = createItemOfType(row.getInteger("ITEM_TYPE"), row.getInteger("ID"));
    if (item)
        item->loadFromDataSet(row);
    return item;
}

} // namespace

ItemPointer loadItem(int32_t id)
{
    if (id < 1) {
        ItemPointer root = createItemOfType(ItemKind::virtualRoot, id);
        if (root)
            root->loadPermissions();
        return root;
    }
    qor::vcl::Query select(TLedraDataModule::databaseName, (qor::STRING(ItemSql::loadItems) + ItemSql::byId).getText());
    select.setInteger("theID", id);
    select.open();
    return select.next() ? itemOfRow(select) : nullptr;
}
