#pragma once
// The attribute values of an item version without widgets: the categories with their
// definitions and an item version's values as read from the database; what a page of
// the attributes window shows, taken as plain values (a page snapshot), checked and stored
// in C_ATTR_VALUES; the rows a definition shows; the version an item's values belong
// to; and the two walks of the category apply-down jobs.
//
// A snapshot is taken on the GUI thread from the page's controls; what is stored is
// what the page showed then, so a worker that stores it touches no widget, and later
// edits of the page change nothing it stores. Its texts have buffers of their own, so
// a copy may cross threads.
//
// Rewriting an item version's values is one transaction that first takes the item's
// ITEM_TREE row: a failure leaves the values as they were, and two rewrites of one item
// version follow each other, so exactly one set stays. Row ids go through
// insertWithNewKey. Statements run on the calling thread's connection to the
// repository database.

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/unshared_text.h"
#include "qor/array.h"
#include "qor/dynamic_var.h"
#include "qor/exceptions.h"
#include "qor/string.h"
#include "qor/vcl/query.h"

// ---- Categories (attribute_values_categories.cpp) ----
//
// A category (CATEGORIES) defines attributes (C_ATTR_DEFS) in numbered versions, and an
// item version holds values for them (C_ATTR_VALUES). One CategoryData is one version
// of a category with its definitions, each with the values of one item version. The
// arrays are the core library's: copying a definition copies its values. The windows
// that show them keep their controls themselves.

// The type of an attribute (C_ATTR_DEFS.TYPE), in the order of the categories
// window's type list.
enum AttributeType : uint8_t {
    stringAttribute = 0,
    dateAttribute = 1,
    timeAttribute = 2,
    numberAttribute = 3,
    integerAttribute = 4,
};

// One value: empty, a text, an integer, a float, a date or a time.
struct AttributeValue {
    qor::DynamicVar value;
};

// One attribute of a category version, from its C_ATTR_DEFS row.
struct AttrDefinition {
    qor::STRING name;
    uint8_t type = stringAttribute; // an AttributeType
    int32_t minCount = 0;
    int32_t maxCount = 0;
    int32_t id = 0; // the row's ID, which values refer to
    int32_t attrId = 0;
    bool required = false;
    qor::Array<AttributeValue> values;
};

// One version of a category.
struct CategoryData {
    qor::STRING name;
    int32_t id = 0;      // CATEGORIES.ID
    int32_t version = 0; // CATEGORY_VERSION
    qor::Array<AttrDefinition> definitions;
};

// The id of the category of that name and its highest version; 0 and 0 when no
// category has the name or it has no definition row. DatabaseError.
void findCategory(const qor::STRING& categoryName, int32_t& categoryId, int32_t& version);
// An item version's values (and which categories it holds) are read only for a user
// with See Contents on the item (storedItemPermissions): without it, for an item he may
// not see and for an id without a row alike, ItemError "Permission denied" before
// anything is read or changed.
//
// The highest version of the named category into category (its name, id, version
// and definitions, with the values of the item version unless itemId is 0); a
// category not found leaves category untouched. As loadAttrDefinitions fails.
void loadCategory(const qor::STRING& categoryName, CategoryData& category, int32_t itemId, int32_t itemVersion);
// Sets category's id and version and reads its definitions in ORDER_NR order, each
// with the values of the item version unless itemId is 0. DatabaseError; the
// failures of loadAttrValues, the definitions appended before staying.
void loadAttrDefinitions(int32_t categoryId, int32_t categoryVersion, CategoryData& category, int32_t itemId,
                         int32_t itemVersion);
// Appends the item version's values of the definition, each read by the
// definition's type (a null integer or float gives an empty value, a null text the
// empty text, a null date 30 December 1899, a null time midnight; an unknown type
// an empty value). qor::IllegalDate "Illegal Date: " day.month.year for a stored
// date that is no calendar date (the values appended before stay);
// qor::InvalidConversionError for one that is no date at all; DatabaseError.
void loadAttrValues(int32_t itemId, int32_t itemVersion, AttrDefinition& definition);

// One category that an item version holds values of, in the version they point to.
struct AttachedCategory {
    int32_t id = 0;
    qor::STRING name;
    int32_t version = 0;
};
// The categories the item version holds values of, by name. DatabaseError.
std::vector<AttachedCategory> attachedCategoriesOf(int32_t itemId, int32_t itemVersion);

// A Number text that is no floating-point number in the C locale:
// "'" text "' is not a valid floating point value".
class InvalidFloatError : public qor::LibraryException {
public:
    explicit InvalidFloatError(const qor::STRING& text);
};

// An empty row of a required String, Number or Integer definition.
class ValueRequiredError : public qor::LibraryException {
public:
    ValueRequiredError() : LibraryException("Value Required") {}
};

// One row as the page shows it: the edit's text (String, Number, Integer), or the
// picker's day at 00:00 (Date) or time of day on 30 December 1899 (Time).
struct ShownValue {
    UnsharedText text;
    qor::vcl::LocalDateTime moment;
};

// One definition of a page with its rows in order.
struct ShownDefinition {
    int32_t id = 0; // its C_ATTR_DEFS row, which the stored values point to
    uint8_t type = stringAttribute;
    bool required = false;
    std::vector<ShownValue> rows;
};

// One page: its category and what its definitions show.
struct PageSnapshot {
    int32_t categoryId = 0;
    std::vector<ShownDefinition> definitions;
};

// The first row of the page that cannot be stored: its definition and row, and the
// failure to raise.
struct InvalidValue {
    int definition = -1;
    int row = -1;
    std::exception_ptr failure;
};

// ---- Texts and counts ----

// A Number text read whole in the C locale, whatever the program's locale; a stored
// Number is shown as qor::formatFloat writes it, which this reads back.
// InvalidFloatError for any other text (an empty one included).
double readNumberText(const qor::STRING& text);
// An Integer text is read as the categories window reads a count: wholeInteger
// (category_editor.h), InvalidIntegerError for any other text.

// A stored count below 0 counts as 0.
inline int32_t storedCount(int32_t count) { return count < 0 ? 0 : count; }
// The rows a definition shows: its stored values or its minimum, whichever is larger.
int32_t rowCountOf(const AttrDefinition& definition);
// "+" shows while the rows are fewer than the maximum, "-" while the minimum is below
// them.
inline bool addVisible(const AttrDefinition& definition, int32_t rows) { return rows < storedCount(definition.maxCount); }
inline bool removeVisible(const AttrDefinition& definition, int32_t rows)
{
    return storedCount(definition.minCount) < rows;
}

// ---- Checking and storing ----

// The first row that Save refuses: an empty row of a required String, Number or
// Integer definition ("Value Required"), or a Number or Integer text that does not
// read. None when every row can be stored.
std::optional<InvalidValue> findInvalidValue(const PageSnapshot& page);

// Inserts one C_ATTR_VALUES row per row of the page, ORDER_NR from 0 per definition,
// into the caller's transaction. The conversion errors of a Number or Integer text;
// DatabaseError.
void saveCategoryValues(const PageSnapshot& page, int32_t itemId, int32_t itemVersion);

// Replaces every value of the item version, whatever its category, by the pages'
// rows: one transaction that takes the item's row, deletes and inserts. The failures
// of saveCategoryValues; nothing changes then.
void saveItemValues(int32_t itemId, int32_t itemVersion, const std::vector<PageSnapshot>& pages);

// The version an item's values belong to: a THE_FILE's current number (read anew),
// 0 for every other item. DatabaseError.
int32_t attributeVersionOf(THE_ITEM& item);

// ---- The apply-down walks (reports and stop through the status sink) ----

// "Adding Category to" each item of the subtree, depth first from the root: an item
// version without any value of the page's category gets the page's rows, in a
// transaction per item; the others stay as they are. A stop skips the rest.
void addCategoryDown(THE_ITEM& root, const PageSnapshot& page);
// "Removing Category from" each item of the subtree: an item version holding values of
// the category loses them; a THE_FILE first gets a new current version sharing its
// content (addVersionFromStorage), which alone loses them; new version and delete in
// one transaction per item. ItemError "Permission denied" for a file without Add
// Version ends the walk; the items before keep their change.
void removeCategoryDown(THE_ITEM& root, int32_t categoryId);
