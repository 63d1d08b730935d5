/*
 * Copies attribute values in two steps: the ids of the source version's values are read to the end
 * first, then each row is copied by its own insert from a select. The steps can be called apart,
 * so ids read once serve several new items, as InheritedRows does.
 */
#include "Source/Ledra/repository/items/attribute_copies.h"

#include "Source/Ledra/repository/items/attribute_copy_statements.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/string.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/query.h"

using qor::vcl::Query;

std::vector<int32_t> attributeValueIds(int32_t itemId, int32_t itemVersion)
{
    Query values(repositoryDatabaseName, AttributeCopySql::itemValueIds);
    values.setInteger("theItem", itemId);
    values.setInteger("theVersion", itemVersion);
    values.open();
    std::vector<int32_t> ids;
    while (values.next())
        ids.push_back(values.getInteger(0));
    return ids;
}

void copyAttributeValues(int32_t itemId, int32_t itemVersion, int32_t newItemId, int32_t newItemVersion)
{
    copyAttributeValues(attributeValueIds(itemId, itemVersion), newItemId, newItemVersion);
}

void copyAttributeValues(const std::vector<int32_t>& valueIds, int32_t newItemId, int32_t newItemVersion)
{
    // No transaction is opened here; a caller that needs all copies or none must hold one.
    for (const int32_t valueId : valueIds) {
        Query copy(repositoryDatabaseName, AttributeCopySql::copyValue);
        copy.setInteger("newItem", newItemId);
        copy.setInteger("newVersion", newItemVersion);
        copy.setInteger("valueId", valueId);
        qor::vcl::insertWithNewKey(copy, {"id", "C_ATTR_VALUES", "ID"});
    }
}
