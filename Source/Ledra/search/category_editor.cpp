/*
 * Edits a category's attribute definitions in memory and stores them as a new version. Showing a
 * category fills the version list and loads the newest version; edits then work on the selected
 * definition and set the changed flag, which save needs before it writes anything. Leaving a
 * version goes through the save question first. Two counters carry the numbering: maxAttrId grows
 * with each definition created, while baseAttrId remembers the stored value it started from, so
 * that save can tell how far other clients have moved on.
 */
#include "Source/Ledra/search/category_editor.h"

#include <QString>

#include <algorithm>

#include "Source/Ledra/repository/items/child_permissions.h"
#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/search/category_editor_statements.h"
#include "Source/Ledra/search/keyword_search.h"
#include "frond/dialogs.h"
#include "qor/number_text.h"
#include "qor/vcl/database.h"
#include "qor/vcl/next_key.h"
#include "qor/vcl/query.h"
#include "qor/vcl/transaction.h"
#include "qor/vcl/users.h"

using qor::STRING;
using qor::vcl::Query;

namespace {

// A text of its own for each caller: the counted buffer of one shared STRING would be
// copied by the threads of two saves at once.
STRING databaseName() { return STRING(TLedraDataModule::databaseName); }

// A category goes with its values only when the user may delete every one of them: See
// Contents on its item, which PostgreSQL's policies ask to reach the row, and Modify,
// Add Version, Delete Version or Delete, which they ask to delete it. Else the deletion
// would leave the values it may not delete behind a category that is gone; it is
// refused before anything is deleted.
void requireValuesDeletable(int32_t categoryId)
{
    // System administration skips both checks below.
    if (qor::vcl::currentUser.permissions & qor::vcl::systemAdministration)
        return;
    const STRING database = databaseName();
    const auto refuse = [] { throw ItemError(refusalText(Refusal::permissionDenied)); };
    // PostgreSQL's policies hide rows without See Contents from this user's queries, so the item
    // loop below would never meet those items. They are asked for separately, and one hidden value
    // is enough to refuse.
    if (searchEngineOf(qor::vcl::threadConnection(database).driverName()) == SearchEngine::postgres) {
        Query hidden(database, CategoryEditSql::hiddenValues);
        hidden.setInteger("theCategory", categoryId);
        hidden.open();
        if (hidden.next() && hidden.getInteger(0) != 0)
            refuse();
    }
    // Any one of these four bits is enough, but See Contents must come with it: See Contents plus
    // Add Version passes, Modify alone is refused.
    constexpr int32_t deleting = ItemPermission::modify | ItemPermission::addVersion |
                                 ItemPermission::deleteVersion | ItemPermission::deleteItem;
    Query items(database, CategoryEditSql::itemsWithValues);
    items.setInteger("theCategory", categoryId);
    items.open();
    while (items.next()) {
        const int32_t bits = storedItemPermissions(items.getInteger(0));
        if ((bits & ItemPermission::seeContents) == 0 || (bits & deleting) == 0)
            refuse();
    }
}

} // namespace

InvalidIntegerError::InvalidIntegerError(const STRING& text)
    : LibraryException((STRING("'") + text + "' is not a valid integer value").getText())
{
}

int32_t wholeInteger(const STRING& text)
{
    const char* digits = text.getText();
    // The comparison adds 1 to the pointer when there is a sign, else 0. For "", "+" and "-" this
    // lands on the terminator, so texts without a digit are refused before the conversion.
    const char* first = digits + (digits[0] == '+' || digits[0] == '-');
    if (*first == '\0')
        throw InvalidIntegerError(text);
    try {
        // Converts the whole text, sign included; a failed conversion is reported with the same
        // error as an empty text.
        return qor::textToNumber<int32_t>(digits);
    } catch (const qor::MathError&) {
        throw InvalidIntegerError(text);
    }
}

// ---- Categories ----

int32_t CategoryEditor::newCategoryId() { return qor::vcl::nextKey(databaseName(), "CATEGORIES", "ID"); }

void CategoryEditor::deleteCategory(int32_t categoryId)
{
    // Opened before the permission check, so check and deletions share one transaction; an
    // exception on the way leaves it uncommitted.
    qor::vcl::Transaction transaction(databaseName());
    requireValuesDeletable(categoryId);
    // The definitions go last because a value is tied to its category only through the definition
    // row its ATTR_ID names.
    for (const char* sql : {CategoryEditSql::deleteCategory, CategoryEditSql::deleteValues,
                            CategoryEditSql::deleteDefinitions}) {
        Query statement(databaseName(), sql);
        statement.setInteger("theCategory", categoryId);
        statement.execute();
    }
    transaction.commit();
}

// Resets the state but leaves beforeSave in place, so the window's hook survives a change of
// category.
void CategoryEditor::clear()
{
    category = CategoryData();
    maxVersion = 0;
    maxAttrId = 0;
    baseAttrId = 0;
    changed = false;
    shown = false;
    versionList.clear();
    versionIndex = -1;
    selection = -1;
}

void CategoryEditor::showCategory(int32_t categoryId)
{
    // Both queries finish before clear, so a failure in them leaves the category shown so far
    // untouched.
    Query row(databaseName(), CategoryEditSql::maxAttrId);
    row.setInteger("theCategory", categoryId);
    row.open();
    const int32_t storedMaxAttrId = row.next() ? row.getInteger(0) : 0;
    Query stored(databaseName(), CategoryEditSql::versions);
    stored.setInteger("theCategory", categoryId);
    stored.open();
    std::vector<int32_t> versions;
    while (stored.next())
        versions.push_back(stored.getInteger(0));

    // categoryId is a copy, which matters when purgeVersions passes category.id: this call wipes
    // that field.
    clear();
    shown = true;
    category.id = categoryId;
    // Equal counters mean that no identity has been handed out here yet.
    maxAttrId = baseAttrId = storedMaxAttrId;
    versionList = versions;
    if (versionList.empty())
        return;
    maxVersion = versionList.front();
    versionIndex = 0;
    loadVersion(versionList.front());
}

// save binds category.id in its statements, so a stale key would make it miss the row and report
// the category as not found.
void CategoryEditor::categoryKeyChanged(int32_t oldId, int32_t newId)
{
    if (shown && category.id == oldId)
        category.id = newId;
}

// ---- Versions ----

void CategoryEditor::chooseVersion(int index)
{
    if (index < 0 || index >= static_cast<int>(versionList.size()))
        return;
    const int32_t chosen = versionList[static_cast<std::size_t>(index)];
    // A save heads the list with its version and chooses it.
    const bool saved = checkSave();
    // A save puts its new version in front and moves the older ones down by one, so the old index
    // would name the wrong entry. If checkSave throws, neither the index nor the definitions have
    // changed.
    versionIndex = saved ? 0 : index;
    loadVersion(saved ? versionList.front() : chosen);
}

void CategoryEditor::loadVersion(int32_t version)
{
    // Item 0 loads definitions without values and without a permission check on an item.
    loadAttrDefinitions(category.id, version, category, 0, 0);
    selection = definitionCount() > 0 ? 0 : -1;
    changed = false;
}

// ---- The grid ----

int CategoryEditor::rowCount() const { return std::max(definitionCount(), 1); }

STRING CategoryEditor::rowText(int row) const
{
    if (definitionCount() == 0)
        return emptyRowText;
    return row >= 0 && row < definitionCount() ? category.definitions[static_cast<uint32_t>(row)].name : STRING();
}

const AttrDefinition* CategoryEditor::selected() const
{
    // Points into the definition list, so use it before the next edit or load.
    return selection >= 0 ? &category.definitions[static_cast<uint32_t>(selection)] : nullptr;
}

bool CategoryEditor::selectDefinition(int row)
{
    if (row < 0 || row >= definitionCount())
        return false;
    selection = row;
    return true;
}

// The cast shows a negative count as a large number: -1 reads 4294967295.
STRING CategoryEditor::countText(int32_t count) { return qor::formatNumber(static_cast<uint32_t>(count)); }

// ---- Edits ----

AttrDefinition& CategoryEditor::appendDefinition()
{
    // The new element keeps its row id of 0, by which save recognises a definition created here.
    // The identity is taken from maxAttrId at once and is not returned if the definition is
    // removed.
    AttrDefinition& definition = category.definitions.elementAt(category.definitions.size());
    definition.type = stringAttribute;
    definition.minCount = 1;
    definition.maxCount = 1;
    definition.required = false;
    definition.attrId = ++maxAttrId;
    selection = definitionCount() - 1;
    changed = true;
    return definition;
}

void CategoryEditor::setName(int row, const STRING& text)
{
    if (row < 0)
        return;
    // Appending selects the new definition, so below selection is the right row in both cases: row
    // 5 of a list of two edits index 2. An empty text typed there still creates a definition,
    // unnamed, and counts as a change.
    if (row >= definitionCount())
        appendDefinition();
    else
        selection = row;
    AttrDefinition& definition = category.definitions.elementAt(static_cast<uint32_t>(selection));
    if (definition.name == text)
        return;
    definition.name = text;
    changed = true;
}

void CategoryEditor::setType(int type)
{
    if (selection < 0 || type < 0 || type >= typeCount)
        return;
    AttrDefinition& definition = category.definitions.elementAt(static_cast<uint32_t>(selection));
    if (definition.type == type)
        return;
    definition.type = static_cast<uint8_t>(type);
    changed = true;
}

// Serves both count fields through a pointer to the member. The text is converted before anything
// is compared or stored, so a bad text throws with the definition and changed as they were.
void CategoryEditor::setCount(int32_t AttrDefinition::*count, const STRING& text)
{
    if (selection < 0)
        return;
    const int32_t value = wholeInteger(text);
    AttrDefinition& definition = category.definitions.elementAt(static_cast<uint32_t>(selection));
    // A count below 1 would ask the attributes window for no row or, compared there
    // without sign, for endless ones: the stored count stays.
    if (value <= 0 || definition.*count == value)
        return;
    definition.*count = value;
    changed = true;
}

void CategoryEditor::setMinCount(const STRING& text) { setCount(&AttrDefinition::minCount, text); }
void CategoryEditor::setMaxCount(const STRING& text) { setCount(&AttrDefinition::maxCount, text); }

void CategoryEditor::setRequired(bool required)
{
    if (selection < 0)
        return;
    AttrDefinition& definition = category.definitions.elementAt(static_cast<uint32_t>(selection));
    if (definition.required == required)
        return;
    definition.required = required;
    changed = true;
}

void CategoryEditor::addDefinition()
{
    AttrDefinition& definition = appendDefinition();
    // definitionCount already includes the new definition, so the first one in an empty list is
    // named "Attr 1".
    definition.name = STRING(newNamePrefix) + qor::formatNumber(definitionCount());
}

void CategoryEditor::removeDefinition()
{
    if (selection < 0)
        return;
    category.definitions.removeElementAt(static_cast<uint32_t>(selection));
    // With three definitions and the last selected, min(2, 1) selects row 1. Removing the only one
    // gives min(0, -1), which is -1, no selection.
    selection = std::min(selection, definitionCount() - 1);
    changed = true;
}

void CategoryEditor::exchange(int row, int other)
{
    // A full copy, needed because the next line overwrites this row. Position in the list is what
    // save writes as ORDER_NR, so the exchange alone changes the stored order.
    const AttrDefinition moving = category.definitions[static_cast<uint32_t>(row)];
    category.definitions.elementAt(static_cast<uint32_t>(row)) = category.definitions[static_cast<uint32_t>(other)];
    category.definitions.elementAt(static_cast<uint32_t>(other)) = moving;
    selection = other;
    changed = true;
}

void CategoryEditor::moveUp()
{
    if (upEnabled())
        exchange(selection, selection - 1);
}

void CategoryEditor::moveDown()
{
    if (downEnabled())
        exchange(selection, selection + 1);
}

// ---- Storing ----

void CategoryEditor::save()
{
    if (!changed)
        return;
    // Must run before category.id is bound: the hook may write a new category's row, and a key
    // drawn anew reaches category.id through categoryKeyChanged.
    if (beforeSave)
        beforeSave();
    const STRING database = databaseName();
    qor::vcl::Transaction transaction(database);
    Query take(database, CategoryEditSql::takeCategory);
    take.setInteger("theCategory", category.id);
    // No row updated means the category is gone. Otherwise the row stays taken until the commit,
    // so the two numbers read next cannot be moved by another save in between.
    if (take.execute() == 0)
        throw CategoryNotFoundError();

    Query row(database, CategoryEditSql::maxAttrId);
    row.setInteger("theCategory", category.id);
    row.open();
    const int32_t storedMaxAttrId = row.next() ? row.getInteger(0) : 0;
    Query highest(database, CategoryEditSql::highestVersion);
    highest.setInteger("theCategory", category.id);
    highest.open();
    const int32_t storedVersion = highest.next() ? highest.getInteger(0) : 0; // NULL without rows: 0
    // With 3 stored and 2 known here, the new version is 4. Taking the larger of both also keeps
    // the number above versions this window knew that have since been purged.
    const int32_t version = std::max(storedVersion, maxVersion) + 1;
    // What another client handed out since this window read MAX_ATTR_ID moves the
    // identities created here above it.
    const int32_t shift = std::max(0, storedMaxAttrId - baseAttrId);

    // New ids are collected aside and copied into the definitions after the commit, so a failed
    // save leaves the edits as they were, unsaved definitions still at id 0, and can be repeated.
    std::vector<int32_t> rowIds;
    std::vector<int32_t> attrIds;
    for (uint32_t position = 0; position < category.definitions.size(); ++position) {
        const AttrDefinition& definition = category.definitions[position];
        // Definitions loaded from the database keep their identity across versions; just the new
        // ones are shifted.
        attrIds.push_back(definition.id == 0 ? definition.attrId + shift : definition.attrId);
        Query insert(database, CategoryEditSql::insertDefinition);
        insert.setInteger("theCategory", category.id);
        insert.setInteger("theVersion", version);
        insert.setInteger("attrId", attrIds.back());
        insert.setText("name", definition.name);
        insert.setInteger("type", definition.type);
        insert.setInteger("orderNr", static_cast<int32_t>(position));
        insert.setInteger("required", definition.required ? 1 : 0);
        insert.setInteger("minCount", definition.minCount);
        insert.setInteger("maxCount", definition.maxCount);
        rowIds.push_back(qor::vcl::insertWithNewKey(insert, {"id", "C_ATTR_DEFS", "ID"}));
    }
    // In the example above this is max(8, 7 + 3) = 10. It counts definitions created and removed
    // again, so their identities are not reused.
    const int32_t newMaxAttrId = std::max(storedMaxAttrId, maxAttrId + shift);
    Query raise(database, CategoryEditSql::setMaxAttrId);
    raise.setInteger("maxAttrId", newMaxAttrId);
    raise.setInteger("theCategory", category.id);
    raise.execute();
    transaction.commit();

    // Stored: the window now shows the new version's rows.
    for (uint32_t position = 0; position < category.definitions.size(); ++position) {
        AttrDefinition& definition = category.definitions.elementAt(position);
        definition.id = rowIds[position];
        definition.attrId = attrIds[position];
    }
    category.version = version;
    maxVersion = version;
    maxAttrId = baseAttrId = newMaxAttrId;
    versionList.insert(versionList.begin(), version);
    versionIndex = 0;
    changed = false;
}

bool CategoryEditor::checkSave()
{
    if (!changed)
        return false;
    if (!frond::askYesNo(QString::fromLatin1(saveQuestion), QString::fromLatin1(questionCaption))) {
        // Clears the flag without restoring the definitions; chooseVersion and purgeVersions load
        // over them right afterwards.
        changed = false;
        return false;
    }
    save();
    return true;
}

void CategoryEditor::purgeVersions()
{
    // The purge runs before the save question and is not undone by its answer or by a failing
    // save. Afterwards the newest remaining version is shown, which need not be the one that was
    // chosen.
    if (versionIndex >= 0) {
        Query purge(databaseName(), CategoryEditSql::purgeVersions);
        purge.setInteger("theCategory", category.id);
        purge.setInteger("theVersion", versionList[static_cast<std::size_t>(versionIndex)]);
        purge.execute();
    }
    // Showing the category again replaces the definitions shown.
    checkSave();
    showCategory(category.id);
}
