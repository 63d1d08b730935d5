// The rules between the permissions dialog's boxes: the clicks the dialog's users
// make, each as a row of the table; every click on every consistent set of boxes
// against the rule written apart from the cascade (a tick adds what the box needs, a
// clear takes away what needs the box); the boxes that show a stored row's bits; and
// the bits of the ticked boxes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/Ledra/client/permissions/permission_boxes.h"

namespace {

using namespace PermissionBox;

// The states of the boxes named in the list.
PermissionStates ticked(const std::vector<Index>& boxes)
{
    PermissionStates states{};
    for (const Index box : boxes)
        states[box] = true;
    return states;
}

PermissionStates all() { return ticked({seeContents, modify, complete, move, addVersion, addItems, editPermissions,
                                        deleteVersion, deleteItem}); }

// The ticked boxes by caption, joined with ", ".
std::string names(const PermissionStates& states)
{
    std::string text;
    for (int box = 0; box < count; ++box)
        if (states[box])
            text += (text.empty() ? "" : ", ") + std::string(permissionBoxes[box].caption);
    return text;
}

// What each box needs directly: See Contents for all but itself, Modify for Complete,
// Delete Version for Delete.
std::vector<int> needsOf(int box)
{
    if (box == seeContents)
        return {};
    if (box == complete)
        return {modify};
    if (box == deleteItem)
        return {deleteVersion};
    return {seeContents};
}

// Whether a box needs the other one, directly or through a third.
bool needs(int box, int other)
{
    for (const int needed : needsOf(box))
        if (needed == other || needs(needed, other))
            return true;
    return false;
}

bool isConsistent(const PermissionStates& states)
{
    for (int box = 0; box < count; ++box)
        for (const int needed : needsOf(box))
            if (states[box] && !states[needed])
                return false;
    return true;
}

TEST(PermissionBoxes, EachClickCascadesToTheBoxesItNeedsOrThatNeedIt)
{
    const struct {
        const char* name;
        PermissionStates before;
        Index box;
        bool checked;
        const char* after;
    } cases[] = {
        {"clearing See Contents with all nine ticked clears all", all(), seeContents, false, ""},
        {"ticking Complete", ticked({}), complete, true, "See Contents, Modify, Complete"},
        {"ticking Delete", ticked({}), deleteItem, true, "See Contents, Delete Version, Delete"},
        {"clearing Modify while Complete is ticked clears both", ticked({seeContents, modify, complete}), modify, false,
         "See Contents"},
        {"clearing Delete Version while Delete is ticked clears both",
         ticked({seeContents, move, deleteVersion, deleteItem}), deleteVersion, false, "See Contents, Move"},
        {"ticking Move", ticked({}), move, true, "See Contents, Move"},
        {"ticking See Contents alone", ticked({}), seeContents, true, "See Contents"},
        {"clearing Complete leaves Modify", ticked({seeContents, modify, complete}), complete, false,
         "See Contents, Modify"},
        {"clearing Delete leaves Delete Version", ticked({seeContents, deleteVersion, deleteItem}), deleteItem, false,
         "See Contents, Delete Version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PermissionStates before = c.before;
        before[c.box] = c.checked; // the user's click has set the box
        EXPECT_EQ(names(clickPermission(before, c.box, c.checked)), c.after);
    }
}

TEST(PermissionBoxes, EveryClickOnConsistentBoxesAddsWhatTheBoxNeedsOrTakesWhatNeedsIt)
{
    int looked = 0;
    for (int bits = 0; bits < (1 << count); ++bits) {
        PermissionStates before{};
        for (int box = 0; box < count; ++box)
            before[box] = (bits >> box) & 1;
        if (!isConsistent(before))
            continue;
        for (int box = 0; box < count; ++box)
            for (const bool checked : {false, true}) {
                PermissionStates expected = before;
                expected[box] = checked;
                for (int other = 0; other < count; ++other) {
                    if (checked && needs(box, other))
                        expected[other] = true;
                    if (!checked && needs(other, box))
                        expected[other] = false;
                }
                PermissionStates clicked = before;
                clicked[box] = checked;
                const PermissionStates after = clickPermission(clicked, box, checked);
                ++looked;
                EXPECT_EQ(names(after), names(expected))
                    << permissionBoxes[box].caption << (checked ? " ticked" : " cleared") << " on {" << names(before)
                    << "}";
            }
    }
    EXPECT_GT(looked, 100) << "the consistent sets were found";
}

TEST(PermissionBoxes, AStoredRowShowsItsBitsWithWhatTheyNeed)
{
    const struct {
        const char* name;
        PermissionStates shown; // what the boxes showed before
        int32_t bits;
        const char* after;
    } cases[] = {
        {"Modify alone shows See Contents too", ticked({}), 0x2, "See Contents, Modify"},
        {"after a row of all nine", all(), 0x2, "See Contents, Modify"},
        {"Delete alone", all(), 0x80, "See Contents, Delete Version, Delete"},
        {"See Contents alone after all nine", all(), 0x1, "See Contents"},
        {"nothing", all(), 0, ""},
        {"every bit", ticked({}), -1,
         "See Contents, Modify, Complete, Move, Add Version, Add Items, Permissions, Delete Version, Delete"},
        {"Complete Task alone", ticked({move}), 0x100, "See Contents, Modify, Complete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(statesOfBits(c.shown, c.bits)), c.after);
    }
}

TEST(PermissionBoxes, TheTickedBoxesGiveTheirBits)
{
    EXPECT_EQ(bitsOfStates(ticked({})), 0);
    EXPECT_EQ(bitsOfStates(all()), 0x1FF);
    EXPECT_EQ(bitsOfStates(ticked({seeContents, addItems})), 0x11);
    EXPECT_EQ(bitsOfStates(ticked({complete})), 0x100) << "Complete is the Complete Task bit";
    EXPECT_EQ(bitsOfStates(ticked({editPermissions})), 0x20) << "Permissions is the Edit Permissions bit";
    EXPECT_EQ(bitsOfStates(ticked({move, deleteItem})), 0x84);
}

} // namespace
