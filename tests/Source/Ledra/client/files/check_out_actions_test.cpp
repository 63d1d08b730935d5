// The reservations' actions on both engines, offscreen, the check-out dialog driven from
// inside its modal loop: the open tasks it lists, the choice kept while the program runs
// and in the settings file for the next run (read only while no task is kept, a damaged
// value counting as missing), "Include Other File Extensions", the folder variant's job,
// "Assinged Task..." and "Cancel".

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/action_menu.h"
#include "Source/Ledra/client/core/action_popup.h"
#include "Source/Ledra/client/files/check_in_actions.h"
#include "Source/Ledra/client/files/check_out_actions.h"
#include "Source/Ledra/forms/check_out_form.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "frond/exception_box.h"
#include "qor/vcl/users.h"
#include "tests/Source/Ledra/client/check_support.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// Drives the reservation actions through the shared check-out dialog and compares the rows, the
// working copies and the settings file with the expected outcome. SetUp creates tasks of which
// just two belong in alice's list. A zero timer fires inside the modal loop, records the caption
// and the task lines, and hands the form to a callback that must close it. The form keeps the
// chosen task between calls, and the tests reset it where they need the settings file to be read
// again. Refusals are turned into message boxes and read back from a scripted user.
class CheckOutAction : public CheckRows {
protected:
    // Adds states and tasks on top of the base rows, with one task for each reason to be left out
    // of the list: another state, or another user.
    void SetUp() override
    {
        CheckRows::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // lines below would go on without a usable database.
        if (IsSkipped())
            return;
        // Only tasks in state 1 turn up in the dialog; those in states 2 and 3 are there to be
        // filtered out.
        addState(1, "working", 0, 1);
        addState(2, "idle", 0, 0);
        addState(3, "done", 1, 1);
        plans = store(ItemKind::folder, "Plans");
        backlog = store(ItemKind::folder, "Backlog");
        // The last two arguments are the user and the state, so write and draft are alice's tasks
        // in state 1.
        write = addTask(plans, "write", 1, 1);
        draft = addTask(backlog, "draft", 1, 1);
        addTask(plans, "resting", 1, 2);
        addTask(plans, "finished", 1, 3);
        // In the right state but for user 2, so it must be missing from alice's list and appear in
        // bob's.
        addTask(plans, "bobs", 2, 1);
    }

    // Performs the action; once the dialog shows, the user does what the test says,
    // which must end it. What the dialog showed is in lines and caption, empty when it
    // did not show.
    uint8_t performWith(ACTION_BASE& action, const ItemPointer& item, const std::function<void(TCheckOutForm&)>& user)
    {
        // Emptied before the run, since an empty caption is how a test recognises that no dialog
        // appeared.
        lines.clear();
        caption.clear();
        TCheckOutForm& form = checkOutForm();
        // A timer of this call alone: should no dialog show, it never fires later.
        QTimer script;
        script.setSingleShot(true);
        QObject::connect(&script, &QTimer::timeout, [&] {
            // Leaves caption and lines empty and does not call the user, who would otherwise press
            // buttons on a hidden form.
            if (!form.isVisible())
                return;
            caption = form.windowTitle().toStdString();
            // Copied before the user acts, because the checks run after the dialog has closed.
            for (int i = 0; i < form.ComboBoxTasks->count(); ++i)
                lines.push_back(form.ComboBoxTasks->itemText(i).toStdString());
            user(form);
        });
        // Must come before perform, which does not return until the callback has closed the
        // dialog.
        script.start(0);
        return action.perform(item);
    }
    // Builds a user who picks a task by its full line and presses OK. The line is captured by
    // value because the returned function outlives the argument.
    static std::function<void(TCheckOutForm&)> choose(const std::string& line, bool includeOthers = false)
    {
        return [line, includeOthers](TCheckOutForm& form) {
            // A line that is not in the list gives index -1, which leaves the box without a
            // selection.
            form.ComboBoxTasks->setCurrentIndex(form.ComboBoxTasks->findText(QString::fromStdString(line)));
            // Sets the box both ways, so a plain choose also unchecks what an earlier use or the
            // settings file had checked.
            form.CheckBoxIncludeExtensions->setChecked(includeOthers);
            form.ButtonOK->click();
        };
    }
    static void cancel(TCheckOutForm& form) { form.ButtonCancel->click(); }
    static std::string selected(const TCheckOutForm& form) { return form.ComboBoxTasks->currentText().toStdString(); }

    std::string settingsFile() const { return databases.environment.config + "/qor/Ledra.conf"; }
    void writeSettings(const std::string& text) const
    {
        // Made here because a test may write the settings before the program has saved any; an
        // existing directory is no error.
        std::filesystem::create_directories(databases.environment.config + "/qor");
        writeBytes(settingsFile(), text);
    }

    ItemPointer plans;
    ItemPointer backlog;
    int write = 0;
    int draft = 0;
    std::vector<std::string> lines;
    std::string caption;
};

// Backlog comes before Plans although its task was created later, so the list does not follow the
// order of creation.
const std::vector<std::string> openTasks = {"None", "Backlog:draft (working)", "Plans:write (working)"};

// Cancels first and then reserves, so that the second dialog can also show that the cancelled one
// left no choice behind. Bob then opens the same dialog to see his own list.
TEST_P(CheckOutAction, TheDialogListsTheUsersOpenTasksAndReservesForTheChosenOne)
{
    const FilePointer offer = newFile("Offer.doc", mapped->ID, source("offer.doc", "v1"));
    ASSERT_TRUE(checkOutAction().acceptItem(*reloadItem(offer->ID)));
    const uint8_t cancelled = performWith(checkOutAction(), reloadItem(offer->ID), cancel);
    EXPECT_EQ(cancelled, ActionResult::nothing);
    EXPECT_EQ(caption, "Check Out");
    EXPECT_EQ(lines, openTasks);
    EXPECT_EQ(reservationOf(offer->ID), "0/0/");
    EXPECT_FALSE(std::filesystem::exists(settingsFile())) << "Cancel writes nothing";

    TCheckOutForm& form = checkOutForm();
    EXPECT_EQ(form.Label1->text().toStdString(), "Task");
    EXPECT_EQ(form.CheckBoxIncludeExtensions->text().toStdString(), "Include Other File Extensions");
    EXPECT_EQ(form.size(), QSize(480, 115));
    const uint8_t reserved = performWith(checkOutAction(), reloadItem(offer->ID), [&](TCheckOutForm& shown) {
        EXPECT_TRUE(shown.CheckBoxIncludeExtensions->isVisible());
        // "None" is selected because no task was kept and no settings file exists yet.
        EXPECT_EQ(selected(shown), "None");
        choose("Plans:write (working)")(shown);
    });
    EXPECT_EQ(reserved, ActionResult::redraw);
    EXPECT_EQ(reservationOf(offer->ID), heldByAlice(write));
    // The whole file is compared, so the order of the keys and the final line break matter too.
    EXPECT_EQ(contentOf(settingsFile()), "lastTaskID=" + std::to_string(write) + "\nCheckBoxIncludeExtensions=false\n");
    EXPECT_EQ(contentOf(local + "/Offer.doc"), "v1") << "the working copy written";

    // Another user sees his own tasks.
    const FilePointer memo = newFile("Memo.doc", mapped->ID, source("memo.doc", "m"));
    addAcl(memo->ID, 2, ItemPermission::all); // he sees the file and may reserve it
    logIn(2);
    resetItemCache(nullptr);
    // With a local directory of his own for the folder.
    const ItemPointer his = reloadItem(mapped->ID);
    // Without a local path the check-out would be refused before the dialog, and bob's list could
    // not be seen. The reference cast throws if the item is not a local folder.
    dynamic_cast<THE_LOCAL_FOLDER&>(*his).localPath = (local + "/").c_str();
    his->save();
    // The folder was changed and saved through one object; the cache is dropped so that the next
    // load takes the path from the database.
    resetItemCache(nullptr);
    // The form still holds alice's task from the check-out above; zero makes bob start without a
    // kept choice.
    form.selectedTaskId = 0;
    EXPECT_EQ(performWith(checkOutAction(), reloadItem(memo->ID), cancel), ActionResult::nothing);
    EXPECT_EQ(lines, (std::vector<std::string>{"None", "Plans:bobs (working)"}));
}

// Follows one choice through several dialogs. A kept task wins over the file, "None" keeps no task
// and so lets the file count again, and a stored task that has left the list falls back to "None".
TEST_P(CheckOutAction, TheChoiceIsKeptWhileTheProgramRunsAndInTheSettingsFile)
{
    TCheckOutForm& form = checkOutForm();
    // Names the other task and the other box state than the user is going to choose, so it stays
    // clear which source a later dialog took its values from.
    writeSettings("lastTaskID=" + std::to_string(draft) + "\nCheckBoxIncludeExtensions=true\n");
    const FilePointer a = newFile("a.doc", mapped->ID, source("a.doc", "a"));
    performWith(checkOutAction(), reloadItem(a->ID), [&](TCheckOutForm& shown) {
        EXPECT_EQ(selected(shown), "Backlog:draft (working)") << "from the file";
        EXPECT_TRUE(shown.CheckBoxIncludeExtensions->isChecked());
        choose("Plans:write (working)")(shown);
    });
    // The form now holds a task, which is what stops the next dialog from reading the file.
    EXPECT_EQ(form.selectedTaskId, write);

    // While a task is kept the file is not read: what changed there meanwhile counts
    // for nothing.
    writeSettings("lastTaskID=" + std::to_string(draft) + "\nCheckBoxIncludeExtensions=true\n");
    const FilePointer b = newFile("b.doc", mapped->ID, source("b.doc", "b"));
    performWith(checkOutAction(), reloadItem(b->ID), [&](TCheckOutForm& shown) {
        EXPECT_EQ(selected(shown), "Plans:write (working)");
        // The file says true, but the box keeps the false that choose set in the first dialog.
        EXPECT_FALSE(shown.CheckBoxIncludeExtensions->isChecked());
        // Stores 0 as the kept task, the value that makes the next dialog turn to the file.
        choose("None")(shown);
    });
    EXPECT_EQ(contentOf(settingsFile()), "lastTaskID=0\nCheckBoxIncludeExtensions=false\n");

    // After "None" the file is read again.
    writeSettings("lastTaskID=" + std::to_string(draft) + "\nCheckBoxIncludeExtensions=true\n");
    const FilePointer c = newFile("c.doc", mapped->ID, source("c.doc", "c"));
    performWith(checkOutAction(), reloadItem(c->ID), [&](TCheckOutForm& shown) {
        EXPECT_EQ(selected(shown), "Backlog:draft (working)");
        EXPECT_TRUE(shown.CheckBoxIncludeExtensions->isChecked());
        cancel(shown);
    });

    // A task no longer open is not found; "None" shows.
    run("update item_tree set status = 3 where id = " + std::to_string(draft));
    performWith(checkOutAction(), reloadItem(c->ID), [&](TCheckOutForm& shown) {
        EXPECT_EQ(selected(shown), "None");
        cancel(shown);
    });
}

// A damaged or missing box value leaves the check box as it was, so each case sets it beforehand
// and says what it should be afterwards. A damaged task falls back to "None" without spoiling the
// valid box value beside it.
TEST_P(CheckOutAction, ADamagedValueShowsTheDefaults)
{
    TCheckOutForm& form = checkOutForm();
    const FilePointer a = newFile("a.doc", mapped->ID, source("a.doc", "a"));
    const struct {
        const char* name;
        std::string settings;
        bool boxBefore;
        std::string line;
        bool box;
    } cases[] = {
        {"a task that is no number", "lastTaskID=abc\nCheckBoxIncludeExtensions=true\n", false, "None", true},
        {"a damaged box", "lastTaskID=" + std::to_string(write) + "\nCheckBoxIncludeExtensions=maybe\n", true,
         "Plans:write (working)", true},
        {"a damaged box, unchecked before", "CheckBoxIncludeExtensions=\n", false, "None", false},
        {"no key at all", "", true, "None", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.settings);
        // Zero makes the dialog read the settings; with a task kept from elsewhere the case would
        // prove nothing.
        form.selectedTaskId = 0;
        form.CheckBoxIncludeExtensions->setChecked(c.boxBefore);
        const uint8_t result = performWith(checkOutAction(), reloadItem(a->ID), [&](TCheckOutForm& shown) {
            EXPECT_EQ(selected(shown), c.line);
            EXPECT_EQ(shown.CheckBoxIncludeExtensions->isChecked(), c.box);
            // Cancelling leaves both the file and the settings alone, so one document serves all
            // four cases.
            cancel(shown);
        });
        EXPECT_EQ(caption, "Check Out") << "the dialog shows";
        EXPECT_EQ(result, ActionResult::nothing);
    }
}

// Two names belong together when the parts up to and including the last dot agree, whatever their
// case. For report.doc that part is "report.", which REPORT.pdf shares; report.doc.bak has
// "report.doc." and report has no dot, so neither matches.
TEST_P(CheckOutAction, OtherExtensionsOfTheSameBaseNameAreReservedToo)
{
    const struct {
        const char* name;
        bool reserved;
    } files[] = {
        {"report.doc", true}, {"REPORT.pdf", true}, {"report.txt", true}, {"report.doc.bak", false},
        {"report2.doc", false}, {"report", false}, {"bobs.report.pdf", false},
    };
    // Filled in the order of the table, so that the same index finds the name and its item later;
    // made[0] is report.doc, the file checked out.
    std::vector<FilePointer> made;
    for (const auto& f : files)
        made.push_back(newFile(f.name, mapped->ID, source(f.name, f.name)));
    const FilePointer heldByBob = newFile("report.xls", mapped->ID, source("report.xls", "x"));
    // Matches by name but is already held by bob, so it must keep his reservation.
    run("update item_tree set reservedby = 2, reservedon = 'elsewhere' where id = " + std::to_string(heldByBob->ID));
    const FilePointer readOnly = newFile("report.odt", mapped->ID, source("report.odt", "o"));
    // The existing rights go first, as the new entry alone is meant to decide: alice may see and
    // modify this file but not reserve it.
    dropAcl(readOnly->ID);
    addAcl(readOnly->ID, 1, ItemPermission::seeContents | ItemPermission::modify);
    resetItemCache(nullptr);

    ScriptedUser user;
    const uint8_t result = performWith(checkOutAction(), reloadItem(made[0]->ID), choose("Backlog:draft (working)", true));
    EXPECT_EQ(result, ActionResult::redraw);
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        // The files taken along get the same task as the one that was chosen.
        EXPECT_EQ(reservationOf(made[i]->ID), files[i].reserved ? heldByAlice(draft) : "0/0/");
    }
    EXPECT_EQ(reservationOf(heldByBob->ID), "2/0/elsewhere");
    EXPECT_EQ(reservationOf(readOnly->ID), "0/0/");
    EXPECT_EQ(user.seen, std::vector<std::string>()) << "skipped without a message";
    // The checked box is saved with the task, so both are offered again next time.
    EXPECT_EQ(contentOf(settingsFile()), "lastTaskID=" + std::to_string(draft) + "\nCheckBoxIncludeExtensions=true\n");

    const struct {
        const char* name;
        // The base keeps its dot: ".profile" gives "." and "a." stays whole, while a name without
        // a dot is its own base. That is why "report" and "report.doc" do not belong together.
        const char* base;
    } names[] = {{"report.final.doc", "report.final."}, {"report", "report"}, {".profile", "."}, {"a.", "a."}};
    for (const auto& n : names)
        EXPECT_EQ(bytes(baseNameOf(n.name)), n.base) << n.name;
}

// The two refusals come at different moments, which the caption tells apart: empty when the action
// stops before the dialog, "Check Out" when it fails only after OK.
TEST_P(CheckOutAction, ARefusedCheckOutSaysWhyAndReservesNothing)
{
    // A folder without a local directory: refused before the dialog, as the check-in.
    const ItemPointer unmapped = store(ItemKind::sourceFolder, "Unmapped");
    const FilePointer loose = newFile("Loose.doc", unmapped->ID, source("loose.doc", "l"));
    // Taken by bob after alice's client read the file: the row says who and since when.
    const FilePointer offer = newFile("Offer.doc", mapped->ID, source("offer.doc", "v1"));
    // Loaded before bob's reservation and kept, so to this object the file is still free and the
    // refusal has to come from the row.
    const ItemPointer stale = reloadItem(offer->ID);
    ASSERT_TRUE(checkOutAction().acceptItem(*stale));
    // Taken from the old object; the statement below changes only the reservation columns, so the
    // expected message can use this date.
    const std::string since = bytes(itemDateText(stale->modifiedDate));
    run("update item_tree set reservedby = 2, reservedon = 'elsewhere' where id = " + std::to_string(offer->ID));

    const struct {
        const char* name;
        ItemPointer item;
        std::string box;
        std::string dialog;
        std::string reservation;
    } cases[] = {
        {"no local directory", reloadItem(loose->ID), "box: Don't know local path [Ledra]", "", "0/0/"},
        {"held by another user", stale,
         "box: Item cannot be reserved: Reserved by bob since " + since + " [Ledra]", "Check Out", "2/0/elsewhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh one for each case, so that seen holds the messages of that case alone.
        ScriptedUser user;
        // Catches the refusal as the program does and shows it as a box; the result is not needed,
        // since no normal return is expected.
        frond::runGuarded([&] { performWith(checkOutAction(), c.item, choose("None")); });
        EXPECT_EQ(caption, c.dialog);
        EXPECT_EQ(user.seen, std::vector<std::string>{c.box});
        EXPECT_EQ(reservationOf(c.item->ID), c.reservation);
    }
}

// Walks one file through four reservation states and checks the offer, the note and the menu for
// each. A file the user holds on this computer has no note although the check-out is not offered.
TEST_P(CheckOutAction, APopupWithoutCheckOutSaysWhoHoldsTheFileAndSinceWhen)
{
    const FilePointer file = newFile("Held.doc", mapped->ID, source("held.doc", "v1"));
    const std::string computer = bytes(getComputerName());
    const struct {
        const char* name;
        int by;
        // Carries its own quotes, so that null can be put into the statement without them.
        std::string on; // as an SQL literal
        bool offered;
        const char* holder; // empty: no note
    } cases[] = {
        {"free", 0, "null", true, ""},
        {"held by another user", 2, "'elsewhere'", false, "bob"},
        {"held by the user on another computer", 1, "'elsewhere'", false, "alice"},
        {"held by the user here", 1, "'" + computer + "'", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run("update item_tree set reservedby = " + std::to_string(c.by) + ", reservedon = " + c.on + " where id = " +
            std::to_string(file->ID));
        const ItemPointer item = reloadItem(file->ID);
        EXPECT_EQ(checkOutAction().acceptItem(*item), c.offered);
        // An empty holder has the terminating zero as its first character, so the test on it
        // yields no note.
        const std::string note = *c.holder ? "Reserved by " + std::string(c.holder) + " since " + bytes(itemDateText(item->modifiedDate)) : "";
        EXPECT_EQ(bytes(popupNote(*item)), note);

        // The menu shows it first, not to be chosen, apart from the actions.
        ActionList collected;
        collectActions(qor::vcl::currentUser, *item, collected);
        QMenu menu;
        fillActionMenu(menu, popupNote(*item), collected, [](int) {});
        ASSERT_FALSE(menu.actions().isEmpty());
        QAction* first = menu.actions().first();
        // Without a note the menu begins directly with an action, and there is no separator to
        // look for.
        if (note.empty()) {
            EXPECT_TRUE(first->isEnabled()) << first->text().toStdString();
            continue;
        }
        EXPECT_EQ(first->text().toStdString(), note);
        EXPECT_FALSE(first->isEnabled());
        EXPECT_TRUE(menu.actions().at(1)->isSeparator());
    }
}

// Cancels, then reserves a folder with a file directly in it and another one level down, and
// finally tries a folder without a directory.
TEST_P(CheckOutAction, TheFolderVariantReservesTheTreeAsAJob)
{
    const FilePointer offer = newFile("Offer.doc", mapped->ID, source("offer.doc", "v1"));
    const ItemPointer below = store(ItemKind::sourceFolder, "sub", mapped->ID);
    const FilePointer deep = newFile("Deep.doc", below->ID, source("deep.doc", "d"));
    const ItemPointer folder = reloadItem(mapped->ID);
    ASSERT_TRUE(checkOutTreeAction().acceptItem(*folder));
    EXPECT_FALSE(checkOutAction().acceptItem(*folder));

    EXPECT_EQ(performWith(checkOutTreeAction(), folder, cancel), ActionResult::nothing);
    // A job would have changed the window's initial title, so cancelling started none.
    EXPECT_EQ(progress.windowTitle().toStdString(), "Status Form") << "no job";
    EXPECT_EQ(reservationOf(offer->ID), "0/0/");

    // Checked before the dialog opens, to show that the folder variant hides the box without
    // clearing it.
    checkOutForm().CheckBoxIncludeExtensions->setChecked(true);
    const uint8_t result = performWith(checkOutTreeAction(), folder, [&](TCheckOutForm& shown) {
        EXPECT_FALSE(shown.CheckBoxIncludeExtensions->isVisible());
        choose("Plans:write (working)", true)(shown);
    });
    EXPECT_EQ(result, ActionResult::reload);
    EXPECT_EQ(caption, "Check Out");
    EXPECT_EQ(progress.windowTitle().toStdString(), "Check Out in progress...");
    EXPECT_EQ(reservationOf(offer->ID), heldByAlice(write));
    // The file in the subfolder is reserved as well, and for the same task, so the job goes below
    // the chosen folder.
    EXPECT_EQ(reservationOf(deep->ID), heldByAlice(write));
    EXPECT_EQ(contentOf(settingsFile()), "lastTaskID=" + std::to_string(write) + "\nCheckBoxIncludeExtensions=true\n")
        << "the hidden box's state written too";

    ScriptedUser user;
    const ItemPointer unmapped = store(ItemKind::sourceFolder, "Unmapped");
    // Still holds "Check Out" from the run above, which would look like a dialog in the check
    // below.
    caption.clear();
    // A timer of this test alone: when no dialog shows, it must not fire later.
    QTimer script;
    script.setSingleShot(true);
    QObject::connect(&script, &QTimer::timeout, [&] {
        caption = checkOutForm().isVisible() ? "shown" : "";
        // Pressed in either case, so that an unexpected dialog cannot block the test.
        checkOutForm().ButtonCancel->click();
    });
    script.start(0);
    ActionList collected;
    ACTION_BASE* action = &checkOutTreeAction();
    collected.addElements(&action, 1);
    // Goes through the popup's dispatch and the guard, so that the refusal arrives as a message
    // box instead of an exception.
    frond::runGuarded([&] { dispatchAction(collected, 0, reloadItem(unmapped->ID), {[] {}, [] {}}); });
    EXPECT_EQ(caption, "") << "no dialog";
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: Don't know local path [Ledra]"});

    // Never run, so the 7 need not be an existing task; only the title and the kept id are looked
    // at.
    const qor::SharedObjectPointer<THREAD_CHECK_OUT_TREE> job(new THREAD_CHECK_OUT_TREE(folder, 7));
    EXPECT_STREQ(job->getTitle(), "Check Out");
    EXPECT_EQ(job->taskId, 7);
}

// Uses three files: one alice holds here, one that is free and one she holds on another computer.
// Only the first is accepted by the action.
TEST_P(CheckOutAction, AssignedTaskChangesTheTaskOfTheReservation)
{
    const FilePointer offer = reservedFile("Offer.doc");
    // Sets the task in the row, so that the dialog has something other than "None" to start from.
    run("update item_tree set reservedfor = " + std::to_string(draft) + " where id = " + std::to_string(offer->ID));
    resetItemCache(nullptr);
    const FilePointer free = newFile("Free.doc", mapped->ID, source("free.doc", "f"));
    const FilePointer elsewhere = reservedFile("Elsewhere.doc");
    run("update item_tree set reservedon = 'elsewhere' where id = " + std::to_string(elsewhere->ID));
    resetItemCache(nullptr);
    EXPECT_STREQ(assignedTaskAction().getLabel(), "Assinged Task...");
    EXPECT_TRUE(assignedTaskAction().acceptItem(*reloadItem(offer->ID)));
    EXPECT_FALSE(assignedTaskAction().acceptItem(*reloadItem(free->ID)));
    EXPECT_FALSE(assignedTaskAction().acceptItem(*reloadItem(elsewhere->ID))) << "reserved on another computer";

    const uint8_t changed = performWith(assignedTaskAction(), reloadItem(offer->ID), [&](TCheckOutForm& shown) {
        // The selection comes from the reservation of the file, not from the choice of an earlier
        // check-out.
        EXPECT_EQ(selected(shown), "Backlog:draft (working)") << "the reservation's task";
        EXPECT_FALSE(shown.CheckBoxIncludeExtensions->isVisible());
        choose("Plans:write (working)")(shown);
    });
    // The action reports nothing to redraw even after a change, so the proof lies in the column
    // read below.
    EXPECT_EQ(changed, ActionResult::nothing);
    EXPECT_EQ(caption, "Assigned Task");
    EXPECT_EQ(columnOf(offer->ID, "reservedfor"), std::to_string(write));
    performWith(assignedTaskAction(), reloadItem(offer->ID), choose("None"));
    // "None" clears the task but leaves the reservation with alice.
    EXPECT_EQ(reservationOf(offer->ID), heldByAlice(0));
}

// The unchanged copy is given up without a question; the changed one brings up a question, and the
// answer No must leave both the reservation and the text alone.
TEST_P(CheckOutAction, CancelGivesTheReservationUpUnlessTheUserKeepsHisChanges)
{
    const FilePointer offer = reservedFile("Offer.doc");
    EXPECT_STREQ(cancelCheckOutAction().getLabel(), "Cancel");
    ASSERT_TRUE(cancelCheckOutAction().acceptItem(*reloadItem(offer->ID)));
    // Called directly, because with an unchanged copy no question is expected that would need an
    // answer.
    EXPECT_EQ(cancelCheckOutAction().perform(reloadItem(offer->ID)), ActionResult::redraw);
    EXPECT_EQ(reservationOf(offer->ID), "0/0/");
    EXPECT_FALSE(isWritable(local + "/Offer.doc"));

    const FilePointer memo = reservedFile("Memo.doc");
    changeCopy("Memo.doc", "my changes");
    ScriptedUser user; // answers No
    ActionList collected;
    ACTION_BASE* action = &cancelCheckOutAction();
    collected.addElements(&action, 1);
    frond::runGuarded([&] { dispatchAction(collected, 0, reloadItem(memo->ID), {[] {}, [] {}}); });
    // Stops the test here if there is no message or more than one, since the next line reads the
    // first entry.
    ASSERT_EQ(user.seen.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this compares the
    // beginning of the message and leaves the rest open.
    EXPECT_EQ(user.seen[0].rfind("question: You have made changes. They will be lost.", 0), 0u) << "and nothing more";
    EXPECT_EQ(reservationOf(memo->ID), heldByAlice());
    EXPECT_EQ(contentOf(local + "/Memo.doc"), "my changes");
    // The element type is spelled out so that the four actions can be walked through as pointers
    // to their common base.
    for (ACTION_BASE* each : std::initializer_list<ACTION_BASE*>{&checkOutAction(), &checkOutTreeAction(),
                                                                  &assignedTaskAction(), &cancelCheckOutAction()})
        EXPECT_EQ(each->getGroup(), ActionGroup::check) << each->getLabel();
}

// Where each action stands in the registry: the popup's order of equal labels.
int registered(const ACTION_BASE* action)
{
    const ActionList& registry = actionRegistry();
    for (uint32_t i = 0; i < registry.size(); ++i)
        if (registry[i] == action)
            return static_cast<int>(i);
    return -1;
}

// Needs no database and therefore runs once, outside the engine fixture.
TEST(CheckActions, AreRegisteredInTheirUnitsOrder)
{
    EXPECT_LT(registered(&checkOutAction()), registered(&checkOutTreeAction()));
    EXPECT_LT(registered(&checkOutTreeAction()), registered(&assignedTaskAction()));
    EXPECT_LT(registered(&assignedTaskAction()), registered(&cancelCheckOutAction()));
    // With the first position at least 0 and each later one greater, none of the four can be the
    // -1 of a missing action.
    EXPECT_GE(registered(&checkOutAction()), 0);
    // The check-in pair is ordered within itself only; its place relative to the check-out actions
    // is left open.
    EXPECT_LT(registered(&checkInAction()), registered(&checkInTreeAction()));
    EXPECT_GE(registered(&checkInAction()), 0);
}

// Runs each test of the fixture once per engine, with engineName supplying the suffix that tells
// the runs apart.
INSTANTIATE_TEST_SUITE_P(Engines, CheckOutAction, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
