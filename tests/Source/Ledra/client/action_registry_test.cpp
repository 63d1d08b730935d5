// The action registry with the client's 52 actions as fakes, static objects of this
// program declared in no particular order, as the units of the client declare theirs:
// registration, the collection with its acceptance tests and its order, the order of
// two actions, the popup's entries, and the default acceptance of an item. A program
// of its own: every action of a program is in its registry.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Source/Ledra/client/action_base.h"
#include "Source/Ledra/client/action_popup.h"
#include "Source/Ledra/repository/item_kinds.h"
#include "qor/vcl/users.h"
#include "tests/support/item_rows.h"

namespace {

using qor_test::StandInItem;

// The labels of the fakes that narrow acceptItem and take the item; all of them when
// no test names any.
std::optional<std::set<std::string>> offeredLabels;

// Keeps the default acceptItem, as "Attributes...", "General..." and "Permissions..." do.
constexpr bool keepsDefault = true;

// Takes its group from GroupBase and leaves acceptUser as inherited; only the label and the
// acceptance of an item are its own. Constructing one puts it into the registry, which holds its
// address, so the fakes are static objects that outlive the tests.
template <class GroupBase>
class Fake : public GroupBase {
public:
    // Keeps the pointer to the label and not a copy, so the text has to outlive the action, as the
    // literals below do.
    explicit Fake(const char* label, bool keepsDefaultAccept = false) : label(label), keepsDefaultAccept(keepsDefaultAccept) {}

    bool acceptItem(THE_ITEM& item) override
    {
        // The qualified name calls the base's version directly, so the real default is tested and
        // not a copy of it.
        if (keepsDefaultAccept)
            return ACTION_BASE::acceptItem(item);
        // No set means that each of these fakes accepts, while an empty set means that none does;
        // the optional keeps the two apart.
        return !offeredLabels || offeredLabels->count(label) > 0;
    }
    const char* getLabel() const override { return label; }
    uint8_t perform(ItemPointer) override { return ActionResult::nothing; }

private:
    const char* label;
    bool keepsDefaultAccept;
};

// Objects of one unit are constructed from top to bottom, so this order is the order of the
// registry. A test checks the first and the last fake and the two probes by index, and an action
// added or moved here changes those numbers.
Fake<ACTION_BASE_MOVE> bookmarkAction("Make Bookmark...");
Fake<ACTION_BASE_PROPERTIES> attributesAction("Attributes...", keepsDefault);
Fake<ACTION_BASE_CHECK> checkOutAction("Check Out...");
Fake<ACTION_BASE_PROPERTIES> reportAction("Report...");
Fake<ACTION_BASE_MOVE> purgeAction("Purge");
Fake<ACTION_BASE_PERMISSIONS> cryptoKeysAction("Change Keys...");
Fake<ACTION_BASE_PROPERTIES> releaseAction("Release...");
Fake<ACTION_BASE_CHECK> checkInTreeAction("Check In...");
Fake<ACTION_BASE_MOVE> archiveAction("Archive");
Fake<ACTION_BASE_CHECK> testPrepareAction("Prepare Test...");
Fake<ACTION_BASE_MOVE> branchFileAction("Branch...");
Fake<ACTION_BASE_PROPERTIES> orderingAction("Change Order...");
Fake<ACTION_BASE_PROPERTIES> showArchiveAction("Show Archive");
Fake<ACTION_BASE_PROPERTIES> imageBrowserAction("Image Browser");
Fake<ACTION_BASE_VERSIONS> versionsAction("Versions...");
Fake<ACTION_BASE_PROPERTIES> syncedLocalPathAction("Local Path...");
Fake<ACTION_BASE_MOVE> moveAction("Move...");
Fake<ACTION_BASE_PERMISSIONS> permissionsAction("Permissions...", keepsDefault);
Fake<ACTION_BASE_CHECK> cancelCheckOutAction("Cancel");
Fake<ACTION_BASE_PERMISSIONS> permApplyDownAction("Permissions Apply Down...");
Fake<ACTION_BASE_VERSIONS> lockTreeAction("Lock Versions...");
Fake<ACTION_BASE_VERSIONS> webWizardAction("Web Wizard...");
// Branch... occurs in group 20 and in group 40, so a label alone does not identify an action, and
// offering this label would offer both.
Fake<ACTION_BASE_VERSIONS> branchReleaseAction("Branch...");
Fake<ACTION_BASE_MOVE> importAction("Import");
Fake<ACTION_BASE_PROPERTIES> diffAction("Show Diff...");
Fake<ACTION_BASE_PROPERTIES> generalAction("General...", keepsDefault);
Fake<ACTION_BASE_MOVE> showReferencesAction("Show References...");
// Has to match popupOrder letter for letter. It sorts behind "Assigned Files..." because g comes
// before n.
Fake<ACTION_BASE_CHECK> assignedTaskAction("Assinged Task...");
Fake<ACTION_BASE_VERSIONS> projectHistoryAction("Project History...");
Fake<ACTION_BASE_MOVE> generateAction("Generate Web File");
Fake<ACTION_BASE_MOVE> showLinksAction("Show Links...");
// The second "Check Out..." of group 30. The two compare equal, and the tests look only at group
// and label, so they do not fix which comes first.
Fake<ACTION_BASE_CHECK> checkOutTreeAction("Check Out...");
Fake<ACTION_BASE_MOVE> copyAction("Copy...");
Fake<ACTION_BASE_MOVE> refreshAction("Refresh");
Fake<ACTION_BASE_VERSIONS> editAction("Edit...");
Fake<ACTION_BASE_VERSIONS> addVersionAction("Add Version...");
Fake<ACTION_BASE_PROPERTIES> dirDiffAction("Show Diff...");
Fake<ACTION_BASE_MOVE> makeLanguageAction("Make Language...");
Fake<ACTION_BASE_PROPERTIES> explorerAction("Explorer");
Fake<ACTION_BASE_PROPERTIES> browserAction("Browser...");
Fake<ACTION_BASE_PROPERTIES> openAction("Browse");
Fake<ACTION_BASE_MOVE> aliasAction("Make Alias...");
Fake<ACTION_BASE_MOVE> linkAction("Link...");
Fake<ACTION_BASE_VERSIONS> unlockTreeAction("Unlock Versions...");
Fake<ACTION_BASE_MOVE> restoreAction("Restore...");
Fake<ACTION_BASE_PROPERTIES> exifAction("Exif...");
Fake<ACTION_BASE_MOVE> multiactionsAction("Actions...");
Fake<ACTION_BASE_VERSIONS> purgeVersionsAction("Purge Versions...");
Fake<ACTION_BASE_CHECK> checkInAction("Check In...");
Fake<ACTION_BASE_MOVE> deleteAction("Delete");
Fake<ACTION_BASE_PROPERTIES> downloadAction("Download...");
Fake<ACTION_BASE_CHECK> taskFilesAction("Assigned Files...");
// An action of any group and label that records what it is asked; offered to nobody
// unless a test says so.
class Probe : public ACTION_BASE {
public:
    // Keeps the address of the user and not a copy, so that a test can check that the very object
    // was passed on. The address is good only while that test's objects live, which is why reset()
    // clears the lists.
    bool acceptUser(const qor::vcl::UserOrGroup& user) override
    {
        usersAsked.push_back(&user);
        return userAccepted;
    }
    bool acceptItem(THE_ITEM& item) override
    {
        itemsAsked.push_back(&item);
        return itemAccepted;
    }
    int getGroup() const override { return group; }
    const char* getLabel() const override { return label.c_str(); }
    uint8_t perform(ItemPointer) override { return ActionResult::nothing; }

    // The probes outlive each test, so whatever a test sets has to be taken back. Refusing both
    // user and item is the resting state, in which the probes appear in no collection.
    void reset()
    {
        group = ActionGroup::properties;
        label = "Probe";
        userAccepted = false;
        itemAccepted = false;
        usersAsked.clear();
        itemsAsked.clear();
    }

    int group = ActionGroup::properties;
    std::string label = "Probe";
    bool userAccepted = false;
    bool itemAccepted = false;
    std::vector<const qor::vcl::UserOrGroup*> usersAsked;
    std::vector<const THE_ITEM*> itemsAsked;
};

// Declared after the fakes, which gives the probes the indexes 52 and 53 in the registry.
Probe firstProbe;
Probe secondProbe;

// The client's actions in the popup's order when all accept.
struct Row {
    // The groups are written as numbers, so the table also checks the values behind the group
    // classes.
    int group;
    const char* label;
};
// Sorted by group and then by the bytes of the label: "Permissions Apply Down..." stands before
// "Permissions..." because a blank is less than a dot. A label that two actions of one group share
// has two rows, as "Show Diff..." does.
constexpr Row popupOrder[] = {
    {0, "Attributes..."},
    {0, "Browse"},
    {0, "Browser..."},
    {0, "Change Order..."},
    {0, "Download..."},
    {0, "Exif..."},
    {0, "Explorer"},
    {0, "General..."},
    {0, "Image Browser"},
    {0, "Local Path..."},
    {0, "Release..."},
    {0, "Report..."},
    {0, "Show Archive"},
    {0, "Show Diff..."},
    {0, "Show Diff..."},
    {10, "Change Keys..."},
    {10, "Permissions Apply Down..."},
    {10, "Permissions..."},
    {20, "Actions..."},
    {20, "Archive"},
    {20, "Branch..."},
    {20, "Copy..."},
    {20, "Delete"},
    {20, "Generate Web File"},
    {20, "Import"},
    {20, "Link..."},
    {20, "Make Alias..."},
    {20, "Make Bookmark..."},
    {20, "Make Language..."},
    {20, "Move..."},
    {20, "Purge"},
    {20, "Refresh"},
    {20, "Restore..."},
    {20, "Show Links..."},
    {20, "Show References..."},
    {30, "Assigned Files..."},
    {30, "Assinged Task..."},
    {30, "Cancel"},
    {30, "Check In..."},
    {30, "Check In..."},
    {30, "Check Out..."},
    {30, "Check Out..."},
    {30, "Prepare Test..."},
    {40, "Add Version..."},
    {40, "Branch..."},
    {40, "Edit..."},
    {40, "Lock Versions..."},
    {40, "Project History..."},
    {40, "Purge Versions..."},
    {40, "Unlock Versions..."},
    {40, "Versions..."},
    {40, "Web Wizard..."},};

// The (group, label) of each collected action.
std::vector<std::pair<int, std::string>> groupsAndLabels(const ActionList& actions)
{
    // The labels are copied into strings because comparing the pointers would compare addresses
    // and not texts.
    std::vector<std::pair<int, std::string>> list;
    for (uint32_t i = 0; i < actions.size(); ++i)
        list.emplace_back(actions[i]->getGroup(), actions[i]->getLabel());
    return list;
}

// The popup's entries as captions joined by " / ". Each entry's tag is checked
// against the collected list: an action's entry names the action at its index.
std::string entriesOf(const ActionList& collected)
{
    std::string text;
    // A separator has no action, so it is sorted out first. The tag is tested against the size
    // before it is used as an index, so a wrong one is reported and not read. The checks do not
    // stop the loop, and the whole text is still returned for comparison.
    for (const PopupEntry& entry : popupEntries(collected)) {
        if (entry.isSeparator())
            EXPECT_STREQ(entry.caption, "-");
        else if (entry.tag >= static_cast<int>(collected.size()))
            ADD_FAILURE() << "tag " << entry.tag << " beyond the list";
        else
            EXPECT_STREQ(entry.caption, collected[static_cast<uint32_t>(entry.tag)]->getLabel()) << entry.tag;
        text += (text.empty() ? "" : " / ") + std::string(entry.caption);
    }
    return text;
}

class Actions : public ::testing::Test {
protected:
    // Both the offered labels and the probes are shared by the whole program. Emptying
    // offeredLabels means that all fakes that narrow acceptItem take the item again.
    void SetUp() override
    {
        offeredLabels.reset();
        firstProbe.reset();
        secondProbe.reset();
        user.id = 1;
        user.userName = "alice";
    }
    // Runs the reset after a test as well, because DefaultAcceptance has another base and relies
    // on finding no offered labels and two refusing probes.
    void TearDown() override { SetUp(); }

    qor::vcl::UserOrGroup user;
    // Stored (an id) and in no volume, so in no trash; and a new one (id 0).
    ItemPointer stored{new StandInItem(nullptr, 7, 0)};
    ItemPointer unstored{new StandInItem(nullptr, 0, 0)};
};

TEST_F(Actions, EveryActionRegistersOnceInTheOrderOfItsConstruction)
{
    const ActionList& registry = actionRegistry();
    // Asserted and not just expected, because the lines below read up to index 53.
    ASSERT_EQ(registry.size(), 54u) << "52 fakes and two probes";
    EXPECT_EQ(registry[0], &bookmarkAction) << "the first declared";
    EXPECT_EQ(registry[51], &taskFilesAction);
    EXPECT_EQ(registry[52], &firstProbe);
    EXPECT_EQ(registry[53], &secondProbe);
    // A set drops repeated addresses: 54 entries and 54 distinct ones together show that no action
    // was registered twice.
    std::set<const ACTION_BASE*> distinct;
    for (uint32_t i = 0; i < registry.size(); ++i)
        distinct.insert(registry[i]);
    EXPECT_EQ(distinct.size(), 54u);
}

TEST_F(Actions, TheAcceptingActionsAreCollectedInGroupAndLabelOrder)
{
    std::vector<std::pair<int, std::string>> expected;
    for (const Row& row : popupOrder)
        expected.emplace_back(row.group, row.label);

    // A list left from an earlier popup is emptied first.
    ActionList collected;
    // firstProbe refuses the user, so it could be in the result only if the old content had been
    // kept.
    ACTION_BASE* left = &firstProbe;
    // addElements takes an array and its length; the address of the one pointer serves as an array
    // of length 1.
    collected.addElements(&left, 1);
    collectActions(user, *stored, collected);
    EXPECT_EQ(groupsAndLabels(collected), expected);

    // One separator between two groups, none first or last: after the 15 actions of
    // group 0, the 3 of group 10, the 17 of group 20 and the 8 of group 30.
    const std::vector<PopupEntry> entries = popupEntries(collected);
    // 52 actions and the 4 separators between 5 groups.
    ASSERT_EQ(entries.size(), 56u);
    std::vector<size_t> separators;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].isSeparator())
            separators.push_back(i);
    // Each position is the one before it plus 1 plus the size of the group between: 15, then 15 +
    // 1 + 3 = 19, then 19 + 1 + 17 = 37, then 37 + 1 + 8 = 46.
    EXPECT_EQ(separators, (std::vector<size_t>{15, 19, 37, 46}));
}

TEST_F(Actions, ThePopupHasOneSeparatorBetweenTwoGroupsAndNoneAtItsEnds)
{
    // The item is new, so the three fakes with the default acceptItem refuse it.
    const struct {
        const char* name;
        std::set<std::string> offered;
        const char* entries;
    } cases[] = {
        {"nothing offered", {}, ""},
        {"one action", {"Purge"}, "Purge"},
        {"groups 0 and 20", {"Copy...", "Browse"}, "Browse / - / Copy..."},
        {"one group", {"Explorer", "Exif...", "Browser...", "Browse"}, "Browse / Browser... / Exif... / Explorer"},
        {"Make Alias... before Move...", {"Move...", "Make Alias..."}, "Make Alias... / Move..."},
        {"every group",
         {"Versions...", "Cancel", "Copy...", "Change Keys...", "Report..."},
         "Report... / - / Change Keys... / - / Copy... / - / Cancel / - / Versions..."},
        {"first and last group only", {"Web Wizard...", "Attributes...", "Download..."}, "Download... / - / Web Wizard..."},
    };
    // In the last case "Attributes..." is named but keeps the default and refuses the new item, so
    // group 0 has only "Download...". The empty groups 10, 20 and 30 add nothing, and a single
    // separator stands between groups 0 and 40.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty set of labels is still a set, so the first case offers nothing instead of
        // everything.
        offeredLabels = c.offered;
        ActionList collected;
        collectActions(user, *unstored, collected);
        EXPECT_EQ(entriesOf(collected), c.entries);
    }
}

TEST_F(Actions, TwoActionsCompareByGroupThenByUnsignedBytes)
{
    // Different groups give their difference, and labels within a group give -1, 0 or 1. "Move..."
    // against "Make Language..." is decided at the second byte, o after a, although it is shorter.
    // The byte E9 is 233 and comes after z, 122; read as a signed char it would be negative and
    // come first.
    const struct {
        const char* name;
        int groupA;
        const char* labelA;
        int groupB;
        const char* labelB;
        int expected;
    } cases[] = {
        {"the group decides first", 10, "A", 0, "Z", 10},
        {"by the groups' difference", 0, "Z", 40, "A", -40},
        {"a label that ends first sorts first", 0, "Browse", 0, "Browser...", -1},
        {"and the other way round", 0, "Browser...", 0, "Browse", 1},
        {"the first different byte decides", 20, "Make Alias...", 20, "Move...", -1},
        {"not the length", 20, "Move...", 20, "Make Language...", 1},
        {"no case folding", 0, "a", 0, "B", 1},
        {"bytes are unsigned", 0, "\xE9tat", 0, "zeta", 1},
        {"beyond the first byte", 0, "Check \xC4", 0, "Check Z", 1},
        {"the empty label first", 0, "", 0, "A", -1},
        {"equal labels", 30, "Check In...", 30, "Check In...", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        firstProbe.group = c.groupA;
        firstProbe.label = c.labelA;
        secondProbe.group = c.groupB;
        secondProbe.label = c.labelB;
        // The exact value is compared, not just its sign, so a comparison that keeps the order but
        // returns other numbers fails here.
        EXPECT_EQ(compareActions(&firstProbe, &secondProbe), c.expected);
    }
}

TEST_F(Actions, TheItemIsNotAskedOfAnActionThatRefusesTheUser)
{
    ActionList collected;
    collectActions(user, *stored, collected);
    // One entry also shows that a collection asks each action about the user once.
    EXPECT_EQ(firstProbe.usersAsked, std::vector<const qor::vcl::UserOrGroup*>{&user});
    EXPECT_EQ(firstProbe.itemsAsked, std::vector<const THE_ITEM*>{}) << "asked although the user was refused";

    // The actions are asked anew by each collection, so changing the registered probe is enough to
    // let it in.
    firstProbe.userAccepted = true;
    firstProbe.itemAccepted = true;
    firstProbe.label = "Zzz";
    collectActions(user, *stored, collected);
    // The list holds one entry because the first collection never came to the item.
    EXPECT_EQ(firstProbe.itemsAsked, std::vector<const THE_ITEM*>{stored.get()}) << "the very item";
    // The second call reuses the filled list and still gives 53, the 52 fakes and this probe.
    ASSERT_EQ(collected.size(), 53u);
    // "Zzz" sorts behind "Show Diff...", the last label of group 0, whose own 15 actions take the
    // indexes 0 to 14.
    EXPECT_EQ(collected[15], &firstProbe) << "last of group 0";
}

// The default acceptItem on items of a repository: stored and outside a trash.
class DefaultAcceptance : public qor_test::ItemRows {};

TEST_P(DefaultAcceptance, TakesAStoredItemOutsideATrashOnly)
{
    const ItemPointer company = getCompanyVolume();
    const ItemPointer trash = getPersonalRoot(ItemKind::personalTrash);
    ASSERT_TRUE(company && trash);
    // The new item is refused because it is not stored yet, and the two below the trash because of
    // where they are. The trash itself is accepted: it is not inside a trash.
    const struct {
        const char* name;
        ItemPointer item;
        bool accepted;
    } cases[] = {
        {"a stored item", store(qor_test::testLeafKind, "kept", company->ID), true},
        {"a new item", make(qor_test::testLeafKind, "new", company->ID), false},
        {"an item in the trash", store(qor_test::testLeafKind, "gone", trash->ID), false},
        {"a folder in the trash", folder("gone too", trash->ID), false},
        {"the trash itself", trash, true},
        {"a volume root", company, true},
    };
    // The fakes made with keepsDefault; the others do not reach ACTION_BASE::acceptItem and would
    // say nothing about the rule.
    const std::vector<ACTION_BASE*> keepingTheDefault{&attributesAction, &generalAction, &permissionsAction};
    qor::vcl::UserOrGroup user;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Storing could have failed and left no item, and the lines below dereference it.
        ASSERT_TRUE(c.item);
        for (ACTION_BASE* action : keepingTheDefault)
            EXPECT_EQ(action->acceptItem(*c.item), c.accepted) << action->getLabel();
        ActionList collected;
        collectActions(user, *c.item, collected);
        // A refused item loses exactly the three actions that keep the default, 52 - 3 = 49. The
        // other fakes accept any item while no labels are set, and the probes refuse the user.
        EXPECT_EQ(collected.size(), c.accepted ? 52u : 49u);
    }
}

// The same items and results have to hold on SQLite and on PostgreSQL; engineName makes the test
// names tell which of them failed.
INSTANTIATE_TEST_SUITE_P(Engines, DefaultAcceptance, ::testing::Values(qor_test::Engine::sqlite, qor_test::Engine::postgres),
                         qor_test::engineName);

} // namespace
