// "Check In..." on both engines, offscreen, its dialog driven from inside its modal loop:
// what the dialog shows for a file with and without its working copy and with and
// without other links, what OK, OK with "Branch", OK without "Add Version" and Cancel
// do, the description kept from one use to the next, the refusals, an administrator
// checking in another user's reservation; and the folder variant, whose job checks in
// the tree under the progress window.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Source/Ledra/client/core/action_popup.h"
#include "Source/Ledra/client/files/check_in_actions.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/core/status_form_sink.h"
#include "Source/Ledra/forms/check_in_form.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "frond/exception_box.h"
#include "tests/Source/Ledra/client/check_support.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// Drives the check-in actions through their real modal dialog and compares the database rows, the
// storage and the working copies with what each choice should leave. A zero timer started before
// the action fires inside the dialog's own event loop, where a callback inspects the form and
// presses a button; only then does the action return its result. The form is shared between calls,
// so text typed in one use is still there in the next. Refusals go through the popup's dispatch
// instead, which turns them into message boxes that a scripted user records.
class CheckInAction : public CheckRows {
protected:
    // Performs the action; once the dialog shows, the user does what the test says,
    // which must end it. Whether it showed is in shown.
    uint8_t performWith(ACTION_BASE& action, const ItemPointer& item, const std::function<void(TCheckInForm&)>& user)
    {
        // Cleared first, so that a call in which no dialog appears cannot report the state of the
        // call before.
        shown = false;
        TCheckInForm& form = checkInForm();
        // A timer of this call alone: should no dialog show, it never fires later.
        QTimer script;
        script.setSingleShot(true);
        QObject::connect(&script, &QTimer::timeout, [&] {
            // The timer also fires if some other event loop runs first; the script then leaves the
            // form alone and shown stays false.
            shown = form.isVisible();
            if (shown)
                user(form);
        });
        // Must be started before perform, which blocks in the modal loop until the script presses
        // a button. A script that leaves the dialog open would hang the test.
        script.start(0);
        return action.perform(item);
    }
    // The action as the window's popup runs it, its failure shown in the box; the
    // dialog, should it show, is cancelled.
    void performFromThePopup(ACTION_BASE& action, const ItemPointer& item)
    {
        shown = false;
        // A timer of this call alone: when no dialog shows, it must not fire later.
        QTimer script;
        script.setSingleShot(true);
        QObject::connect(&script, &QTimer::timeout, [&] {
            shown = checkInForm().isVisible();
            // Clicked even when the form is hidden, so that a dialog that should not have appeared
            // cannot block the test; shown has already recorded the truth.
            checkInForm().ButtonCancel->click();
        });
        script.start(0);
        // A list holding just this action stands in for the popup's collection, so index 0 below
        // picks it whether or not the action would accept the item.
        ActionList collected;
        ACTION_BASE* one = &action;
        collected.addElements(&one, 1);
        // The guard turns an exception from the action into a message box, which the tests read
        // from ScriptedUser. The two callbacks passed along do nothing.
        frond::runGuarded([&] { dispatchAction(collected, 0, item, {[] {}, [] {}}); });
    }

    // Whether the rows that follow "Add Version" show, as "file,description".
    static std::string rowsShown(const TCheckInForm& form)
    {
        // isVisibleTo asks whether the control would show if the form did, so the answer does not
        // depend on the form itself being on screen.
        const auto shows = [&](const QWidget* control) { return control->isVisibleTo(&form); };
        const bool file = shows(form.LabelFile) && shows(form.EditFilePath) && shows(form.ButtonBrowseFile);
        const bool hiddenFile = !shows(form.LabelFile) && !shows(form.EditFilePath) && !shows(form.ButtonBrowseFile);
        const bool description = shows(form.LabelDescription) && shows(form.MemoDescription);
        const bool hiddenDescription = !shows(form.LabelDescription) && !shows(form.MemoDescription);
        // The controls of a row must agree. With the file label showing and the edit hidden, both
        // file and hiddenFile are false and the answer is "mixed", which equals no expected value.
        if ((!file && !hiddenFile) || (!description && !hiddenDescription))
            return "mixed";
        return std::string(file ? "file" : "-") + "," + (description ? "description" : "-");
    }

    // Describes the last call of either helper only.
    bool shown = false;
};

// Runs three files through the dialog and cancels each time, so the cases cannot disturb one
// another and the row count at the end can prove that nothing was stored.
TEST_P(CheckInAction, TheDialogShowsWhatTheCheckInWillDo)
{
    const FilePointer withCopy = reservedFile("Offer.doc");
    const FilePointer withoutCopy = reservedFile("Memo.doc");
    // The file stays reserved; only its working copy is gone, which is what makes the dialog start
    // with "Add Version" unchecked.
    std::filesystem::remove(local + "/Memo.doc");
    int second = 0;
    const FilePointer linked = linkedTwice("Plan.doc", &second);
    // Reserved after the second link exists, so the dialog opens on a reserved file that has
    // another link and offers "Branch".
    reserveAndSave(linked);
    const struct {
        const char* name;
        FilePointer file;
        bool addVersion;
        std::string rows;
        bool branchShown;
    } cases[] = {
        {"with its working copy", withCopy, true, "file,description", false},
        {"without it", withoutCopy, false, "-,-", false},
        {"linked twice", linked, true, "file,description", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected path is the same in the case without a working copy: the edit is filled in
        // although its row is hidden and the file does not exist.
        const std::string copy = local + "/" + bytes(c.file->getDisplayName());
        const uint8_t result = performWith(checkInAction(), reloadItem(c.file->ID), [&](TCheckInForm& form) {
            EXPECT_EQ(form.windowTitle().toStdString(), "Check In");
            EXPECT_EQ(form.CheckBoxAddVersion->text().toStdString(), "Add Version");
            EXPECT_EQ(form.CheckBoxBranch->text().toStdString(), "Branch");
            EXPECT_EQ(form.CheckBoxAddVersion->isChecked(), c.addVersion);
            EXPECT_TRUE(form.CheckBoxAddVersion->isEnabled());
            EXPECT_EQ(form.EditFilePath->text().toStdString(), copy);
            EXPECT_TRUE(form.EditFilePath->isEnabled());
            EXPECT_TRUE(form.ButtonBrowseFile->isEnabled());
            EXPECT_EQ(rowsShown(form), c.rows);
            EXPECT_EQ(form.CheckBoxBranch->isVisible(), c.branchShown);
            EXPECT_FALSE(form.CheckBoxBranch->isChecked());
            EXPECT_EQ(form.OpenDialog.InitialDir.toStdString(), local + "/");
            // The rows follow the box, clicked or set by program.
            form.CheckBoxAddVersion->click();
            EXPECT_EQ(rowsShown(form), c.addVersion ? "-,-" : "file,description");
            form.CheckBoxAddVersion->setChecked(c.addVersion);
            EXPECT_EQ(rowsShown(form), c.rows);
            form.ButtonCancel->click();
        });
        EXPECT_TRUE(shown);
        EXPECT_EQ(result, ActionResult::nothing);
        EXPECT_EQ(reservationOf(c.file->ID), heldByAlice()) << "Cancel changes nothing";
    }
    // Three files with one version each, so neither opening nor cancelling the dialog added a
    // version.
    EXPECT_EQ(rowCount("i_file_vers"), "3");
}

// Checks in a file with one link first, then one with two links and "Branch", in this order
// because the second dialog is expected to show the description typed into the first.
TEST_P(CheckInAction, OkChecksInAndBranchGivesTheFileItsOwnRecord)
{
    const FilePointer offer = reservedFile("Offer.doc");
    changeCopy("Offer.doc", "offer, revised");
    const uint8_t checkedIn = performWith(checkInAction(), reloadItem(offer->ID), [&](TCheckInForm& form) {
        form.MemoDescription->setPlainText(QStringLiteral("Revised"));
        form.ButtonOK->click();
    });
    EXPECT_EQ(checkedIn, ActionResult::redraw);
    // The list reads as number and storage name, so this asks for version 1 to be kept beside the
    // new version 2.
    EXPECT_EQ(versionsOf(offer->fileId), "1:" + storageOf(offer->fileId, 1) + ",2:" + storageOf(offer->fileId, 2));
    EXPECT_EQ(versionColumn(offer->fileId, 2, "description"), "Revised");
    EXPECT_EQ(storedBytes(storageOf(offer->fileId, 2)), "offer, revised");
    // The three parts are the reserving user, the task and the computer; a free item has zero,
    // zero and an empty name.
    EXPECT_EQ(reservationOf(offer->ID), "0/0/");
    EXPECT_FALSE(isWritable(local + "/Offer.doc"));

    int second = 0;
    const FilePointer plan = linkedTwice("Plan.doc", &second);
    // Noted before the check-in, since branching gives the item another file id and the old record
    // must still be examined afterwards.
    const int shared = plan->fileId;
    reserveAndSave(plan);
    changeCopy("Plan.doc", "plan, on its own");
    const uint8_t branched = performWith(checkInAction(), reloadItem(plan->ID), [&](TCheckInForm& form) {
        EXPECT_EQ(form.MemoDescription->toPlainText().toStdString(), "Revised") << "the description typed last";
        form.CheckBoxBranch->setChecked(true);
        form.ButtonOK->click();
    });
    // Branching answers reload, where the plain check-in above answered redraw.
    EXPECT_EQ(branched, ActionResult::reload);
    // Read from the row, because the plan object in hand still carries the file id from before the
    // check-in.
    const int own = std::stoi(columnOf(plan->ID, "file_id"));
    EXPECT_NE(own, shared);
    EXPECT_EQ(columnOf(second, "file_id"), std::to_string(shared));
    // The separate record takes the new content as version 2, so numbering goes on from the shared
    // history instead of starting again at 1.
    EXPECT_EQ(storedBytes(storageOf(own, 2)), "plan, on its own");
    EXPECT_EQ(versionColumn(own, 2, "description"), "Revised");
    // The record used by the other link keeps version 1 alone; the changed content did not reach
    // it.
    EXPECT_EQ(versionsOf(shared), "1:" + storageOf(shared, 1));
    EXPECT_EQ(reservationOf(plan->ID), "0/0/");
}

// Compares the version list and the storage directory before and after, so a stray stored file
// would be noticed even if no version row pointed to it.
TEST_P(CheckInAction, WithoutAddVersionTheReservationEndsAndNothingIsStored)
{
    const struct {
        const char* name;
        bool copyThere;
    } cases[] = {{"a changed working copy", true}, {"a missing working copy", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "Note" + std::to_string(++n) + ".doc";
        const FilePointer file = reservedFile(name);
        if (c.copyThere)
            changeCopy(name, "typed, never stored");
        else
            std::filesystem::remove(local + "/" + name);
        const std::string versions = versionsOf(file->fileId);
        const std::vector<std::string> stored = filesInStorage();
        const uint8_t result = performWith(checkInAction(), reloadItem(file->ID), [&](TCheckInForm& form) {
            EXPECT_EQ(form.CheckBoxAddVersion->isChecked(), c.copyThere);
            // Already unchecked when the copy is missing; setting it here gives both cases the
            // same choice.
            form.CheckBoxAddVersion->setChecked(false);
            form.ButtonOK->click();
        });
        EXPECT_EQ(result, ActionResult::redraw);
        EXPECT_EQ(versionsOf(file->fileId), versions);
        EXPECT_EQ(filesInStorage(), stored);
        EXPECT_EQ(columnOf(file->ID, "reservedby"), "0");
        if (c.copyThere) {
            EXPECT_EQ(contentOf(local + "/" + name), "typed, never stored");
            // The user's changes stay on disk, but the copy becomes read-only again because the
            // reservation has ended.
            EXPECT_FALSE(isWritable(local + "/" + name));
        } else {
            // A missing copy is not fetched again by ending the reservation.
            EXPECT_FALSE(contentOf(local + "/" + name));
        }
    }
}

// Tries a free file, then one held by another user, and then the same held file again as an
// administrator, who is let through.
TEST_P(CheckInAction, OnlyTheUsersReservationIsCheckedInAndAnAdministratorsAnyone)
{
    ScriptedUser user;
    const FilePointer free = newFile("Free.doc", mapped->ID, source("free.doc", "free"));
    performFromThePopup(checkInAction(), reloadItem(free->ID));
    EXPECT_FALSE(shown);
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: File cannot be unreserved [Ledra]"});
    EXPECT_FALSE(checkInAction().acceptItem(*reloadItem(free->ID)));

    const FilePointer bobs = newFile("Bobs.doc", mapped->ID, source("bobs.doc", "bob's"));
    run("update item_tree set reservedby = 2, reservedon = 'elsewhere' where id = " + std::to_string(bobs->ID));
    // The row was changed behind the program's back, so cached items must be dropped before the
    // file is looked at again.
    resetItemCache(nullptr);
    user.seen.clear();
    performFromThePopup(checkInAction(), reloadItem(bobs->ID));
    EXPECT_FALSE(shown);
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: File cannot be unreserved [Ledra]"});

    addUser(3, "carol", qor::vcl::loginEnabled | qor::vcl::systemAdministration);
    logIn(3);
    // Items cached for the previous user must not answer for the administrator.
    resetItemCache(nullptr);
    ASSERT_TRUE(checkInAction().acceptItem(*reloadItem(bobs->ID)));
    const uint8_t result = performWith(checkInAction(), reloadItem(bobs->ID), [&](TCheckInForm& form) {
        // Only the right to end the reservation is tested here, so no version is asked for and no
        // working copy has to exist.
        form.CheckBoxAddVersion->setChecked(false);
        form.ButtonOK->click();
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(result, ActionResult::redraw);
    EXPECT_EQ(reservationOf(bobs->ID), "0/0/");
}

// Cancels once and confirms once on the same folder, so the first half shows that no job starts
// without OK and the second what the job leaves behind.
TEST_P(CheckInAction, TheFolderVariantChecksInTheTreeAsAJob)
{
    const FilePointer offer = reservedFile("Offer.doc");
    changeCopy("Offer.doc", "offer in the tree");
    const ItemPointer folder = reloadItem(mapped->ID);
    ASSERT_TRUE(checkInTreeAction().acceptItem(*folder));
    EXPECT_FALSE(checkInAction().acceptItem(*folder));

    const uint8_t cancelled = performWith(checkInTreeAction(), folder, [&](TCheckInForm& form) {
        // A tree is checked in with versions in any case: the box is fixed on, and the path shows
        // the folder without being editable.
        EXPECT_TRUE(form.CheckBoxAddVersion->isChecked());
        EXPECT_FALSE(form.CheckBoxAddVersion->isEnabled());
        EXPECT_EQ(form.EditFilePath->text().toStdString(), local + "/");
        EXPECT_FALSE(form.EditFilePath->isEnabled());
        EXPECT_FALSE(form.ButtonBrowseFile->isEnabled());
        // Offered for the folder as such, although the one file reserved in it has no second link
        // here.
        EXPECT_TRUE(form.CheckBoxBranch->isVisible());
        EXPECT_FALSE(form.CheckBoxBranch->isChecked());
        form.ButtonCancel->click();
    });
    EXPECT_EQ(cancelled, ActionResult::nothing);
    // The progress window still has its initial title, which a started job would have replaced.
    EXPECT_EQ(progress.windowTitle().toStdString(), "Status Form") << "no job";
    EXPECT_EQ(reservationOf(offer->ID), heldByAlice());

    const uint8_t done = performWith(checkInTreeAction(), folder, [&](TCheckInForm& form) {
        form.MemoDescription->setPlainText(QStringLiteral("From the tree"));
        form.CheckBoxBranch->setChecked(true);
        form.ButtonOK->click();
    });
    EXPECT_EQ(done, ActionResult::reload);
    EXPECT_EQ(progress.windowTitle().toStdString(), "Check In in progress...");
    EXPECT_EQ(reservationOf(offer->ID), "0/0/");
    // Although "Branch" was checked, version 2 is found under the file id the file had before, so
    // this file did not move to a new record.
    EXPECT_EQ(storedBytes(storageOf(offer->fileId, 2)), "offer in the tree");
    EXPECT_EQ(versionColumn(offer->fileId, 2, "description"), "From the tree");

    // Built directly and never run; it only shows that the constructor keeps the branch choice and
    // the description for the job.
    const qor::SharedObjectPointer<THREAD_CHECK_IN_TREE> job(new THREAD_CHECK_IN_TREE(folder, true, "words"));
    EXPECT_STREQ(job->getTitle(), "Check In");
    EXPECT_TRUE(job->branch);
    EXPECT_EQ(bytes(job->description), "words");
}

// The first folder is refused with a message, the second item silently with a result of nothing.
TEST_P(CheckInAction, AFolderWithoutADirectoryIsRefused)
{
    ScriptedUser user;
    const ItemPointer unmapped = store(ItemKind::sourceFolder, "Unmapped");
    performFromThePopup(checkInTreeAction(), reloadItem(unmapped->ID));
    EXPECT_FALSE(shown);
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: Don't know local path [Ledra]"});
    // Called without a timer, so a dialog appearing here would have nobody to close it.
    EXPECT_EQ(checkInTreeAction().perform(getCompanyVolume()), ActionResult::nothing) << "no source folder";
}

INSTANTIATE_TEST_SUITE_P(Engines, CheckInAction, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
