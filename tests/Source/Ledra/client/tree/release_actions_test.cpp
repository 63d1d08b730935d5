// The release dialog and the release actions on both engines, offscreen: a new release
// proposed as 1.0.0 and named by its up-downs; "Release..." renumbering a release, a
// number above the up-downs' range kept when the user does not touch it, a refused
// save leaving row and object as they were; "Branch..." copying a release with its
// content below the same parent, as links or as own records sharing the stored
// files, the user's reservations handed to the own records; Cancel and a missing Modify
// right changing nothing.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/tree/release_actions.h"
#include "Source/Ledra/client/core/status_form_sink.h"
#include "Source/Ledra/forms/release_form.h"
#include "Source/Ledra/repository/folders/folder_factories.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "frond/modal_dialogs.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// Plays the user in the release dialog and compares the database before and after. A test stores a
// release, passes its steps to performWith(), which runs them inside the dialog's modal loop, and
// then reads the rows back as short strings such as "1.0.1|1.0.1|patched". The same form object
// serves each showing within a test, so the tests also check that its ranges, its item and its
// branch mode do not carry over from one use to the next. Items are mostly read anew before an
// action, so that it works on what is stored.
std::string text(const QLineEdit* edit) { return edit->text().toStdString(); }

class ReleaseActions : public FileRows {
protected:
    // A release below the parent, numbered and named so, with the description; stored.
    static ItemPointer storeRelease(int parent, ReleaseNumbers numbers, const char* description = "")
    {
        // The name comes from the numbers, so {1, 0, 0} is stored as "1.0.0", but make() is not
        // given the numbers themselves. They are set on the object before save(), or name and
        // number columns would disagree.
        const ItemPointer item = make(ItemKind::release, bytes(releaseText(numbers)).c_str(), parent);
        auto& release = dynamic_cast<THE_RELEASE_FOLDER&>(*item);
        release.majorRelease = numbers.majorRelease;
        release.minorRelease = numbers.minorRelease;
        release.patchRelease = numbers.patchRelease;
        release.description = description;
        release.save();
        return item;
    }
    // The row's name, numbers and description: "name|major.minor.patch|description".
    std::string releaseRow(int id) const
    {
        // A null description reads as an empty string, so the result for a release without one
        // ends in "|" whether the column holds null or "".
        return columnOf(id, "name") + "|" + columnOf(id, "major_release") + "." + columnOf(id, "minor_release") + "." +
               columnOf(id, "patch_release") + "|" + columnOf(id, "coalesce(description, '')");
    }
    // Builds the same text as releaseRow(), but from the object in memory, so that the two can be
    // compared directly after a refused save.
    static std::string releaseObject(const THE_RELEASE_FOLDER& release)
    {
        return bytes(release.NAME) + "|" + std::to_string(release.majorRelease) + "." +
               std::to_string(release.minorRelease) + "." + std::to_string(release.patchRelease) + "|" +
               bytes(release.description);
    }
    // Every row of the item tree as it stands.
    std::string tree() const
    {
        // In SQL, joining a null to a string gives null, so without coalesce a row lacking a
        // description or numbers would vanish from the text and a change to it would go unseen.
        // The order by id makes two snapshots comparable.
        return listOf("select id || ':' || parentid || ':' || name || ':' || coalesce(description, '') || ':' || "
                      "coalesce(major_release, 0) || '.' || coalesce(minor_release, 0) || '.' || "
                      "coalesce(patch_release, 0) from item_tree order by id");
    }

    // Performs the action on the item; once the dialog shows, the user does what the
    // test says, which must end it.
    uint8_t performWith(ACTION_BASE& action, const ItemPointer& item, const std::function<void()>& user)
    {
        // The parameter hides the fixture's member of the same name. The steps must click a button
        // that closes the dialog, since perform() waits in the modal loop until then.
        QTimer::singleShot(0, &form, [&] { user(); });
        return action.perform(item);
    }
    // The child of that name below the parent, read anew.
    static ItemPointer childNamed(int parent, const char* name)
    {
        // Empties the cache so that the child comes from its row and not from an object an earlier
        // step left behind. Callers check the pointer before they use it.
        resetItemCache(nullptr);
        return loadChildByName(parent, name);
    }

    ScriptedUser user;
    TReleaseForm form;
    // Declared after the form it points to. Members are destroyed in reverse order, so the
    // installer goes before the form; the progress window, its installer and the sink below follow
    // the same order.
    const ReleaseCreateFormInstaller formInstalled{&form};
    TStatusForm progress;
    const ProgressWindowInstaller progressInstalled{&progress};
    const std::unique_ptr<StatusFormSink> sink = installStatusFormSink(progress);
};

TEST_P(ReleaseActions, BothAreOfferedForAReleaseOnlyAndBranchIsRegisteredFirst)
{
    const ItemPointer release = storeRelease(mapped->ID, {1, 0, 0});
    // Both are cast to the base because the elements of the list must have one type.
    for (ACTION_BASE* action : {static_cast<ACTION_BASE*>(&branchReleaseAction()),
                                static_cast<ACTION_BASE*>(&releaseAction())}) {
        SCOPED_TRACE(action->getLabel());
        EXPECT_TRUE(action->acceptItem(*reloadItem(release->ID)));
        EXPECT_FALSE(action->acceptItem(*reloadItem(mapped->ID))) << "a source folder";
        // This release has the right kind but was never saved, so the kind alone is not enough for
        // an action to accept an item.
        EXPECT_FALSE(action->acceptItem(*make(ItemKind::release, "9.9.9", mapped->ID))) << "not stored";
    }
    EXPECT_EQ(branchReleaseAction().getGroup(), ActionGroup::versions);
    EXPECT_EQ(releaseAction().getGroup(), ActionGroup::properties);
    const ActionList& registry = actionRegistry();
    // -1 stands for not found. The check that branchAt is at least 0 must come before the
    // comparison: with the branch action missing and the release action at 0, -1 + 1 would equal 0
    // and the test would pass wrongly.
    int branchAt = -1, releaseAt = -1;
    for (uint32_t i = 0; i < registry.size(); ++i) {
        if (registry[i] == &branchReleaseAction())
            branchAt = static_cast<int>(i);
        if (registry[i] == &releaseAction())
            releaseAt = static_cast<int>(i);
    }
    ASSERT_GE(branchAt, 0);
    EXPECT_EQ(releaseAt, branchAt + 1);
    EXPECT_TRUE(isOffered(*reloadItem(release->ID), "Release..."));
}

TEST_P(ReleaseActions, ANewReleaseIsProposedAsOneZeroZeroAndNamedByItsUpDowns)
{
    const FACTORY_BASE* factory = findFactory(ItemKind::release);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->getCreateForm(), static_cast<ItemCreateDialog*>(&form));
    EXPECT_EQ(form.Label2->text().toStdString(), "Release");
    EXPECT_EQ(form.CheckBoxCreateLinks->text().toStdString(), "Create Links");
    for (QSpinBox* upDown : {form.UpDownMajor, form.UpDownMinor, form.UpDownPatch}) {
        EXPECT_EQ(upDown->minimum(), 0);
        EXPECT_EQ(upDown->maximum(), 100);
        // Without wrapping, a step up at the maximum stays there instead of jumping to 0.
        EXPECT_FALSE(upDown->wrapping());
    }

    // As the main window creates an item of the kind.
    ItemPointer made;
    // The dialog is prepared by hand before it is shown: the factory as its tag, the folder to
    // create in, and no item, which makes it propose a new release rather than edit one.
    form.Tag = factory;
    form.theParent = mapped;
    form.theItem = nullptr;
    // Runs on the confirming click, while the dialog still holds the input that the factory takes
    // over into the new item.
    form.onConfirm = [&] { made = factory->createWithDialog(mapped.get()); };
    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(form.windowTitle().toStdString(), "Create Release");
        EXPECT_EQ(text(form.EditName), "1.0.0");
        EXPECT_FALSE(form.EditName->isEnabled());
        EXPECT_TRUE(form.EditName->isReadOnly());
        EXPECT_TRUE(form.Label1->isHidden());
        EXPECT_FALSE(form.CheckBoxCreateLinks->isVisible());
        EXPECT_EQ(text(form.EditMajor), "1");
        EXPECT_TRUE(form.EditMajor->isReadOnly());
        // The name field is disabled, so the up-downs are the way to change it: minor goes from 0
        // to 1 and the name follows from "1.0.0" to "1.1.0".
        form.UpDownMinor->stepUp();
        EXPECT_EQ(text(form.EditName), "1.1.0");
        form.MemoDescription->setPlainText(QStringLiteral("first"));
        form.ButtonOk->click();
    });
    ASSERT_EQ(frond::showModal(form), frond::mrOk);
    ASSERT_TRUE(made);
    EXPECT_EQ(releaseRow(made->ID), "1.1.0|1.1.0|first");
    // The item must lie below the folder given as theParent and carry the factory's kind.
    EXPECT_EQ(columnOf(made->ID, "parentid"), std::to_string(mapped->ID));
    EXPECT_EQ(columnOf(made->ID, "item_type"), std::to_string(ItemKind::release));

    // Without the program's dialog the kind is not offered.
    const ReleaseCreateFormInstaller none(nullptr);
    // With a null form installed the factory has nothing to show, and createWithDialog() gives
    // back an empty pointer instead of an item.
    EXPECT_EQ(factory->getCreateForm(), nullptr);
    EXPECT_FALSE(factory->createWithDialog(mapped.get()));
}

TEST_P(ReleaseActions, ReleaseRenumbersTheReleaseAndCancelChangesNothing)
{
    const ItemPointer release = storeRelease(mapped->ID, {1, 0, 0}, "before");
    const uint8_t result = performWith(releaseAction(), reloadItem(release->ID), [&] {
        EXPECT_EQ(form.windowTitle().toStdString(), "Update 1.0.0");
        EXPECT_EQ(text(form.EditName), "1.0.0");
        EXPECT_FALSE(form.EditName->isEnabled());
        EXPECT_FALSE(form.CheckBoxCreateLinks->isVisible());
        EXPECT_EQ(form.MemoDescription->toPlainText().toStdString(), "before");
        // One step takes the patch from 0 to 1. The row check below expects both the name and the
        // number columns to have followed, since the two are stored separately.
        form.UpDownPatch->stepUp();
        EXPECT_EQ(text(form.EditName), "1.0.1");
        form.MemoDescription->setPlainText(QStringLiteral("patched"));
        form.ButtonOk->click();
    });
    EXPECT_EQ(result, ActionResult::reload);
    EXPECT_EQ(releaseRow(release->ID), "1.0.1|1.0.1|patched");
    EXPECT_FALSE(form.theItem) << "released when the dialog ends";

    // Taken after the first save, so the snapshot holds 1.0.1. The major step would make it 2.0.1,
    // and Cancel must drop that.
    const std::string before = tree();
    EXPECT_EQ(performWith(releaseAction(), reloadItem(release->ID),
                          [&] {
                              form.UpDownMajor->stepUp();
                              form.ButtonCancel->click();
                          }),
              ActionResult::nothing);
    EXPECT_EQ(tree(), before);
}

TEST_P(ReleaseActions, WithoutModifyNeitherActionChangesAnything)
{
    const ItemPointer release = storeRelease(mapped->ID, {2, 3, 4}, "spring");
    // The existing entries are removed first, so that the one added next, with every permission
    // bit except modify, decides what user 1 may do. The item is reloaded afterwards for the
    // action to see it.
    dropAcl(release->ID);
    addAcl(release->ID, 1, ItemPermission::all & ~ItemPermission::modify);
    const std::string before = tree();
    for (ACTION_BASE* action : {static_cast<ACTION_BASE*>(&releaseAction()),
                                static_cast<ACTION_BASE*>(&branchReleaseAction())}) {
        SCOPED_TRACE(action->getLabel());
        const uint8_t result = performWith(*action, reloadItem(release->ID), [&] {
            EXPECT_FALSE(form.UpDownPatch->isEnabled());
            EXPECT_FALSE(form.MemoDescription->isEnabled());
            EXPECT_FALSE(form.ButtonCancel->isVisible());
            // With Cancel hidden, OK is the button left to end the dialog, and it must save
            // nothing and copy nothing here.
            form.ButtonOk->click();
        });
        EXPECT_EQ(result, ActionResult::nothing);
        EXPECT_EQ(tree(), before);
        // The form is used again on the next pass. A branch mode left on would turn a later
        // "Release..." into a branch.
        EXPECT_FALSE(form.branchMode);
    }
}

TEST_P(ReleaseActions, ANumberAboveTheRangeWidensItsUpDownAndStaysWhenUntouched)
{
    struct Case {
        const char* what;
        ReleaseNumbers stored;
        bool branch;
        int shownPatch;
        int patchMaximum;
        const char* shownName;
    };
    // The upper end is the larger of 100 and the number shown. A stored patch of 150 raises its
    // up-down to 150, and 99 leaves it at 100. A branch adds one to the patch, so 100 is shown as
    // 101 and the end moves to 101. A major of 250 widens the major up-down alone and leaves the
    // patch at 100.
    const Case cases[] = {
        {"a patch of 150", {1, 0, 150}, false, 150, 150, "1.0.150"},
        {"in range", {1, 0, 99}, false, 99, 100, "1.0.99"},
        {"a branch of 100", {1, 0, 100}, true, 101, 101, "1.0.101"},
        {"a major of 250", {250, 0, 0}, false, 0, 100, "250.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A parent for each case keeps the releases of the other cases out of the lookup by name.
        const ItemPointer product = mappedFolder(std::string("Product ") + c.what);
        const ItemPointer release = storeRelease(product->ID, c.stored);
        const std::string row = releaseRow(release->ID);
        ACTION_BASE& action =
            c.branch ? static_cast<ACTION_BASE&>(branchReleaseAction()) : static_cast<ACTION_BASE&>(releaseAction());
        performWith(action, reloadItem(release->ID), [&] {
            EXPECT_EQ(form.UpDownMajor->value(), c.stored.majorRelease);
            // A spin box cuts its value to its maximum. If the range stayed at 100, a stored 250
            // would be shown as 100 and OK would write that back without the user having touched
            // it.
            EXPECT_EQ(form.UpDownMajor->maximum(), std::max(100, c.stored.majorRelease));
            EXPECT_EQ(form.UpDownMinor->maximum(), 100);
            EXPECT_EQ(form.UpDownPatch->value(), c.shownPatch);
            EXPECT_EQ(form.UpDownPatch->maximum(), c.patchMaximum);
            EXPECT_EQ(text(form.EditName), c.shownName);
            form.ButtonOk->click();
        });
        // A branch adds a second release beside the first, here "1.0.101" with an empty
        // description, and the original row must still equal its snapshot.
        if (c.branch) {
            const ItemPointer branch = childNamed(product->ID, c.shownName);
            ASSERT_TRUE(branch);
            EXPECT_EQ(releaseRow(branch->ID), std::string(c.shownName) + "|" + c.shownName + "|");
        }
        EXPECT_EQ(releaseRow(release->ID), row) << "confirmed untouched";
    }

    // The next showing is back at 0 to 100.
    form.Tag = findFactory(ItemKind::release);
    form.theParent = mapped;
    form.theItem = nullptr;
    // Shown without a modal loop, so no timer is needed. The last case left the major up-down at
    // 250, and this showing must bring it back to 100.
    form.show();
    EXPECT_EQ(form.UpDownPatch->maximum(), 100);
    EXPECT_EQ(form.UpDownMajor->maximum(), 100);
    form.close();
}

TEST_P(ReleaseActions, ARefusedSaveLeavesTheRowAndTheObjectAsTheyWere)
{
    const ItemPointer release = storeRelease(mapped->ID, {1, 0, 0}, "kept");
    // Takes the number that one patch step from 1.0.0 leads to, so the save below collides with a
    // sibling.
    storeRelease(mapped->ID, {1, 0, 1});
    // The object is kept in a variable because it is examined after the failure; it must be the
    // very one the action worked on.
    const ItemPointer shown = reloadItem(release->ID);
    const std::string row = releaseRow(release->ID);
    // outcome() turns the run into text, where "ok" would mean that the save went through.
    const std::string failure = outcome([&] {
        performWith(releaseAction(), shown, [&] {
            form.UpDownPatch->stepUp(); // the sibling's number
            form.MemoDescription->setPlainText(QStringLiteral("lost"));
            form.ButtonOk->click();
        });
    });
    EXPECT_NE(failure, "ok");
    EXPECT_EQ(releaseRow(release->ID), row);
    // The object is compared with the row text from before. Numbers or a description left over
    // from the dialog would show here, even though the row itself is untouched.
    EXPECT_EQ(releaseObject(dynamic_cast<THE_RELEASE_FOLDER&>(*shown)), row);
    EXPECT_EQ(bytes(shown->getDisplayName()), "1.0.0");
}

TEST_P(ReleaseActions, BranchCopiesTheReleaseBelowTheSameParentAndHandsTheReservationsOver)
{
    struct Case {
        const char* what;
        bool links;
        const char* description; // typed in the dialog
        const char* branchDescription;
        bool handedOver; // a link is made without the reservation, which stays
    };
    // A null description leaves the text the dialog proposes, so the branch inherits it; an empty
    // string clears the field, and the branch must then have none.
    const Case cases[] = {
        {"own records", false, nullptr, "the spring release", true},
        {"links, the description emptied", true, "", "", false},
    };
    const std::string computer = bytes(getComputerName());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ItemPointer product = mappedFolder(std::string("Product ") + c.what);
        const ItemPointer release = storeRelease(product->ID, {2, 3, 4}, "the spring release");
        const FilePointer plan = newFile("plan.doc", release->ID, source("plan.doc", "plan v1"));
        // One file lies a level deeper, in a folder, so that the copy is shown to go down the tree
        // and not just one level.
        const ItemPointer docs = store(ItemKind::folder, "docs", release->ID);
        const FilePointer manual = newFile("manual.doc", docs->ID, source("manual.doc", "manual v1"));
        const FilePointer reserved = newFile("reserved.doc", release->ID, source("reserved.doc", "r1"));
        // Reserved and saved before the branch is made. The text starts with the user's number and
        // ends with this computer's name, while "0/0/" further down means no reservation.
        reserved->reserve(0);
        reserved->save();
        ASSERT_EQ(reservationOf(reserved->ID), "1/0/" + computer);
        resetItemCache(nullptr);

        const uint8_t result = performWith(branchReleaseAction(), reloadItem(release->ID), [&] {
            EXPECT_EQ(form.windowTitle().toStdString(), "Create Branch");
            // The proposal is the release's own number with the patch raised by one: 2.3.4 gives
            // 2.3.5.
            EXPECT_EQ(text(form.EditName), "2.3.5");
            EXPECT_EQ(form.UpDownPatch->value(), 5);
            EXPECT_EQ(form.MemoDescription->toPlainText().toStdString(), "the spring release");
            EXPECT_TRUE(form.CheckBoxCreateLinks->isVisible());
            form.CheckBoxCreateLinks->setChecked(c.links);
            if (c.description)
                form.MemoDescription->setPlainText(QString::fromUtf8(c.description));
            form.ButtonOk->click();
        });
        EXPECT_EQ(result, ActionResult::reload);
        EXPECT_EQ(progress.windowTitle().toStdString(), "Copy in progress...");
        EXPECT_FALSE(form.branchMode);

        const ItemPointer branch = childNamed(product->ID, "2.3.5");
        ASSERT_TRUE(branch);
        EXPECT_EQ(releaseRow(branch->ID), std::string("2.3.5|2.3.5|") + c.branchDescription);
        // The copy remembers in copyid which release it was made from.
        EXPECT_EQ(columnOf(branch->ID, "copyid"), std::to_string(release->ID));
        EXPECT_EQ(releaseRow(release->ID), "2.3.4|2.3.4|the spring release") << "the release stays";

        const ItemPointer docsCopy = childNamed(branch->ID, "docs");
        ASSERT_TRUE(docsCopy);
        // Pairs an original file with the folder its copy must be in: the branch itself, or the
        // copied "docs" for the file that lay in "docs".
        for (const auto& [original, copyParent] :
             {std::pair{plan, branch->ID}, std::pair{manual, docsCopy->ID}, std::pair{reserved, branch->ID}}) {
            SCOPED_TRACE(bytes(original->NAME));
            const ItemPointer copied = childNamed(copyParent, bytes(original->NAME).c_str());
            ASSERT_TRUE(copied);
            const auto& copy = dynamic_cast<THE_FILE&>(*copied);
            if (c.links) {
                // A link is a second tree row on the same file record, so the file ids are equal.
                EXPECT_EQ(copy.fileId, original->fileId);
            } else {
                // An own record has a new file id, but its version 1 names the same stored file as
                // the original's version 1: the record is copied and the content is not.
                EXPECT_NE(copy.fileId, original->fileId);
                EXPECT_EQ(versionsOf(copy.fileId), "1:" + storageOf(original->fileId, 1)) << "the stored file shared";
            }
        }
        const ItemPointer reservedCopy = childNamed(branch->ID, "reserved.doc");
        const std::string reservedHere = "1/0/" + computer;
        // The reservation belongs to the tree row and not to the file record: a link shares the
        // record and still reads "0/0/". With own records it moves, so the copy holds it and the
        // original is free; it must not end up on both.
        EXPECT_EQ(reservationOf(reservedCopy->ID), c.handedOver ? reservedHere : "0/0/");
        EXPECT_EQ(reservationOf(reserved->ID), c.handedOver ? "0/0/" : reservedHere);
    }
}

TEST_P(ReleaseActions, BranchCancelledCopiesNothing)
{
    const ItemPointer release = storeRelease(mapped->ID, {2, 3, 4}, "spring");
    // Gives the release content, so that a copy started in spite of Cancel would show as extra
    // rows in the tree.
    newFile("plan.doc", release->ID, source("plan.doc", "plan v1"));
    const std::string before = tree();
    EXPECT_EQ(performWith(branchReleaseAction(), reloadItem(release->ID), [&] { form.ButtonCancel->click(); }),
              ActionResult::nothing);
    EXPECT_EQ(tree(), before);
    EXPECT_FALSE(form.branchMode);
}

// Runs the whole suite once for each engine, with the engine's name in the test name.
INSTANTIATE_TEST_SUITE_P(Engines, ReleaseActions, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
