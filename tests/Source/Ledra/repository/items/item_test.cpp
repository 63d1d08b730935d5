// The item row on both engines: what a save stores (volume, access-control entries,
// dates, the untouched creation date), two clients saving below one parent, the
// volume carried to every row below, the failures and what they leave, refused
// names, and the helpers (extension, display paths, trash and archive, assigned user).

#include <gtest/gtest.h>

#include <QLocale>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Source/Ledra/repository/items/inherited_rows.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_name.h"
#include "Source/Ledra/repository/items/item_path_cache.h"
#include "frond/silent_abort.h"
#include "qor/vcl/transaction.h"
#include "tests/support/item_rows.h"

namespace {

using namespace qor_test;
using qor::STRING;

// A kind whose permission slot fails as the test asks, to see how save reports it.
constexpr int failingKind = 902;

// What the next permission load of a FailingItem throws; none lets the load run as usual.
enum class Failure { none, emptyMessage, integer, silentAbort };
// Used once: the next loadPermissions of any FailingItem takes the value and puts none back, so a
// test sets it right before the save that should fail.
Failure nextFailure = Failure::none;

class FailingItem : public StandInItem {
public:
    using StandInItem::StandInItem;
    // save reaches this after its insert, so a throw here shows whether the row goes back and how
    // the cause is worded.
    int32_t loadPermissions() override
    {
        // Reset before the throw, not after it, because nothing behind a throw runs; otherwise the
        // failure would stay armed for the next item.
        const Failure failure = std::exchange(nextFailure, Failure::none);
        switch (failure) {
        case Failure::emptyMessage:
            throw std::runtime_error("");
        case Failure::integer:
            // An int is no std::exception, so only a catch-all handler sees it and there is no
            // text to read from it.
            throw 42;
        case Failure::silentAbort:
            throw frond::SilentAbort("Canceled");
        case Failure::none:
            break;
        }
        return THE_ITEM::loadPermissions();
    }
};

class ItemSave : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        // A skip in the base SetUp returns only from that function. Without this check the lines
        // below would run for a test that is already skipped.
        if (IsSkipped())
            return;
        // Must be registered before a test calls make with failingKind, since an item is built
        // through the factory of its kind.
        standInKind<FailingItem>(failingKind, "Failing Kind", 0);
    }

    // Writes the row by SQL, past the item objects, so an acl already held in memory does not
    // change with it.
    void addAcl(int item, int user, int bits)
    {
        execute(connection(), {("insert into i_acls ( item_id, user_id, permissions ) values ( " + std::to_string(item) +
                                ", " + std::to_string(user) + ", " + std::to_string(bits) + " )")
                                   .c_str()});
    }
};

TEST_P(ItemSave, ANewTopLevelItemIsItsOwnVolumeWithOneFullEntryForItsCreator)
{
    const ItemPointer root = folder("Projects");
    // Fatal, because the checks below look up the row by this id.
    ASSERT_GT(root->ID, 0);
    EXPECT_EQ(root->VOLUME_ID, root->ID);
    EXPECT_EQ(root->loadedVolumeId, root->ID);
    EXPECT_EQ(columnOf(root->ID, "volume_id"), std::to_string(root->ID));
    EXPECT_EQ(columnOf(root->ID, "item_type"), std::to_string(testContainerKind));
    EXPECT_EQ(columnOf(root->ID, "createdby"), "1");
    // aclOf lists user:bits pairs joined by commas. -1 has all bits set, which is the full entry,
    // and 1 is the user who saved the item.
    EXPECT_EQ(aclOf(root->ID), "1:-1");
    EXPECT_TRUE(root->aclModified) << "only loadAcl clears it";
}

TEST_P(ItemSave, AChildCopiesItsParentsOwnEntriesOrGetsTheCreatorsFullEntry)
{
    logInAsAdministrator(1); // the children are made below folders that grant alice nothing
    const ItemPointer root = folder("Projects");
    const ItemPointer elsewhere = folder("Elsewhere");
    const ItemPointer withOwn = folder("With own entries", root->ID);
    const ItemPointer withNone = folder("Without entries", root->ID);
    // Saving the two folders gave them entries of their own; these go first so that the parents
    // hold exactly what the test adds, or nothing.
    execute(connection(), {("delete from i_acls where item_id in (" + std::to_string(withOwn->ID) + ", " +
                            std::to_string(withNone->ID) + ")")
                               .c_str()});
    addAcl(withOwn->ID, 2, 0x3);
    addAcl(withOwn->ID, 5, 0x1);
    // The parent takes its permissions from another item; its own rows still are what
    // a child copies.
    execute(connection(), {("update item_tree set permission_id = " + std::to_string(elsewhere->ID) +
                            " where id = " + std::to_string(withOwn->ID))
                               .c_str()});

    const ItemPointer first = folder("child", withOwn->ID);
    // User 2 with bits 0x3 and user 5 with 0x1, straight from the parent's rows. Had the copy
    // followed permission_id, the child would show the entry of Elsewhere, 1:-1.
    EXPECT_EQ(aclOf(first->ID), "2:3,5:1");
    // The volume is the top-level item's id, passed down through the parent, not the id of the
    // direct parent.
    EXPECT_EQ(first->VOLUME_ID, root->ID);
    const ItemPointer second = folder("child", withNone->ID);
    EXPECT_EQ(aclOf(second->ID), "1:-1");
}

// A walk that saves many new children in one transaction reads each parent's entries
// and values once: every child still takes its own parent's, and a write of a parent's
// entries inside the transaction reaches the children saved after it.
TEST_P(ItemSave, InOneScopeEachNewChildTakesItsOwnParentsEntriesAndValuesAsTheyStand)
{
    logInAsAdministrator(1); // the children are made below folders that grant alice nothing
    const ItemPointer first = folder("First");
    const ItemPointer second = folder("Second");
    // Drops what the parent has before adding, so that it ends with this single entry.
    const auto setEntry = [&](const ItemPointer& parent, int user, int bits) {
        dropAcl(parent->ID);
        addAcl(parent->ID, user, bits);
    };
    setEntry(first, 2, 0x3);
    setEntry(second, 5, 0x1);
    // The value goes between quotes as it is, so it must not contain a quote itself. Version 0 is
    // the one valuesOf reads back.
    const auto addValue = [&](int id, const ItemPointer& item, const char* value) {
        run("insert into C_ATTR_VALUES ( ID, ITEM_ID, ITEM_VERSION, ATTR_ID, ORDER_NR, STRING_VALUE ) values ( " +
            std::to_string(id) + ", " + std::to_string(item->ID) + ", 0, 21, 1, '" + value + "' )");
    };
    addValue(1, first, "of first");
    addValue(2, second, "of second");

    std::vector<int> children;
    {
        qor::vcl::Transaction transaction(databaseName);
        // Declared after the transaction and therefore destroyed before it, so what was read
        // inside the transaction does not outlive it.
        const InheritedRows inherited;
        // Going back to the first parent after the second shows that the remembered rows belong to
        // their parent and are not simply those read last.
        for (const ItemPointer& parent : {first, second, first})
            children.push_back(folder(("child " + std::to_string(children.size())).c_str(), parent->ID)->ID);
        first->acl.clear();
        first->acl.elementAt(0) = AclEntry{7, 0x1};
        // save writes the entries only while this is set, so a changed acl needs it.
        first->aclModified = true;
        first->save();
        // The entries of this parent were already read for two children. This child must get the
        // new 7:1, not the remembered 2:3.
        children.push_back(folder("after the parent's save", first->ID)->ID);
        // Without the commit the end of the block would roll back the children and the parent's
        // new entry together.
        transaction.commit();
    }

    const auto valuesOf = [&](int item) {
        return firstValue(("select STRING_VALUE from C_ATTR_VALUES where ITEM_VERSION = 0 and ITEM_ID = " +
                           std::to_string(item))
                              .c_str());
    };
    std::vector<std::string> taken;
    for (const int child : children)
        taken.push_back(aclOf(child) + " " + valuesOf(child));
    // The last child pairs the rewritten entry with the unchanged value: the parent's save
    // replaced 2:3 by 7:1 but left its attribute value alone.
    EXPECT_EQ(taken, (std::vector<std::string>{"2:3 of first", "5:1 of second", "2:3 of first", "7:1 of first"}));
}

TEST_P(ItemSave, OwnEntriesGiveWayToTheSavingUsersFullEntryWhenPermissionsComeFromElsewhere)
{
    const ItemPointer source = folder("Source");
    const ItemPointer item = folder("Mirror");
    item->acl.clear();
    item->acl.elementAt(0) = AclEntry{5, 0x3};
    item->aclModified = true;
    item->save();
    EXPECT_EQ(aclOf(item->ID), "5:3");

    logInAsAdministrator(2); // bob has no entry that lets him change the item's permissions
    // A PERMISSION_ID other than 0 names the item the permissions come from, which makes the
    // item's own entry 5:3 meaningless.
    item->PERMISSION_ID = source->ID;
    item->save();
    // The entry belongs to user 2, who saves now, not to user 1, who created the item.
    EXPECT_EQ(aclOf(item->ID), "2:-1");
    // The list in memory is emptied although the table holds one row, so the two differ after such
    // a save.
    EXPECT_EQ(item->acl.size(), 0u);
}

TEST_P(ItemSave, EverySaveRewritesTheEntriesUntilTheyAreLoadedAgain)
{
    logInAsAdministrator(1); // without any entry alice could not write the item's
    const ItemPointer item = folder("Projects");
    execute(connection(), {"delete from i_acls"});
    // The first save left aclModified set, so this one writes the entry again although the test
    // has not touched the acl.
    item->save();
    EXPECT_EQ(aclOf(item->ID), "1:-1");
    // Reads the entry just rewritten and clears aclModified, so the next save leaves i_acls alone
    // and the second delete stays visible.
    item->loadAcl();
    execute(connection(), {"delete from i_acls"});
    item->save();
    EXPECT_EQ(aclOf(item->ID), "") << "loadAcl cleared aclModified";
}

TEST_P(ItemSave, DatesKeepTheirMillisecondsAndAnUpdateKeepsTheCreationDate)
{
    // The date has to be kept as plain wall-clock time. A trip through UTC would move 02:30 in a
    // zone whose clocks jump over that hour.
    const double created = itemDateOf({2024, 3, 31, 2, 30, 15, 123}); // in the hour the clocks skip here
    ItemPointer item = make(testContainerKind, "Dated");
    item->createdDate = created;
    item->modifiedDate = itemDateOf({2025, 1, 2, 3, 4, 5, 999});
    // 5 * 2^32 is 21474836480; cut to 32 bits it would be 0, so a narrow column or bind shows at
    // once.
    item->reminderDate = int64_t{5} << 32; // beyond 32 bits
    // A hex escape takes in every hex digit that follows it. The r and the l after \xbc are none,
    // so the literals need no split.
    item->description = "Beschreibung f\xc3\xbcr M\xc3\xbcller";
    item->save();

    ItemPointer read = loadItem(item->ID);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->createdDate, created);
    EXPECT_EQ(read->modifiedDate, item->modifiedDate);
    EXPECT_EQ(read->reminderDate, item->reminderDate);
    EXPECT_EQ(bytes(read->description), "Beschreibung f\xc3\xbcr M\xc3\xbcller");

    // Taken before the save, as a lower bound for the modification date the update sets.
    const double before = currentItemDate();
    read->createdDate = itemDateOf({2000, 1, 1, 0, 0, 0, 0});
    read->save();
    EXPECT_GE(read->modifiedDate, before);
    // The item in memory still carries the creation date from 2000. Emptying the cache makes the
    // next load read the row instead.
    resetItemCache(nullptr);
    ItemPointer again = loadItem(item->ID);
    EXPECT_EQ(again->createdDate, created) << "an update writes no creation date";
    EXPECT_EQ(again->modifiedDate, read->modifiedDate);
}

TEST_P(ItemSave, TwoClientsSavingChildrenOfOneParentLoseNone)
{
    const ItemPointer parent = folder("Shared");
    // The threads get the bare id by value and so never share the parent object.
    const int parentId = parent->ID;
    // Sized before the threads start and not resized later; each client writes only its own
    // element, so no lock is needed.
    std::vector<std::string> failures(2);
    std::vector<std::thread> clients;
    for (int client = 0; client < 2; ++client) {
        clients.emplace_back([client, parentId, &failures] {
            // An exception that leaves a thread's function ends the whole process, so its text is
            // kept and checked after the join.
            try {
                // The client number is part of each name, as in c0-17 and c1-17, so the two never
                // collide on the rule of one name per folder.
                for (int i = 0; i < 200; ++i)
                    store(testContainerKind, ("c" + std::to_string(client) + "-" + std::to_string(i)).c_str(), parentId);
            } catch (const std::exception& e) {
                failures[client] = e.what();
            }
        });
    }
    // The join also makes the threads' writes to failures visible here, so it has to come before
    // the checks.
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(failures, std::vector<std::string>(2));
    EXPECT_EQ(firstValue(("select count(*) from item_tree where parentid = " + std::to_string(parentId)).c_str()), "400");
    // 2 * 200 children and the parent itself, each with at least one entry.
    EXPECT_EQ(firstValue("select count(distinct item_id) from i_acls"), "401");
}

TEST_P(ItemSave, AVolumeChangeReachesEveryRowBelowAlsoThoseTheUserCannotSeeAndACycleEnds)
{
    const ItemPointer top = folder("Top");
    const ItemPointer other = folder("Other");
    const ItemPointer middle = folder("Middle", top->ID);
    const ItemPointer hidden = folder("Hidden", middle->ID);
    const ItemPointer deep = folder("Deep", hidden->ID);
    // With its entries gone the user cannot see this folder, yet the volume must reach it and pass
    // through it to Deep.
    execute(connection(), {("delete from i_acls where item_id = " + std::to_string(hidden->ID)).c_str()});
    // Corrupt rows: the middle folder hangs below its own grandchild.
    execute(connection(), {("update item_tree set parentid = " + std::to_string(deep->ID) +
                            " where id = " + std::to_string(middle->ID))
                               .c_str()});

    // The rows were changed by SQL, so the cached items still have the old parents.
    resetItemCache(nullptr);
    ItemPointer moving = loadItem(middle->ID);
    ASSERT_TRUE(moving);
    // Now differs from loadedVolumeId, the volume the row was read with, and this change is what
    // save has to carry down. From Middle the way leads to Hidden, to Deep and back to Middle,
    // where the walk must stop.
    moving->VOLUME_ID = other->ID;
    moving->save();
    for (const ItemPointer& item : {middle, hidden, deep})
        EXPECT_EQ(columnOf(item->ID, "volume_id"), std::to_string(other->ID)) << bytes(item->NAME);
    // Middle no longer hangs below Top, and the change only goes down, so Top keeps its own
    // volume.
    EXPECT_EQ(columnOf(top->ID, "volume_id"), std::to_string(top->ID));
    EXPECT_EQ(moving->loadedVolumeId, other->ID);
}

TEST_P(ItemSave, ASecondChildOfOneNameIsRefusedWithoutARowAndInsertsOnceRenamed)
{
    const ItemPointer parent = folder("Parent");
    folder("Offer.doc", parent->ID);
    // Counted after the first Offer.doc is stored, so any row the refused save leaves behind would
    // show.
    const std::string rows = rowCount();
    const std::string entries = rowCount("i_acls");

    ItemPointer second = make(testContainerKind, "Offer.doc", parent->ID);
    EXPECT_EQ(outcome([&] { second->save(); }),
              "ItemError: Error creating Offer.doc\nThe folder already holds an item named Offer.doc");
    // ID back at 0 marks the item as still new. With an id left over, the save after the rename
    // would try to update a row that does not exist.
    EXPECT_EQ(second->ID, 0);
    EXPECT_EQ(second->VOLUME_ID, 0);
    EXPECT_EQ(second->loadedVolumeId, 0);
    EXPECT_EQ(rowCount(), rows);
    EXPECT_EQ(rowCount("i_acls"), entries);

    second->setName("Offer 2.doc");
    second->save();
    EXPECT_GT(second->ID, 0);
    EXPECT_EQ(columnOf(second->ID, "name"), "Offer 2.doc");
    EXPECT_EQ(second->VOLUME_ID, parent->VOLUME_ID);
}

TEST_P(ItemSave, ARenameOrAMoveOntoATakenNameIsSaidInWords)
{
    const ItemPointer parent = folder("Parent");
    folder("Offer.doc", parent->ID);
    const ItemPointer renamed = folder("Draft", parent->ID);
    // The same name is allowed here because names need to be unique only within one parent.
    const ItemPointer moved = folder("Offer.doc", folder("Elsewhere")->ID);
    const struct {
        const char* name;
        ItemPointer item;
        std::function<void(THE_ITEM&)> change;
    } cases[] = {
        {"rename", renamed, [](THE_ITEM& item) { item.setName("Offer.doc"); }},
        {"move", moved, [&](THE_ITEM& item) { item.setParent(parent.get(), true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read from the table before the change, to prove that the refused update left both
        // columns alone.
        const std::string before = columnOf(c.item->ID, "name") + " in " + columnOf(c.item->ID, "parentid");
        c.change(*c.item);
        // Both cases end as Offer.doc below Parent, hence one expected text; it says updating
        // because the items already have rows.
        EXPECT_EQ(outcome([&] { c.item->save(); }),
                  "ItemError: Error updating Offer.doc\nThe folder already holds an item named Offer.doc");
        EXPECT_EQ(columnOf(c.item->ID, "name") + " in " + columnOf(c.item->ID, "parentid"), before);
    }
}

TEST_P(ItemSave, FailuresWithoutAMessageReadUnkownAndTheSilentAbortPassesUnchanged)
{
    const struct {
        Failure failure;
        std::string expected;
    } cases[] = {
        {Failure::emptyMessage, "ItemError: Error loading ACLs Task\nUnkown"},
        {Failure::integer, "ItemError: Error loading ACLs Task\nUnkown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ItemPointer item = make(failingKind, "Task");
        // Set after make and directly before the save, since the first permission load uses it up.
        nextFailure = c.failure;
        EXPECT_EQ(outcome([&] { item->save(); }), c.expected);
        EXPECT_EQ(item->ID, 0);
        // No other item is stored in this test, so the count can be compared with 0 outright.
        EXPECT_EQ(rowCount(), "0") << "the insert went back with the failure";
        EXPECT_EQ(rowCount("i_acls"), "0");
    }
    ItemPointer item = make(failingKind, "Task");
    nextFailure = Failure::silentAbort;
    // Caught by its own type, since what matters is that save does not wrap it in an ItemError;
    // any other exception leaves the body and fails the test.
    try {
        item->save();
        ADD_FAILURE() << "no abort";
    } catch (const frond::SilentAbort& abort) {
        EXPECT_STREQ(abort.what(), "Canceled");
    }
    EXPECT_EQ(rowCount(), "0");
}

TEST_P(ItemSave, AnUpdateOfARowThatIsGoneFails)
{
    ItemPointer item = folder("Purged elsewhere");
    // The item keeps its id in memory, so save chooses an update that matches no row. That must be
    // an error, or the change would be lost unnoticed.
    execute(connection(), {"delete from item_tree"});
    item->description = "changed";
    EXPECT_EQ(outcome([&] { item->save(); }), "ItemError: Error updating Purged elsewhere\nItem not found");
}

TEST_P(ItemSave, ACallersRollbackUndoesTheSaveInMemoryToo)
{
    ItemPointer item = make(testContainerKind, "Inside");
    {
        // Never committed: the end of the block rolls back, including the save made inside it.
        qor::vcl::Transaction outer(databaseName);
        item->save();
        EXPECT_GT(item->ID, 0);
    }
    // The rollback also resets the item. If it kept its id, the retry below would be an update and
    // fail with Item not found.
    EXPECT_EQ(item->ID, 0);
    EXPECT_EQ(item->VOLUME_ID, 0);
    EXPECT_EQ(rowCount(), "0");
    item->save();
    EXPECT_EQ(rowCount(), "1") << "a retry inserts";
}

TEST_P(ItemSave, NamesThatArePathStepsOrHoldSeparatorsOrControlsAreRefusedBeforeAnyStatement)
{
    const ItemPointer parent = folder("Parent");
    const std::string rows = rowCount();
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "line\nfeed", "tab\there", "del\x7f"}) {
        SCOPED_TRACE(name);
        ItemPointer item = make(testContainerKind, name, parent->ID);
        // The message ends with the name as given, control characters included; for the empty name
        // nothing follows the colon and space.
        EXPECT_EQ(outcome([&] { item->save(); }), std::string("ItemError: Illegal item name: ") + name);
        EXPECT_EQ(item->ID, 0);
        EXPECT_EQ(rowCount(), rows);
    }
    // Only one or two dots are path steps, so three are a plain name; the bytes of a UTF-8 umlaut
    // lie above 0x7F and pass.
    for (const char* name : {"...", "report.final.txt", "M\xc3\xbcller"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(outcome([&] { store(testContainerKind, name, parent->ID); }), "ok");
    }
    // A stored item renamed to a refused name keeps its row as it was.
    ItemPointer stored = loadItem(parent->ID);
    stored->setName("a/b");
    EXPECT_EQ(outcome([&] { stored->save(); }), "ItemError: Illegal item name: a/b");
    EXPECT_EQ(columnOf(parent->ID, "name"), "Parent");
}

TEST_P(ItemSave, ARowThatAlreadyHoldsARefusedNameStillSavesOtherChanges)
{
    const ItemPointer item = folder("Fine");
    // Put there by SQL because save would refuse it. Together with the refused rename in the test
    // before, this shows that a name is judged when it changes, not on each update.
    execute(connection(), {("update item_tree set name = 'a/b' where id = " + std::to_string(item->ID)).c_str()});
    resetItemCache(nullptr);
    ItemPointer read = loadItem(item->ID);
    read->description = "kept";
    read->save();
    EXPECT_EQ(columnOf(item->ID, "description"), "kept");
}

TEST(ItemName, EveryByteIsJudgedByTheRuleAndNulCountsToo)
{
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int byte = 0; byte < 256; ++byte) {
        const bool allowed = !(byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\');
        EXPECT_EQ(isItemNameByte(static_cast<unsigned char>(byte)), allowed) << byte;
        // The letters on both sides keep the rules for whole names out of it: a dot becomes x.y,
        // which is legal, where a lone dot is not.
        EXPECT_EQ(isLegalItemName(std::string("x") + char(byte) + "y"), allowed) << byte;
    }
    // The length is given because a string built from the bare literal would stop at the NUL and
    // hold only a legal a.
    EXPECT_FALSE(isLegalItemName(std::string("a\0b", 3)));
}

TEST(ItemDates, DaysCountFromTheLastDaysOf1899ToTheMillisecond)
{
    EXPECT_EQ(itemDateOf({1899, 12, 30, 0, 0, 0, 0}), 0.0);
    // 1 January 1900 is two days after the zero day, and 18 of 24 hours add 0.75.
    EXPECT_EQ(itemDateOf({1900, 1, 1, 18, 0, 0, 0}), 2.75);
    // Before the zero day the time still counts forward: -1 for 29 December plus 0.5 for noon
    // gives -0.5, not -1.5.
    EXPECT_EQ(itemDateOf({1899, 12, 29, 12, 0, 0, 0}), -0.5);
    // A leap day's last millisecond, one millisecond past midnight, and 1 March 2100, which
    // follows 28 February directly. Most fractions of a day are not exact in a double, so the way
    // back has to round to the millisecond.
    const qor::vcl::LocalDateTime moments[] = {{2024, 2, 29, 23, 59, 59, 999}, {1970, 1, 1, 0, 0, 0, 1}, {2100, 3, 1, 12, 0, 0, 500}};
    for (const auto& moment : moments)
        EXPECT_EQ(localDateTimeOfItemDate(itemDateOf(moment)), moment);
}

// A format that keeps only the last date's text writes what one made for each date
// writes, and so does one that keeps its texts, over runs of dates on one day, dates
// going back and forth across days, midnight and the milliseconds, in three locales.
TEST(ItemDates, AFormatKeepingOnlyTheLastDateWritesWhatAFreshFormatWrites)
{
    // Holds the default locale as it was, to be put back at the end for the tests that follow.
    const QLocale before;
    // A fixed seed gives the same dates on every run, so a failure can be repeated.
    std::mt19937 random(122);
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::C)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // Comes before the formats are made, so they cannot pick up the locale of the round
        // before.
        QLocale::setDefault(locale);
        const ItemDateFormat lastOnly(false);
        const ItemDateFormat keeping;
        double day = itemDateOf({2024, 12, 30, 0, 0, 0, 0});
        for (int n = 0; n < 3000; ++n) {
            // Of eight steps one goes a day ahead, one two days back and one to midnight exactly;
            // the rest stay on the day at a random time. On average that drifts back an eighth of
            // a day per step, about 375 days over 3000.
            const unsigned step = random() % 8;
            if (step == 0)
                day += 1;
            else if (step == 1)
                day -= 2;
            // The random part is below 86400000, the milliseconds of a day, so the fraction stays
            // below 1 and never reaches the next day.
            const double days = step == 2 ? day : day + double(random() % 86400000) / 86400000.0;
            // A new format for each date has nothing remembered and so serves as the reference for
            // the other two.
            const std::string fresh = ItemDateFormat().text(days).getText();
            ASSERT_EQ(lastOnly.text(days).getText(), fresh) << days;
            ASSERT_EQ(keeping.text(days).getText(), fresh) << days;
        }
    }
    QLocale::setDefault(before);
}

class ItemHelpers : public ItemRows {
protected:
    // A top-level row "Late" of that id, written behind the cache's back.
    void addLateFolder(int id) const
    {
        // Parent -1 and a volume equal to the id make it a top-level row, and the kind needs a
        // registered factory, or the item could not be loaded.
        execute(connection(), {("insert into item_tree ( id, parentid, copyid, volume_id, item_type, name, createdby, "
                                "createddate, modifieddate ) values ( " +
                                std::to_string(id) + ", -1, 0, " + std::to_string(id) + ", " +
                                std::to_string(testContainerKind) + ", 'Late', 1, '2024-01-01', '2024-01-01' )")
                                   .c_str()});
    }
};

TEST_P(ItemHelpers, TheExtensionRunsFromTheLastDot)
{
    const struct {
        const char* name;
        const char* extension;
    } cases[] = {{"report.final.txt", ".txt"}, {"README", ""}, {"archive.", "."}, {".profile", ".profile"}};
    for (const auto& c : cases) {
        ItemPointer item = make(testContainerKind, "x");
        // setName alone derives the extension; nothing is saved here.
        item->setName(c.name);
        EXPECT_EQ(bytes(item->extension), c.extension) << c.name;
    }
}

TEST_P(ItemHelpers, DisplayPathsTrashAndArchive)
{
    const ItemPointer trash = store(ItemKind::personalTrash, "Personal Trash of alice");
    const ItemPointer archive = store(ItemKind::archiveFolder, "Archive Folder");
    const ItemPointer top = folder("Projects");
    ItemPointer trashed = make(testContainerKind, "", trash->ID);
    // In the trash the item's name is a number, and the display path takes OLD_NAME in its place.
    trashed->OLD_NAME = "Offer.doc";
    // Has to come before the save, which refuses the empty name the item was made with.
    trashed->setName("4711");
    trashed->save();
    const ItemPointer archived = folder("Old", archive->ID);

    EXPECT_EQ(bytes(getItemPath(*top)), "\\Projects");
    EXPECT_EQ(bytes(getItemPath(*trashed)), "\\Personal Trash of alice\\Offer.doc");
    // The two differ at their top folder: the trash does not count as being in the trash, while
    // the archive folder counts as in the archive.
    EXPECT_FALSE(trash->isInTrash());
    EXPECT_TRUE(trashed->isInTrash());
    EXPECT_FALSE(top->isInTrash());
    EXPECT_TRUE(archive->isInArchive());
    EXPECT_TRUE(archived->isInArchive());
    EXPECT_FALSE(trashed->isInArchive());
}

TEST_P(ItemHelpers, AMissingIdHasTheQuestionMarkPathUntilThePathCacheIsEmptied)
{
    const ItemPointer top = folder("Projects");
    // Ten past the only id handed out so far, so no row has it yet.
    const int missing = top->ID + 10;
    EXPECT_EQ(bytes(getItemPath(missing)), "???");
    addLateFolder(missing);
    EXPECT_EQ(bytes(getItemPath(missing)), "???") << "looked up once";
    // Drops the remembered miss; the next call looks again and finds the row added meanwhile.
    clearPathCache();
    EXPECT_EQ(bytes(getItemPath(missing)), "\\Late");
    EXPECT_EQ(bytes(getItemPath(top->ID)), "\\Projects");
}

TEST_P(ItemHelpers, ANewDataModuleKnowsNoMissingItemOfTheOneBefore)
{
    const int missing = folder("Projects")->ID + 10;
    EXPECT_EQ(bytes(getItemPath(missing)), "???");
    addLateFolder(missing);
    // The old module is destroyed before the new one is built. The assignment alone would
    // construct the second while the first still lives.
    module.reset();
    module = std::make_unique<TLedraDataModule>();
    EXPECT_EQ(bytes(getItemPath(missing)), "\\Late");
}

TEST_P(ItemHelpers, ARowWrittenByHandReadsNullsAsZeroAndEmpty)
{
    // Columns left out of the insert, such as permission_id, ordering and description, are the
    // nulls the checks below read as 0 or empty.
    execute(connection(), {("insert into item_tree ( id, parentid, copyid, volume_id, item_type, name, createdby, "
                            "createddate, modifieddate, assigned_to ) values ( 7, -1, 0, 7, " +
                            std::to_string(testContainerKind) + ", 'Bare', 1, '2024-01-01', '2024-01-01 12:00:00', 2 )")
                               .c_str()});
    const ItemPointer item = loadItem(7);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->ID, 7);
    EXPECT_EQ(item->VOLUME_ID, 7);
    EXPECT_EQ(item->PERMISSION_ID, 0);
    EXPECT_EQ(item->ORDERING, 0);
    EXPECT_EQ(item->NUM_LINKS, 0);
    EXPECT_EQ(item->OLD_PARENT, 0);
    EXPECT_EQ(item->reminderDate, 0);
    EXPECT_EQ(bytes(item->OLD_NAME), "");
    EXPECT_EQ(bytes(item->description), "");
    EXPECT_EQ(bytes(item->loadedName), "Bare");
    // The stored text has no milliseconds, and they read as 0.
    EXPECT_EQ(item->modifiedDate, itemDateOf({2024, 1, 1, 12, 0, 0, 0}));
    EXPECT_EQ(bytes(getAssignedUserName(*item)), "bob");
    item->ASSIGNED_TO = 0;
    EXPECT_EQ(bytes(getAssignedUserName(*item)), "");
    EXPECT_FALSE(loadItem(8)) << "no row";
    execute(connection(), {"update item_tree set item_type = 999 where id = 7"});
    // Item 7 was loaded above and would still come from the cache with its old kind.
    resetItemCache(nullptr);
    EXPECT_FALSE(loadItem(7)) << "no factory";
}

// Runs each TEST_P of the fixture once per engine, with engineName supplying the suffix. The plain
// TEST cases take no engine and run once.
INSTANTIATE_TEST_SUITE_P(Engines, ItemSave, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, ItemHelpers, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
