// Reading categories (attribute_values.h): finding and loading a category version
// with its definitions and an item version's values.

#include <cstdio>
#include <string>

#include "Source/Ledra/repository/items/child_permissions.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/search/attribute_values.h"
#include "Source/Ledra/search/attribute_values_statements.h"
#include "qor/exceptions.h"
#include "qor/vcl/query.h"

using qor::STRING;
using qor::vcl::Query;

namespace {

// ---- Stored dates ----

// The fields of a stored date-time as they stand, not checked against the calendar.
struct StoredDateTime {
    int year;
    int month;
    int day;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// What a null date-time reads as: day 0 of the day counts, 30 December 1899.
constexpr StoredDateTime nullDateTime = {1899, 12, 30};

// "yyyy-mm-dd", then 'T' or ' ' and "hh:mm:ss" with any fraction, as both engines give
// a date-time as text. qor::InvalidConversionError for any other text.
StoredDateTime storedDateTime(const Query& query, const char* column)
{
    if (query.isNull(column))
        return nullDateTime;
    const STRING text = query.getText(column);
    const std::string stored(text.getText(), static_cast<std::size_t>(text.getLength()));
    StoredDateTime fields{};
    int used = 0;
    // %n stores how many characters were consumed and is not counted in sscanf's result, hence 3
    // for three fields. Requiring 10 turns away short forms: "2024-1-5" fills all three fields but
    // stops at 8.
    if (std::sscanf(stored.c_str(), "%4d-%2d-%2d%n", &fields.year, &fields.month, &fields.day, &used) != 3 || used != 10)
        throw qor::InvalidConversionError();
    // A bare date keeps hour, minute and second at 0. Otherwise the time is read from offset 11,
    // just past the separator, and reading stops after the seconds: "2024-03-05T14:07:09.250"
    // gives 14, 7 and 9.
    if (stored.size() > 10) {
        const char separator = stored[10];
        if ((separator != 'T' && separator != ' ') ||
            std::sscanf(stored.c_str() + 11, "%2d:%2d:%2d", &fields.hour, &fields.minute, &fields.second) != 3)
            throw qor::InvalidConversionError();
    }
    return fields;
}

// The value of the current row for a definition of that type.
qor::DynamicVar valueOf(const Query& row, uint8_t type)
{
    switch (type) {
    case stringAttribute:
        return row.getText("STRING_VALUE");
    case integerAttribute:
        if (row.isNull("INTEGER_VALUE"))
            return qor::DynamicVar();
        return static_cast<long long>(row.getLargeInteger("INTEGER_VALUE"));
    case numberAttribute:
        if (row.isNull("FLOAT_VALUE"))
            return qor::DynamicVar();
        return row.getFloat("FLOAT_VALUE");
    case dateAttribute: {
        const StoredDateTime stored = storedDateTime(row, "DATE_VALUE");
        return qor::Date(stored.day, stored.month, stored.year); // IllegalDate when no calendar date
    }
    case timeAttribute: {
        const StoredDateTime stored = storedDateTime(row, "DATE_VALUE");
        return qor::Time(stored.hour, stored.minute, stored.second);
    }
    default:
        return qor::DynamicVar();
    }
}

// An item version's values are read only for a user with See Contents on the item.
void requireValuesReadable(int32_t itemId)
{
    // Throws before any value is queried, so the callers below run it ahead of their first read.
    if ((storedItemPermissions(itemId) & ItemPermission::seeContents) == 0)
        throw ItemError(refusalText(Refusal::permissionDenied));
}

// Adds one element per stored row behind whatever definition.values already holds; nothing is
// cleared here. The definition must already carry its id and type, since the id selects the rows
// and the type selects the column. Permission is the caller's duty.
void readAttrValues(int32_t itemId, int32_t itemVersion, AttrDefinition& definition)
{
    Query query(repositoryDatabaseName, CategorySql::definitionValues);
    query.setInteger("theItem", itemId);
    query.setInteger("theVersion", itemVersion);
    // ATTR_ID in C_ATTR_VALUES refers to the ID of a C_ATTR_DEFS row, not to that table's own
    // ATTR_ID. For a definition row with ID 40 and ATTR_ID 3, 40 is bound; binding attrId would
    // pick up values of another definition.
    query.setInteger("theDefinition", definition.id);
    query.open();
    while (query.next()) {
        const qor::DynamicVar value = valueOf(query, definition.type);
        definition.values.elementAt(definition.values.size()).value = value;
    }
}

// Fills the category from one version's rows, in ORDER_NR order. An itemId of 0 asks for the
// definitions alone; with an item, one further query runs per definition. It neither checks
// permissions nor sets category.name, so both stay with the callers.
void readAttrDefinitions(int32_t categoryId, int32_t categoryVersion, CategoryData& category, int32_t itemId,
                         int32_t itemVersion)
{
    category.id = categoryId;
    category.version = categoryVersion;
    category.definitions.clear();
    Query query(repositoryDatabaseName, CategorySql::definitions);
    query.setInteger("theCategory", categoryId);
    query.setInteger("theVersion", categoryVersion);
    query.open();
    while (query.next()) {
        AttrDefinition definition;
        definition.id = query.getInteger("ID");
        definition.attrId = query.getInteger("ATTR_ID");
        definition.name = query.getText("NAME");
        definition.type = static_cast<uint8_t>(query.getInteger("TYPE"));
        definition.minCount = query.getInteger("MIN_COUNT");
        definition.maxCount = query.getInteger("MAX_COUNT");
        definition.required = query.getInteger("REQUIRED") != 0;
        // Asking for the element at index size() extends the list by one. The values are then read
        // into that stored element, because filling the local definition after the copy would lose
        // them.
        AttrDefinition& appended = category.definitions.elementAt(category.definitions.size());
        appended = definition;
        if (itemId != 0)
            readAttrValues(itemId, itemVersion, appended);
    }
}

} // namespace

// The statement joins the definitions, so a category that has none gives no row, and both results
// are 0 just as for an unknown name.
void findCategory(const STRING& categoryName, int32_t& categoryId, int32_t& version)
{
    Query query(repositoryDatabaseName, CategorySql::findCategory);
    query.setText("theCategory", categoryName);
    query.open();
    const bool found = query.next();
    categoryId = found ? query.getInteger(0) : 0;
    version = found ? query.getInteger(1) : 0;
}

void loadCategory(const STRING& categoryName, CategoryData& category, int32_t itemId, int32_t itemVersion)
{
    // Checked before the name is looked up, so a user without See Contents is refused whether or
    // not the category exists.
    if (itemId != 0)
        requireValuesReadable(itemId);
    int32_t categoryId = 0;
    int32_t version = 0;
    findCategory(categoryName, categoryId, version);
    // Returns without touching category: what the caller passed in stays there, earlier
    // definitions included.
    if (categoryId == 0 || version == 0)
        return;
    category.name = categoryName;
    readAttrDefinitions(categoryId, version, category, itemId, itemVersion);
}

// Loads exactly the version asked for. If it has no rows, id and version are still set and the
// definitions end up empty; category.name keeps its previous value.
void loadAttrDefinitions(int32_t categoryId, int32_t categoryVersion, CategoryData& category, int32_t itemId,
                         int32_t itemVersion)
{
    if (itemId != 0)
        requireValuesReadable(itemId);
    readAttrDefinitions(categoryId, categoryVersion, category, itemId, itemVersion);
}

void loadAttrValues(int32_t itemId, int32_t itemVersion, AttrDefinition& definition)
{
    requireValuesReadable(itemId);
    readAttrValues(itemId, itemVersion, definition);
}

// An item version has a category attached only through its values, so a category without any
// stored value is not listed. Several values of one category version give a single entry, while
// values pointing to two versions of a category give two.
std::vector<AttachedCategory> attachedCategoriesOf(int32_t itemId, int32_t itemVersion)
{
    requireValuesReadable(itemId);
    Query attached(repositoryDatabaseName, AttributeValueSql::attachedCategories);
    attached.setInteger("theId", itemId);
    attached.setInteger("theVersion", itemVersion);
    attached.open();
    std::vector<AttachedCategory> categories;
    while (attached.next())
        categories.push_back({attached.getInteger(0), attached.getText(1), attached.getInteger(2)});
    return categories;
}
