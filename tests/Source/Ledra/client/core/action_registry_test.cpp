// The action registry with fakes of the client's actions, static objects of this
// program declared in no particular order, as the units of the client declare theirs:
// registration, the collection with its acceptance tests and its order, the order of
// two actions, the popup's entries, and the default acceptance of an item. A program
// of its own that links the client's core alone: every action of a program is in its
// registry, so the fakes and the probes are all there is.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/client/core/action_popup.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "qor/vcl/users.h"
#include "tests/support/item_rows.h"

namespace {

using qor_test::StandInItem;

// The labels of the fakes that narrow acceptItem and take the item; all of them when
// no test names any.
std::optional<std::set<std::string>> offeredLabels;

// Keeps the default acceptItem, as "Attributes...", "General..." and "Permissions..." do.
constexpr bool keepsDefault = true;

class Fake : public ACTION_BASE {
public:
    Fake(int group, const char* label, bool keepsDefaultAccept = false)
        : group(group), label(label), keepsDefaultAccept(keepsDefaultAccept)
    {
    }

    bool acceptItem(THE_ITEM& item) override
    {
        if (keepsDefaultAccept)
            return ACTION_BASE::acceptItem(item);
        return !offeredLabels || offeredLabels->count(label) > 0;
    }
    int getGroup() const override { return group; }
    const char* getLabel() const override { return label; }
    uint8_t perform(ItemPointer) override { return ActionResult::nothing; }

    const int group;
    const char* const label;
    const bool keepsDefaultAccept;
};

// Client labels that hold what the order must get right: one label that starts
// another ("Browse", "Browser..."), a blank before a dot ("Permissions Apply
// Down...", "Permissions..."), the first different byte deciding ("Make Alias...",
// "Make Language...", "Move..."), two actions of one label in one group ("Check
// In...") and one label in two groups ("Branch..."), the group before the label
// ("Change Order...", "Change Keys...").
Fake fakes[] = {
    {ActionGroup::move, "Make Bookmark..."},
    {ActionGroup::properties, "Attributes...", keepsDefault},
    {ActionGroup::check, "Check Out..."},
    {ActionGroup::properties, "Report..."},
    {ActionGroup::move, "Purge"},
    {ActionGroup::permissions, "Change Keys..."},
    {ActionGroup::check, "Check In..."},
    {ActionGroup::move, "Branch..."},
    {ActionGroup::properties, "Change Order..."},
    {ActionGroup::versions, "Versions..."},
    {ActionGroup::move, "Move..."},
    {ActionGroup::permissions, "Permissions...", keepsDefault},
    {ActionGroup::check, "Cancel"},
    {ActionGroup::permissions, "Permissions Apply Down..."},
    {ActionGroup::versions, "Web Wizard..."},
    {ActionGroup::versions, "Branch..."},
    {ActionGroup::properties, "Show Diff..."},
    {ActionGroup::properties, "General...", keepsDefault},
    {ActionGroup::move, "Copy..."},
    {ActionGroup::properties, "Show Diff..."},
    {ActionGroup::move, "Make Language..."},
    {ActionGroup::properties, "Explorer"},
    {ActionGroup::properties, "Browser..."},
    {ActionGroup::properties, "Browse"},
    {ActionGroup::move, "Make Alias..."},
    {ActionGroup::properties, "Exif..."},
    {ActionGroup::check, "Check In..."},
    {ActionGroup::properties, "Download..."},
};
constexpr uint32_t fakeCount = std::size(fakes);
constexpr uint32_t keepingTheDefaultCount = 3;
// An action of any group and label that records what it is asked; offered to nobody
// unless a test says so.
class Probe : public ACTION_BASE {
public:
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

Probe firstProbe;
Probe secondProbe;

// The fakes that keep the default acceptItem.
std::vector<ACTION_BASE*> fakesKeepingTheDefault()
{
    std::vector<ACTION_BASE*> list;
    for (Fake& fake : fakes)
        if (fake.keepsDefaultAccept)
            list.push_back(&fake);
    return list;
}

// The collected list with the program's own actions (the fakes and the probes) alone,
// in their order: the client's actions take part in the collection as they accept.
// Whether b may follow a in the popup, by the order's rule written apart from
// compareActions: the group, then the labels as std::string compares them (bytes as
// unsigned values, a prefix first).
bool mayFollow(const ACTION_BASE* a, const ACTION_BASE* b)
{
    if (a->getGroup() != b->getGroup())
        return a->getGroup() < b->getGroup();
    return std::string(a->getLabel()) <= std::string(b->getLabel());
}

// The popup's entries as captions joined by " / ". Each entry's tag is checked
// against the collected list: an action's entry names the action at its index.
std::string entriesOf(const ActionList& collected)
{
    std::string text;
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
    void SetUp() override
    {
        offeredLabels.reset();
        firstProbe.reset();
        secondProbe.reset();
        user.id = 1;
        user.userName = "alice";
    }
    void TearDown() override { SetUp(); }

    qor::vcl::UserOrGroup user;
    // Of a kind of their own, which the kinds' parent tests can ask for; stored (an id)
    // and in no volume, so in no trash; and a new one (id 0).
    static const FACTORY_BASE* bareKind()
    {
        qor_test::standInKind(bareKindCode, "Bare", 0);
        return findFactory(bareKindCode);
    }
    static constexpr int bareKindCode = 999;
    ItemPointer stored{new StandInItem(bareKind(), 7, 0)};
    ItemPointer unstored{new StandInItem(bareKind(), 0, 0)};
};

TEST_F(Actions, EveryActionRegistersOnceInTheOrderOfItsConstruction)
{
    std::vector<const ACTION_BASE*> expected;
    for (const Fake& fake : fakes)
        expected.push_back(&fake);
    expected.push_back(&firstProbe);
    expected.push_back(&secondProbe);
    const ActionList& registry = actionRegistry();
    std::vector<const ACTION_BASE*> registered;
    for (uint32_t i = 0; i < registry.size(); ++i)
        registered.push_back(registry[i]);
    EXPECT_EQ(registered, expected) << "the fakes and two probes, in their order, each once";
}

TEST_F(Actions, TheAcceptingActionsAreCollectedInGroupAndLabelOrder)
{
    // A list left from an earlier popup is emptied first.
    ActionList collected;
    ACTION_BASE* left = &firstProbe;
    collected.addElements(&left, 1);
    collectActions(user, *stored, collected);
    ASSERT_EQ(collected.size(), fakeCount);
    std::set<const ACTION_BASE*> distinct;
    for (uint32_t i = 0; i < collected.size(); ++i)
        distinct.insert(collected[i]);
    std::set<const ACTION_BASE*> all;
    for (const Fake& fake : fakes)
        all.insert(&fake);
    EXPECT_EQ(distinct, all) << "every fake once";
    for (uint32_t i = 1; i < collected.size(); ++i)
        EXPECT_TRUE(mayFollow(collected[i - 1], collected[i]))
            << collected[i - 1]->getLabel() << " before " << collected[i]->getLabel();

    // One separator between two groups, none first or last: one for each of the
    // five groups but the first.
    const std::vector<PopupEntry> entries = popupEntries(collected);
    ASSERT_EQ(entries.size(), fakeCount + 4);
    EXPECT_FALSE(entries.front().isSeparator());
    EXPECT_FALSE(entries.back().isSeparator());
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_FALSE(entries[i - 1].isSeparator() && entries[i].isSeparator()) << i;
}

TEST_F(Actions, ThePopupOrdersTheOfferedActionsByGroupAndLabel)
{
    // The three fakes with the default acceptItem take only the stored item.
    const struct {
        const char* name;
        bool storedItem;
        std::set<std::string> offered;
        const char* entries;
    } cases[] = {
        {"nothing offered", false, {}, ""},
        {"one action", false, {"Purge"}, "Purge"},
        {"groups 0 and 20", false, {"Copy...", "Browse"}, "Browse / - / Copy..."},
        {"a label that starts another first", false, {"Explorer", "Exif...", "Browser...", "Browse"},
         "Browse / Browser... / Exif... / Explorer"},
        {"the first different byte decides, not the length", false,
         {"Move...", "Make Language...", "Make Alias...", "Make Bookmark..."},
         "Make Alias... / Make Bookmark... / Make Language... / Move..."},
        {"every group", false, {"Versions...", "Cancel", "Copy...", "Change Keys...", "Report..."},
         "Report... / - / Change Keys... / - / Copy... / - / Cancel / - / Versions..."},
        {"first and last group only", false, {"Web Wizard...", "Attributes...", "Download..."},
         "Download... / - / Web Wizard..."},
        {"the group before the label", false, {"Change Order...", "Change Keys..."},
         "Change Order... / - / Change Keys..."},
        {"one label in two groups, each in its own", false, {"Branch..."}, "Branch... / - / Branch..."},
        {"two actions of one label both stay", false, {"Check Out...", "Check In...", "Cancel"},
         "Cancel / Check In... / Check In... / Check Out..."},
        {"a blank before a dot, and the defaults take a stored item", true, {"Permissions Apply Down..."},
         "Attributes... / General... / - / Permissions Apply Down... / Permissions..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        offeredLabels = c.offered;
        ActionList collected;
        collectActions(user, c.storedItem ? *stored : *unstored, collected);
        EXPECT_EQ(entriesOf(collected), c.entries);
    }
}

TEST_F(Actions, TwoActionsCompareByGroupThenByUnsignedBytes)
{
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
        EXPECT_EQ(compareActions(&firstProbe, &secondProbe), c.expected);
    }
}

TEST_F(Actions, TheItemIsNotAskedOfAnActionThatRefusesTheUser)
{
    ActionList collected;
    collectActions(user, *stored, collected);
    EXPECT_EQ(firstProbe.usersAsked, std::vector<const qor::vcl::UserOrGroup*>{&user});
    EXPECT_EQ(firstProbe.itemsAsked, std::vector<const THE_ITEM*>{}) << "asked although the user was refused";

    firstProbe.userAccepted = true;
    firstProbe.itemAccepted = true;
    firstProbe.label = "Zzz";
    collectActions(user, *stored, collected);
    EXPECT_EQ(firstProbe.itemsAsked, std::vector<const THE_ITEM*>{stored.get()}) << "the very item";
    ASSERT_EQ(collected.size(), fakeCount + 1);
    const auto propertiesCount = static_cast<uint32_t>(
        std::count_if(std::begin(fakes), std::end(fakes), [](const Fake& f) { return f.group == ActionGroup::properties; }));
    EXPECT_EQ(collected[propertiesCount], &firstProbe) << "last of group 0";
}

// The default acceptItem on items of a repository: stored and outside a trash.
class DefaultAcceptance : public qor_test::ItemRows {};

TEST_P(DefaultAcceptance, TakesAStoredItemOutsideATrashOnly)
{
    const ItemPointer company = getCompanyVolume();
    const ItemPointer trash = getPersonalRoot(ItemKind::personalTrash);
    ASSERT_TRUE(company && trash);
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
        {"the virtual root", loadItem(-1), false},
    };
    const std::vector<ACTION_BASE*> keepingTheDefault = fakesKeepingTheDefault();
    ASSERT_EQ(keepingTheDefault.size(), keepingTheDefaultCount);
    qor::vcl::UserOrGroup user;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.item);
        for (ACTION_BASE* action : keepingTheDefault)
            EXPECT_EQ(action->acceptItem(*c.item), c.accepted) << action->getLabel();
        ActionList collected;
        collectActions(user, *c.item, collected);
        EXPECT_EQ(collected.size(), c.accepted ? fakeCount : fakeCount - keepingTheDefaultCount);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DefaultAcceptance, ::testing::Values(qor_test::Engine::sqlite, qor_test::Engine::postgres),
                         qor_test::engineName);

} // namespace
