// The editing of categories and their attribute definitions without the window, on
// both engines: the grid's rows and what the controls may do, the list edits, the
// counts, the versions a save writes (whole, in one transaction, numbered after what
// is stored), the save question, Purge Versions, deleting a category, and two
// administrators saving one category at once.

#include <gtest/gtest.h>

#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/search/category_editor.h"
#include "frond/dialogs.h"
#include "qor/vcl/users.h"
#include "tests/qor/support.h"
#include "tests/support/personal_keys.h"
#include "tests/support/repository_databases.h"
#include "tests/support/user_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

std::string text(const qor::STRING& value) { return value.getText(); }

// Every test below runs on this fixture, once per engine. It keeps one editor that the helpers
// share with the test, so a helper that shows a category changes what the test sees next. The
// members are destroyed in reverse order: the editor first, then the data module, then the
// scripted user.
class CategoryEditing : public UserRows {
protected:
    void SetUp() override
    {
        UserRows::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it has to be asked
        // for again here. On a skipped run module and editor stay null, and the test body does not
        // run.
        if (IsSkipped())
            return; // no PostgreSQL cluster in this run
        placePersonalKeys(databases.environment.data);
        module = std::make_unique<TLedraDataModule>();
        editor = std::make_unique<CategoryEditor>();
    }

    // A category row as the window's insert writes it.
    int32_t newCategory(const char* name)
    {
        const int32_t id = CategoryEditor::newCategoryId();
        // MAX_ATTR_ID starts at 0, so the first definition of the category gets identity 1. The
        // name goes between the quotes unescaped and must not contain an apostrophe.
        execute(connection(), {("insert into CATEGORIES ( ID, NAME, MAX_ATTR_ID ) values ( " + std::to_string(id) +
                                ", '" + name + "', 0 )")
                                   .c_str()});
        return id;
    }

    // The definition rows of a category: "version/order attrId name type min max required"
    // per row, by version and ORDER_NR.
    std::vector<std::string> rows(int32_t category) const
    {
        // Reads the stored rows, not the editor's list, so unsaved edits do not appear. The check
        // is an EXPECT because an ASSERT cannot be used in a function that returns a value; a
        // failed query therefore yields an empty list after the failure is recorded.
        QSqlQuery query(connection());
        EXPECT_TRUE(query.exec(QString::fromStdString(
            "select CATEGORY_VERSION, ORDER_NR, ATTR_ID, NAME, TYPE, MIN_COUNT, MAX_COUNT, REQUIRED from C_ATTR_DEFS "
            "where CATEGORY_ID = " +
            std::to_string(category) + " order by CATEGORY_VERSION, ORDER_NR")));
        std::vector<std::string> found;
        while (query.next()) {
            // The first two columns are joined by a slash and the other six each follow a space.
            // Version 1, order 1, identity 2, Gloss, type 0, counts 1 and 1, not required gives
            // "1/1 2 Gloss 0 1 1 0". A name may hold spaces itself, as in "1/1 2 Attr 2 0 1 1 0".
            std::string row = query.value(0).toString().toStdString() + "/" + query.value(1).toString().toStdString();
            for (int column = 2; column < 8; ++column)
                row += " " + query.value(column).toString().toStdString();
            found.push_back(row);
        }
        return found;
    }

    std::string maxAttrId(int32_t category) const
    {
        return firstValue(("select MAX_ATTR_ID from CATEGORIES where ID = " + std::to_string(category)).c_str());
    }

    // The grid's rows as the window shows them.
    std::vector<std::string> grid() const
    {
        std::vector<std::string> shown;
        // With no definitions the grid still has one row, shown as <EMPTY>, so this list is not
        // empty even when the definition list is.
        for (int row = 0; row < editor->rowCount(); ++row)
            shown.push_back(text(editor->rowText(row)));
        return shown;
    }

    // "name attrId type min max required" of each definition in grid order.
    std::vector<std::string> definitions() const
    {
        std::vector<std::string> shown;
        // Taken from the editor's memory, so it shows edits before they are saved; rows() is the
        // counterpart for what the database holds. There is no order number in the text because
        // the position in the list is the order.
        for (uint32_t i = 0; i < editor->category.definitions.size(); ++i) {
            const AttrDefinition& d = editor->category.definitions[i];
            shown.push_back(text(d.name) + " " + std::to_string(d.attrId) + " " + std::to_string(d.type) + " " +
                            std::to_string(d.minCount) + " " + std::to_string(d.maxCount) + " " +
                            (d.required ? "1" : "0"));
        }
        return shown;
    }

    // A category with the definitions named, saved once as version 1.
    int32_t savedCategory(const char* name, std::initializer_list<const char*> attributes)
    {
        // The editor is left showing this category with its version 1, and several tests go on
        // editing it without showing it again. A second call moves the editor to the second
        // category.
        const int32_t id = newCategory(name);
        editor->showCategory(id);
        // The row named is one past the last definition, and naming it appends a definition. For
        // Colour the list is empty and the row is 0, the <EMPTY> row; for Gloss one definition
        // exists and the row is 1.
        for (const char* attribute : attributes)
            editor->setName(editor->category.definitions.size(), attribute);
        editor->save();
        return id;
    }

    // A value stored for an item on the definition row of that attribute and version.
    void valueOn(int32_t category, int version, int attrId)
    {
        // A value's ATTR_ID refers to the ID of a definition row, not to the attribute's identity,
        // so the same attribute has a different target in each version. The row is looked up by
        // category, version and identity.
        const std::string definition = firstValue(("select ID from C_ATTR_DEFS where CATEGORY_ID = " +
                                                   std::to_string(category) + " and CATEGORY_VERSION = " +
                                                   std::to_string(version) + " and ATTR_ID = " + std::to_string(attrId))
                                                      .c_str());
        // This only leaves the helper; the calling test continues without the value.
        ASSERT_FALSE(definition.empty());
        // The coalesce gives the first value key 1 while the table is still empty.
        const std::string key = firstValue("select coalesce(max(ID), 0) + 1 from C_ATTR_VALUES");
        // The value lies on item 7, version 0. No ITEM_TREE row is made for it here; a test that
        // needs the item to exist inserts it itself.
        execute(connection(), {("insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR, STRING_VALUE ) "
                                "values ( " +
                                key + ", 7, 0, " + definition + ", 0, 'red' )")
                                   .c_str()});
    }

    // Stands in for the person at the dialogs: answerYes sets the reply to a question, seen
    // collects the texts and forms the buttons and icon of each box.
    ScriptedUser user;
    std::unique_ptr<TLedraDataModule> module;
    std::unique_ptr<CategoryEditor> editor;
};

TEST_P(CategoryEditing, ANewCategoryShowsOneEmptyRowAndTypingIntoItMakesADefinition)
{
    const int32_t other = newCategory("Other");
    const int32_t id = CategoryEditor::newCategoryId();
    EXPECT_EQ(id, other + 1);
    editor->showCategory(newCategory("Paint"));
    EXPECT_EQ(grid(), std::vector<std::string>{"<EMPTY>"});
    EXPECT_EQ(editor->maxAttrId, 0);
    EXPECT_EQ(editor->maxVersion, 0);
    EXPECT_TRUE(editor->versions().empty());
    // The calls are joined by "or", so the check holds only if every one of these controls is
    // disabled.
    EXPECT_FALSE(editor->propertiesEnabled() || editor->upEnabled() || editor->downEnabled() ||
                 editor->removeEnabled() || editor->saveEnabled());
    EXPECT_FALSE(editor->selectDefinition(0)) << "the <EMPTY> row is no definition";

    // The first name turns the <EMPTY> row into a definition with identity 1. The second, on the
    // same row, must rename it and not add another, hence one row with identity 1 below.
    editor->setName(0, "C");
    editor->setName(0, "Colour");
    EXPECT_EQ(grid(), std::vector<std::string>{"Colour"});
    EXPECT_EQ(definitions(), std::vector<std::string>{"Colour 1 0 1 1 0"});
    EXPECT_EQ(editor->selectedRow(), 0);
    EXPECT_TRUE(editor->propertiesEnabled() && editor->removeEnabled() && editor->saveEnabled());
    EXPECT_FALSE(editor->upEnabled() || editor->downEnabled());
}

TEST_P(CategoryEditing, ListEditsKeepIdentitiesAndMoveDefinitionsWhole)
{
    const int32_t id = newCategory("Paint");
    editor->showCategory(id);
    editor->setName(0, "Colour");
    editor->addDefinition();
    editor->addDefinition();
    editor->addDefinition();
    EXPECT_EQ(grid(), (std::vector<std::string>{"Colour", "Attr 2", "Attr 3", "Attr 4"}));
    EXPECT_EQ(editor->maxAttrId, 4);
    EXPECT_EQ(editor->selectedRow(), 3);
    EXPECT_FALSE(editor->downEnabled());

    // The four definitions carry identities 1 to 4. Removing row 2 takes identity 3 and leaves
    // Attr 4 in that row; removing again takes identity 4.
    ASSERT_TRUE(editor->selectDefinition(2));
    editor->removeDefinition();
    EXPECT_EQ(grid(), (std::vector<std::string>{"Colour", "Attr 2", "Attr 4"}));
    EXPECT_EQ(editor->selectedRow(), 2) << "the same row number";
    editor->removeDefinition();
    EXPECT_EQ(editor->selectedRow(), 1) << "past the end: the last row";
    // The default name counts the definitions, while the identity counts on from the highest one
    // handed out. With two definitions left the new one is called "Attr 3" but gets identity 5,
    // since 3 and 4 were used and stay used after removal.
    editor->addDefinition();
    EXPECT_EQ(grid(), (std::vector<std::string>{"Colour", "Attr 2", "Attr 3"}));
    editor->save();
    EXPECT_EQ(rows(id), (std::vector<std::string>{"1/0 1 Colour 0 1 1 0", "1/1 2 Attr 2 0 1 1 0", "1/2 5 Attr 3 0 1 1 0"}));
    EXPECT_EQ(maxAttrId(id), "5");

    // Shown again, a new definition still gets an identity never handed out.
    editor->showCategory(id);
    editor->addDefinition();
    EXPECT_EQ(editor->category.definitions[3].attrId, 6);

    // Up and Down carry every property; the selection follows; nothing at the ends.
    ASSERT_TRUE(editor->selectDefinition(0));
    // Every property gets a value other than its default, so a move that left one behind would
    // show. Colour becomes "Colour 1 3 2 5 1": identity 1, type 3, counts 2 and 5, required.
    editor->setType(numberAttribute);
    editor->setMinCount("2");
    editor->setMaxCount("5");
    editor->setRequired(true);
    // Row 0 is selected, so this changes nothing. The two moves down then carry Colour from row 0
    // to row 2, with Attr 2 and Attr 3 each going up by one.
    editor->moveUp();
    EXPECT_EQ(editor->selectedRow(), 0);
    editor->moveDown();
    editor->moveDown();
    EXPECT_EQ(editor->selectedRow(), 2);
    EXPECT_EQ(definitions(), (std::vector<std::string>{"Attr 2 2 0 1 1 0", "Attr 3 5 0 1 1 0", "Colour 1 3 2 5 1",
                                                       "Attr 4 6 0 1 1 0"}));
    editor->moveUp();
    EXPECT_EQ(editor->selectedRow(), 1);
    EXPECT_EQ(definitions()[1], "Colour 1 3 2 5 1");
    ASSERT_TRUE(editor->selectDefinition(3));
    editor->moveDown();
    EXPECT_EQ(editor->selectedRow(), 3);
}

TEST_P(CategoryEditing, EverySaveWritesAWholeNewVersion)
{
    const int32_t id = savedCategory("Paint", {"Colour", "Gloss"});
    EXPECT_EQ(rows(id), (std::vector<std::string>{"1/0 1 Colour 0 1 1 0", "1/1 2 Gloss 0 1 1 0"}));
    EXPECT_EQ(maxAttrId(id), "2");
    EXPECT_EQ(editor->versions(), std::vector<int32_t>{1});
    EXPECT_FALSE(editor->saveEnabled());

    ASSERT_TRUE(editor->selectDefinition(1));
    editor->setRequired(true);
    EXPECT_TRUE(editor->saveEnabled());
    editor->save();
    // The unchanged Colour is written again along with the changed Gloss, and the rows of version
    // 1 stay as they were: two versions of two rows.
    EXPECT_EQ(rows(id), (std::vector<std::string>{"1/0 1 Colour 0 1 1 0", "1/1 2 Gloss 0 1 1 0", "2/0 1 Colour 0 1 1 0",
                                                  "2/1 2 Gloss 0 1 1 1"}));
    // The list runs from the newest version to the oldest, and chosenVersion is a position in that
    // list, not a version number. Position 0 is therefore the newest version.
    EXPECT_EQ(editor->versions(), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(editor->chosenVersion(), 0);
    EXPECT_FALSE(editor->saveEnabled());
    EXPECT_EQ(editor->maxVersion, 2);

    // The list is read back the same way.
    editor->showCategory(id);
    EXPECT_EQ(editor->versions(), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(definitions()[1], "Gloss 2 0 1 1 1");

    // An older version chosen, edited and saved becomes the newest.
    editor->chooseVersion(1);
    EXPECT_EQ(definitions()[1], "Gloss 2 0 1 1 0");
    editor->setName(0, "Hue");
    editor->save();
    EXPECT_EQ(editor->versions(), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(rows(id).back(), "3/1 2 Gloss 0 1 1 0");
    EXPECT_EQ(rows(id)[4], "3/0 1 Hue 0 1 1 0");

    // The last definition removed: the save uses up a number without rows.
    editor->removeDefinition();
    editor->removeDefinition();
    EXPECT_EQ(grid(), std::vector<std::string>{"<EMPTY>"});
    // The editor adds 4 to its own list although no row is written: three versions of two rows
    // remain, which makes 6. Showing the category again reads the versions from the rows, so 4
    // disappears and version 3, with Hue and Gloss, is shown.
    editor->save();
    EXPECT_EQ(editor->versions(), (std::vector<int32_t>{4, 3, 2, 1}));
    EXPECT_EQ(rows(id).size(), 6u);
    editor->showCategory(id);
    EXPECT_EQ(editor->versions(), (std::vector<int32_t>{3, 2, 1}));
    editor->setName(0, "Size");
    editor->save();
    // The number used up without rows is free again: no row carries it.
    EXPECT_EQ(rows(id)[6], "4/0 1 Size 0 1 1 0");
    EXPECT_EQ(rows(id).back(), "4/1 2 Gloss 0 1 1 0");
    EXPECT_EQ(maxAttrId(id), "2");
}

TEST_P(CategoryEditing, CountsTakeWholePositiveIntegersOnly)
{
    editor->showCategory(newCategory("Paint"));
    editor->addDefinition();
    editor->save();
    // The cases depend on their order. The first sets the count to 3, and the expected 3 in the
    // following ones means the old value was kept: zero and negative numbers are ignored without
    // an error, while text that is no integer, or one too large for 32 bits, throws. The last case
    // sets 7.
    const struct {
        const char* typed;
        int32_t expected;
        const char* error;
    } cases[] = {
        {"3", 3, nullptr},  {"0", 3, nullptr}, {"-2", 3, nullptr}, {"x", 3, "'x' is not a valid integer value"},
        {"", 3, "'' is not a valid integer value"}, {"4x", 3, "'4x' is not a valid integer value"},
        {"-", 3, "'-' is not a valid integer value"}, {"99999999999", 3, "'99999999999' is not a valid integer value"},
        {"+7", 7, nullptr},
    };
    // Both setters go through the same cases by way of a member pointer, which also decides below
    // which of the two counts is compared.
    for (auto setCount : {&CategoryEditor::setMinCount, &CategoryEditor::setMaxCount}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed);
            std::string error;
            try {
                ((*editor).*setCount)(c.typed);
            } catch (const InvalidIntegerError& e) {
                error = e.what();
            }
            EXPECT_EQ(error, c.error ? c.error : "");
            // The definition added at the start has to be still selected after the save, since the
            // setters and this line work on the selection.
            const AttrDefinition& d = *editor->selected();
            EXPECT_EQ(setCount == &CategoryEditor::setMinCount ? d.minCount : d.maxCount, c.expected);
        }
        editor->setMinCount("3");
        editor->setMaxCount("3");
    }
    // The 32 bits of -1 read as an unsigned number give 4294967295.
    EXPECT_EQ(text(CategoryEditor::countText(-1)), "4294967295") << "counts show unsigned";
}

TEST_P(CategoryEditing, OnlyChangesThatDifferSetChanged)
{
    const int32_t id = savedCategory("Paint", {"Colour", "Gloss"});
    editor->showCategory(id);
    ASSERT_TRUE(editor->selectDefinition(1));
    // Each value equals the one already held, except the maximum of 0, which is refused as not
    // positive. Neither kind may mark the category as changed, or leaving it would raise a
    // needless save question.
    editor->setName(1, "Gloss");
    editor->setType(stringAttribute);
    editor->setMinCount("1");
    editor->setMaxCount("0");
    editor->setRequired(false);
    EXPECT_FALSE(editor->changed);
    editor->setType(dateAttribute);
    EXPECT_TRUE(editor->changed);
}

TEST_P(CategoryEditing, TheSaveQuestionComesOncePerSetOfChanges)
{
    const int32_t id = savedCategory("Paint", {"Colour"});
    editor->setName(0, "Hue");
    editor->save(); // versions 2 and 1
    // The answer No comes first because it must leave nothing stored: the second round then starts
    // from the same versions 2 and 1 as the first.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        user.seen.clear();
        user.answerYes = yes;
        editor->showCategory(id);
        editor->chooseVersion(1);
        EXPECT_TRUE(user.seen.empty()) << "no changes, no question";
        editor->setName(0, "Tint");
        // Choosing another version is what raises the question. On No, position 0 is version 2
        // with Hue. On Yes, the edit is first written as version 3, which takes position 0, so
        // Tint is shown.
        editor->chooseVersion(0);
        ASSERT_EQ(user.seen, std::vector<std::string>{"question: Definition changed. Do you want to save? [Ledra]"});
        EXPECT_EQ(user.forms.back(), (std::pair<int, frond::BoxIcon>{frond::buttonYes | frond::buttonNo,
                                                                     frond::BoxIcon::question}));
        EXPECT_FALSE(editor->changed);
        // Both answers clear the changed flag, so asking again finds nothing to save and the count
        // of questions stays at one.
        editor->checkSave();
        EXPECT_EQ(user.seen.size(), 1u) << "asked once";
        if (yes) {
            EXPECT_EQ(editor->versions(), (std::vector<int32_t>{3, 2, 1}));
            EXPECT_EQ(editor->chosenVersion(), 0) << "the saved version is the one shown";
            EXPECT_EQ(grid(), std::vector<std::string>{"Tint"});
            EXPECT_EQ(rows(id).back(), "3/0 1 Tint 0 1 1 0");
        } else {
            EXPECT_EQ(grid(), std::vector<std::string>{"Hue"}) << "version 2 shown, the edit discarded";
            EXPECT_EQ(rows(id).size(), 2u);
        }
    }
}

TEST_P(CategoryEditing, PurgeKeepsTheChosenVersionAndRowsThatValuesUse)
{
    const int32_t id = savedCategory("Paint", {"Colour", "Gloss"});
    const int32_t other = savedCategory("Other", {"Size"});
    editor->showCategory(id);
    // Each round saves both definitions again: version 2 holds Hue and Gloss, version 3 Tint and
    // Gloss.
    for (const char* name : {"Hue", "Tint"}) {
        editor->setName(0, name);
        editor->save();
    }
    valueOn(id, 3, 2); // Gloss of version 3 is used
    // Position 2 of {3, 2, 1} is version 1, the one to keep.
    editor->chooseVersion(2);
    ASSERT_EQ(editor->versions()[2], 1);
    editor->purgeVersions();
    // Version 2 goes entirely, and of version 3 only Tint goes. The Gloss row that is in use keeps
    // its version and its order number 1, so version 3 is left as a version of one definition.
    EXPECT_EQ(rows(id), (std::vector<std::string>{"1/0 1 Colour 0 1 1 0", "1/1 2 Gloss 0 1 1 0", "3/1 2 Gloss 0 1 1 0"}));
    EXPECT_EQ(rows(other).size(), 1u);
    EXPECT_EQ(editor->versions(), (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(editor->chosenVersion(), 0) << "shown again: the newest";
    EXPECT_EQ(grid(), std::vector<std::string>{"Gloss"});
}

TEST_P(CategoryEditing, DeletingACategoryTakesItsDefinitionsOfEveryVersionAndTheirValues)
{
    const int32_t id = savedCategory("Paint", {"Colour"});
    editor->setName(0, "Hue");
    editor->save();
    const int32_t other = savedCategory("Other", {"Size"});
    valueOn(id, 1, 1);
    valueOn(id, 2, 1);
    valueOn(other, 1, 1);
    // The values lie on an item without a row, which only System Administration may
    // delete them from.
    asAdministrator([&] { CategoryEditor::deleteCategory(id); });
    EXPECT_EQ(firstValue(("select count(*) from CATEGORIES where ID = " + std::to_string(id)).c_str()), "0");
    EXPECT_TRUE(rows(id).empty());
    EXPECT_EQ(rows(other).size(), 1u);
    // Three values were stored, two of them on the versions of Paint. The one left has to be the
    // value of the other category, which the join below checks.
    EXPECT_EQ(firstValue("select count(*) from C_ATTR_VALUES"), "1");
    const std::string otherValues =
        "select count(*) from C_ATTR_VALUES v, C_ATTR_DEFS d where v.ATTR_ID = d.ID and d.CATEGORY_ID = " +
        std::to_string(other);
    EXPECT_EQ(firstValue(otherValues.c_str()), "1");
}

// A category goes with its values only when the user may delete each of them: See
// Contents and Modify, Add Version, Delete Version or Delete on the item holding it, a
// file another user reserved leaving See Contents at most. A value on an item without
// a row, or one the user lacks the right on, keeps the category, its definitions and
// every value; System Administration needs no entry.
TEST_P(CategoryEditing, DeletingACategoryAsksTheRightToDeleteEachOfItsValues)
{
    using namespace ItemPermission;
    // Each case stores two values, one on item 7, which the user may always delete, and one on the
    // item of the case. A refusal therefore shows that a single forbidden value keeps everything,
    // the permitted value included.
    const struct {
        const char* what;
        int bits; // the user's entry on item 8; item 7 grants him every right
        int reservedBy;
        int itemOfValue;
        bool administrator;
        bool deleted;
    } cases[] = {
        {"See Contents alone", seeContents, 0, 8, false, false},
        {"Modify without See Contents", modify | addVersion | deleteVersion | deleteItem, 0, 8, false, false},
        {"Modify", seeContents | modify, 0, 8, false, true},
        {"Add Version", seeContents | addVersion, 0, 8, false, true},
        {"Delete Version", seeContents | deleteVersion, 0, 8, false, true},
        {"Delete", seeContents | deleteItem, 0, 8, false, true},
        {"reserved by another user", all, 2, 8, false, false},
        {"reserved by himself", seeContents | modify, 1, 8, false, true},
        {"an item without a row", all, 0, 9, false, false},
        {"System Administration", 0, 0, 9, true, true},
    };
    for (const int item : {7, 8})
        execute(connection(),
                {("insert into ITEM_TREE ( ID, PARENTID, COPYID, VOLUME_ID, ITEM_TYPE, NAME, CREATEDBY, CREATEDDATE, "
                  "MODIFIEDDATE, PERMISSION_ID ) values ( " +
                  std::to_string(item) + ", 1, 0, 1, 2, 'item " + std::to_string(item) + "', 1, '2020-01-01T00:00:00.000', "
                                         "'2020-01-01T00:00:00.000', 0 )")
                     .c_str()});
    // The entry -1 has every bit set and so grants every right.
    execute(connection(), {"insert into I_ACLS ( ITEM_ID, USER_ID, PERMISSIONS ) values ( 7, 1, -1 )"});
    const qor::vcl::UserOrGroup before = qor::vcl::currentUser;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t id = savedCategory(("Paint " + std::to_string(++n)).c_str(), {"Colour"});
        const std::string category = std::to_string(id);
        // Item 8 is used by all cases, so its entry and its reservation are set anew for each. The
        // user is number 1: RESERVEDBY 2 is someone else, 1 is himself, and 0 is nobody.
        execute(connection(), {"delete from I_ACLS where ITEM_ID = 8",
                               ("insert into I_ACLS ( ITEM_ID, USER_ID, PERMISSIONS ) values ( 8, 1, " +
                                std::to_string(c.bits) + " )")
                                   .c_str(),
                               ("update ITEM_TREE set RESERVEDBY = " + std::to_string(c.reservedBy) +
                                " where ID = 8")
                                   .c_str()});
        valueOn(id, 1, 1); // on item 7
        const std::string definition =
            firstValue(("select ID from C_ATTR_DEFS where CATEGORY_ID = " + category).c_str());
        // The new key is the highest one plus 1, which needs a value in the table already; the
        // call of valueOn above provides it.
        execute(connection(),
                {("insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR, STRING_VALUE ) select "
                  "max(ID) + 1, " +
                  std::to_string(c.itemOfValue) + ", 0, " + definition + ", 0, 'blue' from C_ATTR_VALUES")
                     .c_str()});
        const std::string values =
            "select count(*) from C_ATTR_VALUES where ATTR_ID = " + definition;
        // A fresh user carries over no rights from the one the fixture set up, so the entries on
        // the items decide, except in the case that grants System Administration.
        qor::vcl::currentUser = qor::vcl::UserOrGroup();
        qor::vcl::currentUser.id = 1;
        if (c.administrator)
            qor::vcl::currentUser.permissions = qor::vcl::systemAdministration;
        // The outcome comes back as text, "ok" or the exception with its message, so a refusal
        // does not leave the loop and the previous user is restored below in either case.
        EXPECT_EQ(outcome([&] { CategoryEditor::deleteCategory(id); }),
                  c.deleted ? "ok" : "ItemError: Permission denied");
        qor::vcl::currentUser = before;
        EXPECT_EQ(firstValue(("select count(*) from CATEGORIES where ID = " + category).c_str()),
                  c.deleted ? "0" : "1");
        EXPECT_EQ(rows(id).size(), c.deleted ? 0u : 1u);
        EXPECT_EQ(firstValue(values.c_str()), c.deleted ? "0" : "2");
    }
}

TEST_P(CategoryEditing, AFailedSaveWritesNothingAndKeepsTheEdits)
{
    const int32_t id = savedCategory("Paint", {"Colour"});
    // The trigger refuses only order number 2, the third row of a version. The first two inserts
    // of the save succeed before it fails, so the checks show that rows already written are taken
    // back too.
    if (GetParam() == Engine::sqlite) {
        execute(connection(), {"create trigger refuse_third before insert on C_ATTR_DEFS when new.ORDER_NR = 2 "
                               "begin select raise(abort, 'refused'); end"});
    } else {
        execute(connection(), {"create function refuse_third() returns trigger as $$ begin if new.ORDER_NR = 2 then "
                               "raise exception 'refused'; end if; return new; end $$ language plpgsql",
                               "create trigger refuse_third before insert on C_ATTR_DEFS for each row execute "
                               "function refuse_third()"});
    }
    editor->addDefinition();
    editor->addDefinition();
    EXPECT_THROW(editor->save(), qor::LibraryException);
    EXPECT_EQ(rows(id).size(), 1u) << "no row of version 2";
    // In memory the editor has handed out identities 2 and 3, but the stored maximum must not move
    // when the save fails.
    EXPECT_EQ(maxAttrId(id), "1");
    EXPECT_TRUE(editor->changed);
    EXPECT_EQ(grid(), (std::vector<std::string>{"Colour", "Attr 2", "Attr 3"}));
    EXPECT_EQ(editor->versions(), std::vector<int32_t>{1});

    // PostgreSQL requires the table when a trigger is dropped; SQLite takes the name alone.
    execute(connection(), {GetParam() == Engine::sqlite ? "drop trigger refuse_third"
                                                        : "drop trigger refuse_third on C_ATTR_DEFS"});
    editor->save();
    EXPECT_EQ(rows(id).size(), 4u) << "the same edits saved once the database takes them";
    EXPECT_EQ(rows(id).back(), "2/2 3 Attr 3 0 1 1 0");
}

TEST_P(CategoryEditing, TwoAdministratorsSavingOneCategoryWriteTwoWholeVersions)
{
    const int32_t id = savedCategory("Paint", {"Colour", "Gloss"});
    // Both windows show version 1 and add an attribute of their own.
    CategoryEditor other;
    // Both editors start with the highest identity 2, so each gives 3 to its first new definition,
    // and the other window also gives out 4. Whichever saves second has to take new numbers.
    editor->showCategory(id);
    other.showCategory(id);
    editor->setName(0, "Hue");
    editor->addDefinition();
    other.setName(1, "Shine");
    other.addDefinition();
    other.addDefinition();

    // Each thread counts itself in and waits for the other, so that neither saves before both have
    // started and the two saves can overlap.
    std::atomic<int> ready{0};
    std::vector<std::string> failures(2);
    std::vector<std::thread> clients;
    CategoryEditor* editors[] = {editor.get(), &other};
    for (int client = 0; client < 2; ++client) {
        clients.emplace_back([&, client] {
            ++ready;
            while (ready < 2)
                std::this_thread::yield();
            // An exception leaving a thread would end the whole process, so its message is kept
            // for the main thread. Each thread writes only its own element, which needs no lock.
            try {
                editors[client]->save();
            } catch (const std::exception& e) {
                failures[client] = e.what();
            }
        });
    }
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(failures, std::vector<std::string>(2));

    EXPECT_EQ(firstValue(("select count(distinct CATEGORY_VERSION) from C_ATTR_DEFS where CATEGORY_ID = " +
                          std::to_string(id))
                             .c_str()),
              "3");
    // Either window may come first. The two must differ and add up to 5, as versions 2 and 3 do,
    // and the comparisons below follow the order that happened.
    EXPECT_NE(editor->category.version, other.category.version);
    EXPECT_EQ(editor->category.version + other.category.version, 2 + 3);
    // Each version holds one window's edits whole.
    const bool editorFirst = editor->category.version == 2;
    const std::vector<std::string> mine = {"Hue", "Gloss", "Attr 3"};
    const std::vector<std::string> theirs = {"Colour", "Shine", "Attr 3", "Attr 4"};
    std::vector<std::string> version2, version3;
    std::vector<int> attrIds2, attrIds3;
    QSqlQuery query(connection());
    ASSERT_TRUE(query.exec(QString::fromStdString("select CATEGORY_VERSION, NAME, ATTR_ID from C_ATTR_DEFS where "
                                                  "CATEGORY_ID = " +
                                                  std::to_string(id) + " and CATEGORY_VERSION > 1 order by "
                                                  "CATEGORY_VERSION, ORDER_NR")));
    while (query.next()) {
        (query.value(0).toInt() == 2 ? version2 : version3).push_back(query.value(1).toString().toStdString());
        (query.value(0).toInt() == 2 ? attrIds2 : attrIds3).push_back(query.value(2).toInt());
    }
    EXPECT_EQ(version2, editorFirst ? mine : theirs);
    EXPECT_EQ(version3, editorFirst ? theirs : mine);
    // The attributes added in each window got distinct identities above 2.
    std::vector<int> added(attrIds2.begin() + 2, attrIds2.end());
    added.insert(added.end(), attrIds3.begin() + 2, attrIds3.end());
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(maxAttrId(id), "5");
    EXPECT_EQ(std::max(editor->maxAttrId, other.maxAttrId), 5);
    // Two rows of version 1, three from the window that added one attribute and four from the one
    // that added two.
    EXPECT_EQ(rows(id).size(), 2u + 3u + 4u);
}

// Runs every test of the fixture once per engine, with engineName supplying the ending of the
// test's name. The PostgreSQL runs are skipped when there is no cluster.
INSTANTIATE_TEST_SUITE_P(Engines, CategoryEditing, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
