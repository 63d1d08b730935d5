#pragma once
// CategoryEditor: the state and rules of the categories window without its widgets.
// It holds one version of the current category's attribute definitions as they are
// edited, the list of the category's versions, the selected definition and what the
// window's controls may do; it stores the edited list as a new version of the
// category, purges the versions that no value uses and deletes whole categories. The
// window (TCategoriesForm) shows its state after every call and hands it every edit.
//
// Stored values keep pointing at the definition rows of the version they were entered
// with, so a version is written whole or not at all: a save is one transaction. The
// save takes the category's row first, which serializes two administrators saving one
// category at once (PostgreSQL's row lock, SQLite's write lock), and then numbers the
// new version and the attributes created in this window after what is stored, so two
// saves give two complete versions with distinct identities. Alone, the numbers are
// the window's own: the version after the highest it knows, the identities it handed
// out.
//
// Statements run on the calling thread's connection to the repository database
// (TLedraDataModule::databaseName); the save question goes through frond::askYesNo.

#include <cstdint>
#include <functional>
#include <vector>

#include "Source/Ledra/search/attribute_values.h"
#include "qor/exceptions.h"
#include "qor/string.h"

// The failure of a count field's text that is no whole integer (an empty one included):
// "'" text "' is not a valid integer value".
class InvalidIntegerError : public qor::LibraryException {
public:
    explicit InvalidIntegerError(const qor::STRING& text);
};

// The text as a whole integer of 32 bits: an optional sign and decimal digits, nothing
// else. InvalidIntegerError otherwise.
int32_t wholeInteger(const qor::STRING& text);

// A save of a category whose row is gone (another administrator deleted it).
class CategoryNotFoundError : public qor::LibraryException {
public:
    CategoryNotFoundError() : LibraryException("Category not found") {}
};

class CategoryEditor {
public:
    // The one grid row shown when the version has no definition.
    static constexpr const char* emptyRowText = "<EMPTY>";
    // "Attr " and the new definition's one-based position.
    static constexpr const char* newNamePrefix = "Attr ";
    static constexpr const char* saveQuestion = "Definition changed. Do you want to save?";
    static constexpr const char* questionCaption = "Ledra";
    // The type list; an entry's index is its type code (AttributeType).
    static constexpr const char* typeNames[] = {"String", "Date", "Time", "Number", "Integer"};
    static constexpr int typeCount = sizeof(typeNames) / sizeof(typeNames[0]);

    CategoryEditor() = default;

    // ---- The state ----
    // The version being edited: its definitions in grid order; id is the current
    // category's, version the version loaded or last saved. A definition created here
    // has no row id (0) until it is saved.
    CategoryData category;
    // The highest version of the current category; 0 when it has none.
    int32_t maxVersion = 0;
    // The highest attribute identity handed out in the current category, raised by
    // every definition created here.
    int32_t maxAttrId = 0;
    // The definitions differ from what is stored.
    bool changed = false;

    // ---- Categories ----
    // The key of a new category row: CATEGORIES' largest ID plus one. DatabaseError.
    static int32_t newCategoryId();
    // Deletes the category in one transaction: its row, its definition rows of every
    // version and the values that point to them. ItemError "Permission denied" unless
    // the user has See Contents and Modify, Add Version, Delete Version or Delete on
    // every item holding one of the values (System Administration needs none);
    // DatabaseError; nothing is deleted then.
    static void deleteCategory(int32_t categoryId);

    // Nothing shown and no changes, as the window starts.
    void clear();
    // Whether the category of that id is the one shown.
    bool isShowing(int32_t categoryId) const { return shown && category.id == categoryId; }
    // Shows the category: maxAttrId its stored MAX_ATTR_ID (0 without a row), the
    // version list refilled from its stored versions, highest first, and the newest
    // loaded; without versions no definitions. Clears changed without asking: the
    // question belongs to what leaves the category. DatabaseError.
    void showCategory(int32_t categoryId);
    // The row of the category being edited was written under another key (a new row
    // whose key another client took first): the editor follows it.
    void categoryKeyChanged(int32_t oldId, int32_t newId);

    // ---- Versions ----
    // The version list, highest first, and the index of the chosen entry (-1: none).
    const std::vector<int32_t>& versions() const { return versionList; }
    int chosenVersion() const { return versionIndex; }
    // The list's choice: the save question, then that version loaded, its first
    // definition selected, changed cleared. When the question saved the edits, the
    // version shown is the one just saved, at the top of the list. An index outside
    // the list does nothing. The failures of checkSave (nothing loaded then) and
    // DatabaseError.
    void chooseVersion(int index);

    // ---- The grid of definitions ----
    // One row per definition, or the one row "<EMPTY>" without any.
    int rowCount() const;
    qor::STRING rowText(int row) const;
    // The selected definition's row, -1 when none is selected.
    int selectedRow() const { return selection; }
    const AttrDefinition* selected() const;
    // Selects the definition of the row; false, and the selection as it was, for a
    // row that is no definition. Showing it is no edit.
    bool selectDefinition(int row);

    // What the window's controls may do now: the type, the counts and Required while
    // a definition is selected; Up above the first, Down above the last; Remove with
    // a definition; Save while changed.
    bool propertiesEnabled() const { return selection >= 0; }
    bool upEnabled() const { return selection > 0; }
    bool downEnabled() const { return selection >= 0 && selection + 1 < definitionCount(); }
    bool removeEnabled() const { return definitionCount() > 0; }
    bool saveEnabled() const { return changed; }

    // A count as the fields show it: its unsigned decimal.
    static qor::STRING countText(int32_t count);

    // ---- Edits: each one that changes a definition sets changed ----
    // The text typed into the row's cell becomes the definition's name (a change only
    // when it differs); a row past the last definition (the "<EMPTY>" row) first gets
    // a definition as New makes one, without the generated name. The row is selected.
    void setName(int row, const qor::STRING& text);
    // The selected definition's type code (an index of typeNames).
    void setType(int type);
    // The count fields' texts, read as whole integers: 0 and below keep the stored
    // count, any other value replaces it. InvalidIntegerError for a text that is no
    // integer of 32 bits; the count stays. Nothing without a selection.
    void setMinCount(const qor::STRING& text);
    void setMaxCount(const qor::STRING& text);
    void setRequired(bool required);
    // New: a definition at the end named "Attr " and its position, String, counts 1
    // and 1, not required, with the identity maxAttrId + 1 (which becomes maxAttrId);
    // selected.
    void addDefinition();
    // Remove: the selected definition goes; the same row is selected, or the last one
    // when that is past the end. Its identity is not handed out again.
    void removeDefinition();
    // Up and Down: the selected definition changes places with its neighbour, all its
    // properties with it, and stays selected. Nothing at the first row (Up) or the last
    // (Down).
    void moveUp();
    void moveDown();

    // ---- Storing ----
    // Writes the definitions as a new version of the category, in one transaction:
    // the category's row taken, the version numbered after the highest stored (and
    // after maxVersion), the identities created here given above the stored
    // MAX_ATTR_ID, one C_ATTR_DEFS row per definition in grid order (ORDER_NR from 0,
    // ID drawn for each), MAX_ATTR_ID raised. Then the new number heads the version
    // list, chosen, and changed is cleared. Nothing while changed is clear.
    // CategoryNotFoundError when the category's row is gone; DatabaseError. On a
    // failure nothing is written and the edits stay as they were, changed set.
    void save();
    // Runs first in every save that writes, before anything is read: the window posts
    // a pending change of the category's row there (a new category is written first;
    // categoryKeyChanged follows a key drawn anew). What it throws ends the save.
    std::function<void()> beforeSave;
    // The save question: with changes, "Definition changed. Do you want to save?"
    // ("Ledra", question icon, Yes and No); Yes saves, No discards the changes (the
    // definitions stay shown until they are replaced). Nothing without changes. True
    // when it saved. The failures of save, the changes kept.
    bool checkSave();
    // Purge Versions: the category's definition rows of every version but the chosen
    // one that no value points to are deleted (none when no version is chosen); then,
    // as the category is shown again, the save question. DatabaseError and the
    // failures of checkSave, the category not shown again then.
    void purgeVersions();

private:
    int definitionCount() const { return static_cast<int>(category.definitions.size()); }
    void loadVersion(int32_t version);
    AttrDefinition& appendDefinition();
    void exchange(int row, int other);
    void setCount(int32_t AttrDefinition::*count, const qor::STRING& text);

    bool shown = false;
    std::vector<int32_t> versionList;
    int versionIndex = -1;
    int selection = -1;
    // MAX_ATTR_ID as it stood when the category was shown or last saved: the identities
    // above it were handed out here.
    int32_t baseAttrId = 0;
};
