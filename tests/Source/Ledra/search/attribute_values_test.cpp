// The attribute values of item versions without widgets, on both engines: the texts
// read back, the rows a definition shows, what Save refuses, what it stores per type,
// a save that fails or meets another one at once, and the two apply-down walks with
// their reports, a stop, an unreadable text and a file without Add Version.

#include <gtest/gtest.h>

#include <QSqlError>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/search/attribute_values.h"
#include "Source/Ledra/search/category_editor.h"
#include "qor/vcl/database.h"
#include "tests/Source/Ledra/search/attribute_values_support.h"
#include "tests/support/recording_sink.h"

namespace {

using namespace qor_test;

TEST(AttributeTexts, NumbersReadWholeInTheCLocaleAndIntegersAsCounts)
{
    // Each text goes through both readers. A decimal point is fine for a number but not for an
    // integer, a comma is refused by both, and a leading blank is not trimmed away. The empty text
    // is refused too, so callers that allow empty rows must check for them before reading.
    const struct {
        const char* text;
        std::string number;
        std::string integer;
    } cases[] = {
        {"1.5", "ok", "InvalidIntegerError: '1.5' is not a valid integer value"},
        {"12", "ok", "ok"},
        {"-3", "ok", "ok"},
        {"+2.25", "ok", "InvalidIntegerError: '+2.25' is not a valid integer value"},
        {"1,5", "InvalidFloatError: '1,5' is not a valid floating point value",
         "InvalidIntegerError: '1,5' is not a valid integer value"},
        {" 1", "InvalidFloatError: ' 1' is not a valid floating point value",
         "InvalidIntegerError: ' 1' is not a valid integer value"},
        {"inf", "InvalidFloatError: 'inf' is not a valid floating point value",
         "InvalidIntegerError: 'inf' is not a valid integer value"},
        {"", "InvalidFloatError: '' is not a valid floating point value",
         "InvalidIntegerError: '' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(outcome([&] { readNumberText(c.text); }), c.number);
        EXPECT_EQ(outcome([&] { wholeInteger(c.text); }), c.integer);
    }
    // The table only tells whether a text is accepted; this checks that the sign and the fraction
    // arrive in the result.
    EXPECT_EQ(readNumberText("+2.25"), 2.25);
    // What a stored Number shows reads back to the same value.
    for (const double value : {1.5, -0.125, 1e15, 3.0, 0.1})
        EXPECT_EQ(readNumberText(qor::DynamicVar(value).toString()), value);
}

TEST(AttributeRows, RowsAreTheLargerOfValuesAndMinimumAndNegativeCountsAreZero)
{
    // Rows are the larger of stored values and minimum, with a negative count taken as 0. Plus
    // shows while the rows are below the maximum, minus while they are above the minimum. With
    // 1..5 and 4 stored there are 4 rows and both buttons; with -1..2 and none stored there are 0
    // rows and no minus, which a minimum left at -1 would have shown.
    const struct {
        int minCount;
        int maxCount;
        uint32_t stored;
        int rows;
        bool plus;
        bool minus;
    } cases[] = {
        {2, 3, 0, 2, true, false}, {2, 3, 3, 3, false, true}, {1, 1, 0, 1, false, false},
        {1, 5, 4, 4, true, true},  {-1, 2, 0, 0, true, false}, {-5, -5, 1, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.minCount) + " " + std::to_string(c.maxCount) + " " + std::to_string(c.stored));
        AttrDefinition definition;
        definition.minCount = c.minCount;
        definition.maxCount = c.maxCount;
        // elementAt is called for its effect of creating the entry; the values themselves stay at
        // their defaults, as only their number matters here.
        for (uint32_t i = 0; i < c.stored; ++i)
            definition.values.elementAt(i);
        EXPECT_EQ(rowCountOf(definition), c.rows);
        EXPECT_EQ(addVisible(definition, c.rows), c.plus);
        EXPECT_EQ(removeVisible(definition, c.rows), c.minus);
    }
}

// A class of its own gives these tests their own suite name, separate from the walks, though both
// build on the same fixture.
class AttributeValues : public AttributeValuesTest {};

// Turns a snapshot into "definition/row failure", or "none" when it could be saved. Both numbers
// are positions counted from 0, not ids. The failure is kept as an exception pointer and is thrown
// again inside outcome, which makes the text of it.
std::string refusal(const PageSnapshot& snapshot)
{
    const std::optional<InvalidValue> invalid = findInvalidValue(snapshot);
    if (!invalid)
        return "none";
    return std::to_string(invalid->definition) + "/" + std::to_string(invalid->row) + " " +
           outcome([&] { std::rethrow_exception(invalid->failure); });
}

TEST_P(AttributeValues, SaveRefusesEmptyRequiredRowsAndUnreadableNumbers)
{
    // The first row is filled and the second is not, so the refusal must name row 1: one filled
    // row does not satisfy a required definition.
    EXPECT_EQ(refusal(page(1, {shown(1, stringAttribute, {text("a"), text("")}, true)})),
              "0/1 ValueRequiredError: Value Required");
    EXPECT_EQ(refusal(page(1, {shown(1, stringAttribute, {text("")})})), "none");
    // An empty Number row passes although readNumberText refuses an empty text, so emptiness has
    // to be settled before the text is read.
    EXPECT_EQ(refusal(page(1, {shown(1, numberAttribute, {text("")})})), "none");
    EXPECT_EQ(refusal(page(1, {shown(1, numberAttribute, {text("")}, true)})), "0/0 ValueRequiredError: Value Required");
    // The definition with id 2 is reported as 1, its position on the page.
    EXPECT_EQ(refusal(page(1, {shown(1, stringAttribute, {text("x")}), shown(2, numberAttribute, {text("1,5")})})),
              "1/0 InvalidFloatError: '1,5' is not a valid floating point value");
    EXPECT_EQ(refusal(page(1, {shown(1, integerAttribute, {text("12"), text("x")})})),
              "0/1 InvalidIntegerError: 'x' is not a valid integer value");
    // A date row carries a moment and no text, so the check for empty required rows must not look
    // at the text of this type.
    EXPECT_EQ(refusal(page(1, {shown(1, dateAttribute, {moment(2026, 3, 2, 0, 0, 0)}, true)})), "none");
}

TEST_P(AttributeValues, EachTypeIsStoredInItsColumnOrderedFromZeroPerDefinition)
{
    const ItemPointer folder = store(ItemKind::folder, "F", getCompanyVolume()->ID);
    // A folder keeps its values under version 0. The five definitions cover each type once, with
    // an empty row first for String and Number, where a row can be empty.
    saveItemValues(folder->ID, 0,
                   {page(1, {shown(10, stringAttribute, {text(""), text("two")}),
                             shown(11, numberAttribute, {text(""), text("1.5")}),
                             shown(12, integerAttribute, {text("12")}),
                             shown(13, dateAttribute, {moment(2026, 3, 2, 0, 0, 0)}),
                             shown(14, timeAttribute, {moment(1899, 12, 30, 13, 45, 7)})})});
    // valuesOf writes s'' for a null text as well, so it stands before every number and date. The
    // empty Number is stored as a row without a value, not left out, which keeps "1.5" at order 1.
    // A time is stored on the day 1899-12-30.
    EXPECT_EQ(valuesOf(folder->ID, 0),
              (std::vector<std::string>{"10/0=s''", "10/1=s'two'", "11/0=s''", "11/1=s'' f1.5", "12/0=s'' i12",
                                        "13/0=s'' d2026-03-02 00:00:00", "14/0=s'' d1899-12-30 13:45:07"}));
}

TEST_P(AttributeValues, ASaveReplacesEveryValueOfTheItemVersionUnderNewIds)
{
    const ItemPointer folder = store(ItemKind::folder, "F", getCompanyVolume()->ID);
    // Three rows with different fates: the first is replaced, the second is lost because the page
    // does not hold its definition 20, and the third belongs to version 1 and must stay.
    storeText(folder->ID, 0, 10, 0, "old");
    storeText(folder->ID, 0, 20, 0, "other category");
    storeText(folder->ID, 1, 10, 0, "another version");
    const std::string before = firstValue("select max(id) from c_attr_values");
    // The pages passed are the whole new set of the item version, so a caller that leaves a
    // category out deletes its values.
    saveItemValues(folder->ID, 0, {page(1, {shown(10, stringAttribute, {text("new")})})});
    EXPECT_EQ(valuesOf(folder->ID, 0), std::vector<std::string>{"10/0=s'new'"});
    EXPECT_EQ(valuesOf(folder->ID, 1), std::vector<std::string>{"10/0=s'another version'"});
    // The highest id is taken before the save, so a larger one shows that ids of deleted rows are
    // not used again. Both are compared as numbers, since as texts "9" would be greater than "10".
    EXPECT_GT(std::stoi(firstValue(("select id from c_attr_values where item_id = " + std::to_string(folder->ID) +
                                    " and item_version = 0")
                                       .c_str())),
              std::stoi(before));
}

TEST_P(AttributeValues, AnInsertThatFailsLeavesEveryEarlierValueInPlace)
{
    const ItemPointer folder = store(ItemKind::folder, "F", getCompanyVolume()->ID);
    storeText(folder->ID, 0, 10, 0, "kept");
    storeText(folder->ID, 0, 10, 1, "kept too");
    // Both triggers refuse the same text, but PostgreSQL needs a function for the trigger to call,
    // while SQLite takes the body inline.
    if (GetParam() == Engine::sqlite) {
        run("create trigger refuse before insert on c_attr_values when new.string_value = 'refused' "
            "begin select raise(abort, 'refused'); end");
    } else {
        run("create function refuse() returns trigger language plpgsql as $$ begin if new.string_value = 'refused' "
            "then raise exception 'refused'; end if; return new; end $$");
        run("create trigger refuse before insert on c_attr_values for each row execute function refuse()");
    }
    // The row "first" passes the trigger and only the second one is refused, so the save fails
    // part way and has work to undo.
    const std::string result = outcome([&] {
        saveItemValues(folder->ID, 0, {page(1, {shown(10, stringAttribute, {text("first"), text("refused")})})});
    });
    // The message comes from the database and differs between the engines, so only the failure
    // itself is checked.
    EXPECT_NE(result, "ok");
    // Neither "first" nor a gap may be left: the removal of the old rows and the new inserts have
    // to succeed or fail together.
    EXPECT_EQ(valuesOf(folder->ID, 0), (std::vector<std::string>{"10/0=s'kept'", "10/1=s'kept too'"}));
}

TEST_P(AttributeValues, TwoClientsSavingOneItemVersionAtOnceLeaveOneOfTheTwoSets)
{
    const ItemPointer folder = store(ItemKind::folder, "F", getCompanyVolume()->ID);
    const int id = folder->ID;
    // All 40 rows of a client carry the same text, so the number of distinct texts later tells how
    // many clients' rows are left. So many rows also make it likelier that the two saves overlap.
    auto rowsOf = [](const char* shownText) {
        std::vector<ShownValue> rows;
        for (int i = 0; i < 40; ++i)
            rows.push_back(text(shownText));
        return page(1, {shown(10, stringAttribute, rows)});
    };
    const PageSnapshot first = rowsOf("A");
    const PageSnapshot second = rowsOf("B");
    // The first round starts with no rows, the later ones with the 40 left by the round before, so
    // both the first save and a replacement are tried at once.
    for (int round = 0; round < 3; ++round) {
        std::atomic<int> ready{0};
        std::string results[2];
        auto client = [&](const PageSnapshot& snapshot, std::string& result) {
            // Each thread reports in and waits until both are there. Without this, the first could
            // finish its save before the second had even started.
            ++ready;
            while (ready < 2)
                std::this_thread::yield();
            result = outcome([&] { saveItemValues(id, 0, {snapshot}); });
        };
        // std::ref is needed because std::thread copies its arguments. Each thread writes only its
        // own result, and the results are read after both joins.
        std::thread a(client, std::cref(first), std::ref(results[0]));
        std::thread b(client, std::cref(second), std::ref(results[1]));
        a.join();
        b.join();
        EXPECT_EQ(results[0], "ok");
        EXPECT_EQ(results[1], "ok");
        const std::string sets = firstValue(("select count(*) || ':' || count(distinct string_value) from "
                                             "c_attr_values where item_id = " +
                                             std::to_string(id))
                                                .c_str());
        // One whole set gives "40:1". Two saves that both deleted before either inserted would
        // leave "80:2", and a mixture of the right size "40:2".
        EXPECT_EQ(sets, "40:1") << "round " << round;
    }
}

// ---- The walks ----

class ApplyDownWalks : public AttributeValuesTest {
protected:
    void SetUp() override
    {
        AttributeValuesTest::SetUp();
        if (IsSkipped())
            return;
        // Row ids follow from category, version and position: 110 for the old version of "Cat",
        // 120 and 121 for the new one, 210 for "Other". The old and new definitions share
        // attribute 1 but not the row id.
        oldDefs = defineCategory(1, "Cat", 1, {{1, "A", stringAttribute}});
        newDefs = defineCategory(1, "Cat", 2, {{1, "A", stringAttribute}, {2, "B", integerAttribute}});
        otherDefs = defineCategory(2, "Other", 1, {{1, "X", stringAttribute}});
        // F holding f1 and S, S holding f2 (with the old version of the category) and f3.
        top = store(ItemKind::folder, "F", getCompanyVolume()->ID);
        f1 = newFile("f1.txt", top->ID, source("f1.txt", "one"));
        sub = store(ItemKind::folder, "S", top->ID);
        f2 = newFile("f2.txt", sub->ID, source("f2.txt", "two"));
        f3 = newFile("f3.txt", sub->ID, source("f3.txt", "three"));
        storeText(f2->ID, 1, oldDefs[0], 0, "older");
        // The walks start from top, which is therefore loaded again after the rows are written.
        // The other pointers serve the tests only for their ids.
        releaseLoadedItems();
        top = loadItem(top->ID);
    }
    // The page the walks hand out, in version 2 of category 1. newValues is its stored form and
    // has to change along with it.
    PageSnapshot newPage() const
    {
        return page(1, {shown(newDefs[0], stringAttribute, {text("x")}), shown(newDefs[1], integerAttribute, {text("7")})});
    }
    std::vector<std::string> added(int item, int version) const
    {
        return valuesOf(item, version);
    }
    // With the ids from SetUp these are "120/0=s'x'" and "121/0=s'' i7"; the Integer has no text,
    // so s'' stands before it.
    std::vector<std::string> newValues() const
    {
        return {std::to_string(newDefs[0]) + "/0=s'x'", std::to_string(newDefs[1]) + "/0=s'' i7"};
    }

    // Row ids of the definitions, in the order in which SetUp lists them; stored values refer to
    // these and not to the attribute numbers.
    std::vector<int> oldDefs, newDefs, otherDefs;
    ItemPointer top, sub;
    FilePointer f1, f2, f3;
};

TEST_P(ApplyDownWalks, AddingGivesThePageToEveryItemWithoutTheCategoryDepthFirst)
{
    // The sink is not passed to the walk, so it has to exist before the call to receive the
    // reports.
    RecordingSink sink;
    addCategoryDown(*top, newPage());
    // An item is reported before its children, and S with everything below it comes after f1.txt.
    // f2.txt is reported as well although it gets no values, so the report comes before the look
    // at what the item carries.
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"Adding Category to F", "Adding Category to f1.txt",
                                                   "Adding Category to S", "Adding Category to f2.txt",
                                                   "Adding Category to f3.txt"}));
    EXPECT_EQ(valuesOf(top->ID, 0), newValues());
    EXPECT_EQ(valuesOf(f1->ID, 1), newValues());
    EXPECT_EQ(valuesOf(sub->ID, 0), newValues());
    EXPECT_EQ(valuesOf(f3->ID, 1), newValues());
    // The stored value belongs to version 1 of the category and the page to version 2. Carrying
    // any version of the category is enough to be passed over.
    EXPECT_EQ(valuesOf(f2->ID, 1), std::vector<std::string>{std::to_string(oldDefs[0]) + "/0=s'older'"})
        << "another version of the category stays";
}

TEST_P(ApplyDownWalks, AStopAtTheSecondItemLeavesTheLaterItemsAsTheyWere)
{
    RecordingSink sink;
    // The sink asks for the stop at its second report, while the walk is at f1.txt.
    sink.stopAt = 2;
    addCategoryDown(*top, newPage());
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"Adding Category to F", "Adding Category to f1.txt"}));
    // F was finished before the stop and keeps its values; a stop ends the walk but takes nothing
    // back.
    EXPECT_EQ(valuesOf(top->ID, 0), newValues());
    // f1.txt was reported and still gets nothing, so the stop takes effect between an item's
    // report and its change.
    EXPECT_TRUE(valuesOf(f1->ID, 1).empty());
    EXPECT_TRUE(valuesOf(sub->ID, 0).empty());
    EXPECT_TRUE(valuesOf(f3->ID, 1).empty());
}

TEST_P(ApplyDownWalks, AnUnreadableTextEndsTheAddWithNothingOfThatItemStored)
{
    RecordingSink sink;
    // The readable "x" stands before the unreadable "y", so a save that wrote row by row without a
    // rollback would leave the first one behind.
    const PageSnapshot bad =
        page(1, {shown(newDefs[0], stringAttribute, {text("x")}), shown(newDefs[1], integerAttribute, {text("y")})});
    EXPECT_EQ(outcome([&] { addCategoryDown(*top, bad); }), "InvalidIntegerError: 'y' is not a valid integer value");
    EXPECT_TRUE(valuesOf(top->ID, 0).empty());
}

TEST_P(ApplyDownWalks, RemovingGivesACarryingFileANewVersionThatAloneLosesTheCategory)
{
    // F carries two categories, to show that only the one named goes. f1 carries the new version
    // of it and f2, from SetUp, the old one, so the removal must go by category and not by
    // version.
    storeText(top->ID, 0, oldDefs[0], 0, "of folder");
    storeText(top->ID, 0, otherDefs[0], 0, "kept");
    storeText(f1->ID, 1, newDefs[0], 0, "of file");
    RecordingSink sink;
    removeCategoryDown(*top, 1);
    // Every item is reported, including S and f3.txt, which have nothing to remove.
    EXPECT_EQ(sink.seen.size(), 5u);
    EXPECT_EQ(sink.seen.front(), "Removing Category from F");
    EXPECT_EQ(valuesOf(top->ID, 0), std::vector<std::string>{std::to_string(otherDefs[0]) + "/0=s'kept'"})
        << "a folder loses the category in version 0";
    // Version 2 points to the same storage as version 1: only the attributes change, so the
    // content is not stored again.
    EXPECT_EQ(versionsOf(f1->fileId), "1:" + storageOf(f1->fileId, 1) + ",2:" + storageOf(f1->fileId, 1));
    EXPECT_EQ(currentOf(f1->fileId), "2");
    // A file's existing version is never stripped of its values; the loss shows only in the
    // version added, which becomes the current one.
    EXPECT_EQ(valuesOf(f1->ID, 1), std::vector<std::string>{std::to_string(newDefs[0]) + "/0=s'of file'"});
    EXPECT_TRUE(valuesOf(f1->ID, 2).empty());
    // f2 carries the category by its old definition 110 and gets its new version just the same.
    EXPECT_EQ(versionsOf(f2->fileId), "1:" + storageOf(f2->fileId, 1) + ",2:" + storageOf(f2->fileId, 1));
    EXPECT_EQ(versionsOf(f3->fileId), "1:" + storageOf(f3->fileId, 1)) << "a file without the category keeps its versions";
}

TEST_P(ApplyDownWalks, AFileWithoutAddVersionEndsTheRemovalAndTheItemsBeforeKeepTheirChange)
{
    // F has a value that can be removed before the walk gets to the files without the right. f2
    // still has its "older" value from SetUp, so it already needs a new version and the walk ends
    // there, before f3.
    storeText(top->ID, 0, oldDefs[0], 0, "of folder");
    storeText(f3->ID, 1, newDefs[0], 0, "of file");
    dropAcl(f2->ID);
    dropAcl(f3->ID);
    addAcl(f2->ID, 1, ItemPermission::seeContents);
    addAcl(f3->ID, 1, ItemPermission::seeContents);
    // top is loaded again so that the walk does not start from an item loaded before the entries
    // changed.
    releaseLoadedItems();
    top = loadItem(top->ID);
    RecordingSink sink;
    EXPECT_EQ(outcome([&] { removeCategoryDown(*top, 1); }), "ItemError: Permission denied");
    // The removal from F stays although the call ended in an exception: each item is changed by
    // itself, and the caller cannot expect the whole tree to be restored.
    EXPECT_TRUE(valuesOf(top->ID, 0).empty());
    EXPECT_EQ(valuesOf(f3->ID, 1), std::vector<std::string>{std::to_string(newDefs[0]) + "/0=s'of file'"});
    EXPECT_EQ(currentOf(f3->fileId), "1");
}

TEST_P(ApplyDownWalks, AStopAtTheSecondItemEndsTheRemovalBeforeTheLaterItems)
{
    // F, f1 and S all carry the category, so each one the walk reached would show a change. f2
    // does so from SetUp.
    storeText(top->ID, 0, oldDefs[0], 0, "of folder");
    storeText(f1->ID, 1, newDefs[0], 0, "of file");
    storeText(sub->ID, 0, oldDefs[0], 0, "below");
    RecordingSink sink;
    sink.stopAt = 2;
    removeCategoryDown(*top, 1);
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"Removing Category from F", "Removing Category from f1.txt"}));
    EXPECT_TRUE(valuesOf(top->ID, 0).empty());
    // f1.txt was reported and then the walk stopped, so no version 2 was made for it.
    EXPECT_EQ(currentOf(f1->fileId), "1");
    EXPECT_EQ(valuesOf(sub->ID, 0), std::vector<std::string>{std::to_string(oldDefs[0]) + "/0=s'below'"});
    EXPECT_EQ(valuesOf(f2->ID, 1), std::vector<std::string>{std::to_string(oldDefs[0]) + "/0=s'older'"});
}

// With id 0 neither the folder's value is deleted nor a version added to a file, so a call without
// a category chosen changes nothing.
TEST_P(ApplyDownWalks, ACategoryOfIdZeroRemovesNothing)
{
    storeText(top->ID, 0, oldDefs[0], 0, "of folder");
    RecordingSink sink;
    removeCategoryDown(*top, 0);
    EXPECT_EQ(valuesOf(top->ID, 0), std::vector<std::string>{std::to_string(oldDefs[0]) + "/0=s'of folder'"});
    EXPECT_EQ(currentOf(f1->fileId), "1");
}

// Values are written with Modify or Add Version, as PostgreSQL's policies ask; a file
// another user reserved leaves its user See Contents alone. Removing a category from a
// file adds a version, which asks Add Version besides.
TEST_P(ApplyDownWalks, ValueWritesNeedModifyOrAddVersionAndARefusalChangesNoRow)
{
    using namespace ItemPermission;
    const std::string denied = "ItemError: Permission denied";
    // The user is 1. Modify is enough to write values into an existing version, but not to remove
    // a category from a file. A reservation by user 2 overrides every right given here, while one
    // by user 1 takes nothing away.
    const struct {
        const char* what;
        int bits;
        int reservedBy;
        bool save;   // saveItemValues
        bool add;    // addCategoryDown
        bool remove; // removeCategoryDown
    } cases[] = {
        {"See Contents alone", seeContents, 0, false, false, false},
        {"Modify", seeContents | modify, 0, true, true, false},
        {"Add Version", seeContents | addVersion, 0, true, true, true},
        {"reserved by another user", seeContents | modify | addVersion, 2, false, false, false},
        {"reserved by himself", seeContents | modify | addVersion, 1, true, true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case needs a fresh file, as the removal adds versions; the counter keeps the names
        // under top apart.
        const std::string name = "w" + std::to_string(++n) + ".txt";
        FilePointer file = newFile(name.c_str(), top->ID, source(name, "w"));
        // Both ids are copied now because the pointer is given up before the item is loaded again.
        const int id = file->ID;
        const int fileId = file->fileId;
        // A key past those the earlier cases' copies drew.
        run("insert into c_attr_values ( id, item_id, item_version, attr_id, order_nr, string_value ) select "
            "coalesce(max(id), 0) + 1, " + std::to_string(id) + ", 1, " + std::to_string(newDefs[0]) +
            ", 0, 'stored' from c_attr_values");
        dropAcl(id);
        addAcl(id, 1, c.bits);
        // The reservation is written straight to the row, so it is in place without any right
        // being needed to set it.
        run("update item_tree set reservedby = " + std::to_string(c.reservedBy) + " where id = " + std::to_string(id));
        const std::vector<std::string> stored{std::to_string(newDefs[0]) + "/0=s'stored'"};
        // Item and file pointer are released first, so that loadItem gives an item with the
        // entries and the reservation written above.
        releaseLoadedItems();
        file.reset();
        const ItemPointer item = loadItem(id);
        // The item is dereferenced below, so a failed load has to end the test here.
        ASSERT_TRUE(item);
        RecordingSink sink;

        EXPECT_EQ(outcome([&] { saveItemValues(id, 1, {newPage()}); }), c.save ? "ok" : denied);
        // After a save the "stored" row is gone and the page's two values stand in its place;
        // after a refusal it must still be there, not deleted ahead of the check.
        const std::vector<std::string> saved = c.save ? newValues() : stored;
        EXPECT_EQ(valuesOf(id, 1), saved);

        // The page is one of category 2. The file already carries category 1, so a page of that
        // would be passed over and the right to write would not be tried.
        EXPECT_EQ(outcome([&] { addCategoryDown(*item, page(2, {shown(otherDefs[0], stringAttribute, {text("o")})})); }),
                  c.add ? "ok" : denied);
        // Appending at the end is right because valuesOf sorts by definition and 210 comes after
        // 120 and 121.
        std::vector<std::string> added = saved;
        if (c.add)
            added.push_back(std::to_string(otherDefs[0]) + "/0=s'o'");
        EXPECT_EQ(valuesOf(id, 1), added);

        // Category 1 is still there in each case, either as "stored" or as the saved page, so the
        // removal really needs a new version.
        EXPECT_EQ(outcome([&] { removeCategoryDown(*item, 1); }), c.remove ? "ok" : denied);
        EXPECT_EQ(valuesOf(id, 1), added) << "the stored version keeps its values";
        // Number 2 is the version made by the removal. It also shows that saving and adding before
        // it wrote into version 1 without making another.
        EXPECT_EQ(currentOf(fileId), c.remove ? "2" : "1");
    }
}

// The two plain TESTs above need no database and run once; these suites run once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, AttributeValues, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, ApplyDownWalks, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
