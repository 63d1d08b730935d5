/*
 * Checks attribute values taken from page snapshots and writes them to, or removes them from, the
 * database. findInvalidValue and saveCategoryValues read texts with the same two parsers, so a
 * page that passes the check converts again when it is stored. saveCategoryValues neither opens a
 * transaction nor checks permission; its callers here do both. The two walks handle a parent
 * before its children, with a separate transaction for each item they change.
 */
#include "Source/Ledra/search/attribute_values.h"

#include <charconv>
#include <cmath>
#include <string>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/child_permissions.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/search/attribute_values_statements.h"
#include "Source/Ledra/search/category_editor.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/transaction.h"

using qor::STRING;
using qor::vcl::Query;
using qor::vcl::Transaction;
using qor::vcl::ValueKind;

namespace {

constexpr const char* addingStatus = "Adding Category to";
constexpr const char* removingStatus = "Removing Category from";

// A text of its own for each caller, so that no counted buffer is shared by threads.
STRING databaseName() { return STRING(repositoryDatabaseName); }

// Takes the item's row for the rest of the caller's transaction.
void takeItem(int32_t itemId)
{
    Query take(databaseName(), AttributeValueSql::takeItem);
    take.setInteger("theID", itemId);
    take.execute();
}

// An item's values are written only with Modify or Add Version on its stored row, the
// bits PostgreSQL's policies ask (a file another user reserved leaves See Contents
// alone); refused before anything is written.
void requireValuesWritable(int32_t itemId)
{
    if ((storedItemPermissions(itemId) & (ItemPermission::modify | ItemPermission::addVersion)) == 0)
        throw ItemError(refusalText(Refusal::permissionDenied));
}

// The values of the category that the item version holds, counted by the statement.
int32_t countValues(const char* sql, int32_t itemId, int32_t itemVersion, int32_t categoryId)
{
    Query count(databaseName(), sql);
    count.setInteger("theID", itemId);
    count.setInteger("theVersion", itemVersion);
    count.setInteger("theCategory", categoryId);
    count.open();
    return count.next() ? count.getInteger(0) : 0;
}

// The children of a walk's item as they stand now, each walked unless a stop came.
template <typename Visit>
void walkChildren(THE_ITEM& item, Visit visit)
{
    const ItemList children = item.loadChildren();
    for (uint32_t i = 0; i < children.size(); ++i) {
        // Asked before each child, so a stop between two children skips the rest here and, as the
        // calls return, in the levels above.
        if (statusSink().isStopRequested())
            return;
        if (children[i])
            visit(*children[i]);
    }
}

void addTo(THE_ITEM& item, const PageSnapshot& page)
{
    if (statusSink().setStatus(addingStatus, item.getDisplayName()))
        return;
    const int32_t version = attributeVersionOf(item);
    {
        Transaction transaction(databaseName());
        // Taken before the count, so that two clients adding the same category follow each other
        // and the second finds the first one's rows instead of inserting another set.
        takeItem(item.ID);
        if (countValues(AttributeValueSql::countCategoryValues, item.ID, version, page.categoryId) == 0) {
            // Asked only when rows would be written, so an item that already has the category
            // passes without either right and the walk goes on to its children.
            requireValuesWritable(item.ID);
            saveCategoryValues(page, item.ID, version);
            transaction.commit();
        }
    }
    // Runs after the item's transaction has closed, so a failure further down leaves this item's
    // rows stored.
    walkChildren(item, [&page](THE_ITEM& child) { addTo(child, page); });
}

void removeFrom(THE_ITEM& item, int32_t categoryId)
{
    if (statusSink().setStatus(removingStatus, item.getDisplayName()))
        return;
    int32_t version = attributeVersionOf(item);
    if (countValues(AttributeValueSql::countValuesToRemove, item.ID, version, categoryId) != 0) {
        requireValuesWritable(item.ID);
        Transaction transaction(databaseName());
        if (auto* file = dynamic_cast<THE_FILE*>(&item)) {
            file->addVersionFromStorage(version);
            // The delete must name the version just made: if 3 was current and 4 is new, version 4
            // loses the rows and 3 keeps them.
            version = attributeVersionOf(item);
        }
        Query remove(databaseName(), AttributeValueSql::deleteCategoryValues);
        remove.setInteger("theID", item.ID);
        remove.setInteger("theVersion", version);
        remove.setInteger("theCategory", categoryId);
        remove.execute();
        transaction.commit();
    }
    walkChildren(item, [categoryId](THE_ITEM& child) { removeFrom(child, categoryId); });
}

} // namespace

InvalidFloatError::InvalidFloatError(const STRING& text)
    : LibraryException((STRING("'") + text + "' is not a valid floating point value").getText())
{
}

double readNumberText(const STRING& text)
{
    const char* first = text.getText();
    const char* last = first + text.getLength();
    // std::from_chars takes no leading plus, so one is dropped: "+5" reads as 5. "+-5" and a lone
    // "+" keep theirs and are refused below.
    if (first != last && *first == '+' && first + 1 != last && first[1] != '-')
        ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // end stops at the first character not read, so "12abc" is refused for its rest; "inf" and
    // "nan" do parse and are refused as not finite.
    if (first == last || error != std::errc() || end != last || !std::isfinite(value))
        throw InvalidFloatError(text);
    return value;
}

int32_t rowCountOf(const AttrDefinition& definition)
{
    // Two stored values with a minimum of 3 give 3 rows, five give 5; maxCount does not cut the
    // result.
    const int32_t stored = static_cast<int32_t>(definition.values.size());
    const int32_t least = storedCount(definition.minCount);
    return stored > least ? stored : least;
}

std::optional<InvalidValue> findInvalidValue(const PageSnapshot& page)
{
    for (std::size_t d = 0; d < page.definitions.size(); ++d) {
        const ShownDefinition& definition = page.definitions[d];
        const bool number = definition.type == numberAttribute;
        const bool integer = definition.type == integerAttribute;
        // Rows of the other types hold nothing to check: dates and times are stored from their
        // moment instead of a text, and an optional String may be empty.
        if (!number && !integer && !(definition.type == stringAttribute && definition.required))
            continue;
        for (std::size_t r = 0; r < definition.rows.size(); ++r) {
            const STRING& text = definition.rows[r].text.text();
            std::exception_ptr failure;
            if (text.isEmpty()) {
                if (definition.required)
                    failure = std::make_exception_ptr(ValueRequiredError());
            } else {
                try {
                    if (number)
                        readNumberText(text);
                    else if (integer)
                        wholeInteger(text);
                } catch (...) {
                    // Kept instead of thrown on, so that the caller gets the row's position along
                    // with the original error to raise.
                    failure = std::current_exception();
                }
            }
            if (failure)
                return InvalidValue{static_cast<int>(d), static_cast<int>(r), failure};
        }
    }
    return std::nullopt;
}

void saveCategoryValues(const PageSnapshot& page, int32_t itemId, int32_t itemVersion)
{
    for (const ShownDefinition& definition : page.definitions) {
        for (std::size_t r = 0; r < definition.rows.size(); ++r) {
            const ShownValue& row = definition.rows[r];
            const STRING& text = row.text.text();
            Query insert(databaseName(), AttributeValueSql::insertValue);
            insert.setInteger("ITEM_ID", itemId);
            insert.setInteger("ITEM_VERSION", itemVersion);
            insert.setInteger("ATTR_ID", definition.id);
            insert.setInteger("ORDER_NR", static_cast<int32_t>(r));
            // Every value column gets a neutral value first and the switch overwrites the one that
            // fits the type, so an empty Number or Integer stays null, and an unknown type still
            // stores a row.
            insert.setNull("DATE_VALUE", ValueKind::dateTime);
            insert.setNull("INTEGER_VALUE", ValueKind::integer);
            insert.setNull("FLOAT_VALUE", ValueKind::floatingPoint);
            insert.setText("STRING_VALUE", STRING(""));
            switch (definition.type) {
            case stringAttribute:
                insert.setText("STRING_VALUE", text);
                break;
            case dateAttribute:
            case timeAttribute:
                insert.setLocalDateTime("DATE_VALUE", row.moment);
                break;
            case numberAttribute:
                if (!text.isEmpty())
                    insert.setFloat("FLOAT_VALUE", readNumberText(text));
                break;
            case integerAttribute:
                if (!text.isEmpty())
                    insert.setInteger("INTEGER_VALUE", wholeInteger(text));
                break;
            default:
                break;
            }
            qor::vcl::insertWithNewKey(insert, {"ID", "C_ATTR_VALUES", "ID"});
        }
    }
}

void saveItemValues(int32_t itemId, int32_t itemVersion, const std::vector<PageSnapshot>& pages)
{
    requireValuesWritable(itemId);
    Transaction transaction(databaseName());
    // Taken before the delete: two saves running side by side could otherwise both delete the old
    // rows and then both insert, leaving two sets.
    takeItem(itemId);
    // The delete is given no category, so a category missing from pages is gone afterwards, and an
    // empty pages leaves the item version without values.
    Query remove(databaseName(), AttributeValueSql::deleteItemValues);
    remove.setInteger("theID", itemId);
    remove.setInteger("theVersion", itemVersion);
    remove.execute();
    for (const PageSnapshot& page : pages)
        saveCategoryValues(page, itemId, itemVersion);
    transaction.commit();
}

int32_t attributeVersionOf(THE_ITEM& item)
{
    auto* file = dynamic_cast<THE_FILE*>(&item);
    if (!file)
        return 0;
    // Dropped first so that the load reads the database again; removeFrom relies on this to see
    // the version it has just added.
    file->currentVersion.reset();
    file->loadCurrentVersion();
    return file->currentVersion->version;
}

void addCategoryDown(THE_ITEM& root, const PageSnapshot& page) { addTo(root, page); }

void removeCategoryDown(THE_ITEM& root, int32_t categoryId) { removeFrom(root, categoryId); }
