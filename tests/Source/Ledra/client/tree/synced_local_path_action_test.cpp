// "Local Path..." offscreen on a repository: which folders it is offered for, and the
// dialog driven in its modal loop, with what it stores in I_LOCAL_FOLDER for the
// logged-in user and this computer, and what it leaves alone.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/tree/sync_local_form.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "tests/qor/support.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/support/local_folder_rows.h"
#include "tests/support/scripted_chooser.h"

namespace {

using qor_test::bytes;
using qor_test::registeredAction;

// Plays the user in the local path dialog and checks the mapping rows it leaves. SetUp() adds
// triggers that log writes, so a test can tell a row left alone from one rewritten with the same
// value. syncFolder() makes a mapped folder, perform() runs the action with the user's input and
// notes what the dialog showed, and the tests then compare the mappings, the log and the reloaded
// item. Mappings of another user and of another computer stand beside the tested one and must stay
// as they are.
class LocalPathAction : public qor_test::LocalFolderRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        // A skip in the base only ends the base's own SetUp(), so it has to be asked for here,
        // before the lines that need a database.
        if (IsSkipped())
            return;
        company = getCompanyVolume();
        // Every write of a mapping or an item row leaves a line.
        run("create table writes ( what varchar(20) )");
        // The triggers fire even when an update stores the value already there, which a comparison
        // of the rows could not show. Deletes are not logged.
        for (const char* trigger :
             {"create trigger mapping_inserted after insert on i_local_folder begin insert into writes values ( 'insert' ); end",
              "create trigger mapping_updated after update on i_local_folder begin insert into writes values ( 'update' ); end",
              "create trigger item_updated after update on item_tree begin insert into writes values ( 'item' ); end"})
            run(trigger);
    }
    void TearDown() override
    {
        // Forms go before the rows they were opened on, so the order of the two calls matters.
        releaseClientForms();
        ItemRows::TearDown();
    }

    // A sync folder below the company folder, mapped to the path (none when empty),
    // read again as the popup finds it.
    ItemPointer syncFolder(const char* name, const std::string& path) const
    {
        const ItemPointer made = make(ItemKind::syncFolder, name, company->ID);
        // The path is set before save(), which writes the item and its mapping together; with an
        // empty path no mapping row is made.
        dynamic_cast<THE_LOCAL_FOLDER&>(*made).localPath = path.c_str();
        made->save();
        return reloadItem(made->ID);
    }

    // Performs the action on the item with the user at the dialog: typed replaces the
    // path unless it is nothing, then OK or Cancel. What the dialog showed is noted.
    uint8_t perform(const ItemPointer& item, const std::optional<std::string>& typed, bool ok = true)
    {
        shownMachine.clear();
        shownPath.clear();
        bool shown = false;
        // No form is given as the timer's context, because the dialog is fetched inside the
        // callback, when the action has already opened it. The captured variables outlive the
        // callback, since perform() waits in the modal loop.
        QTimer::singleShot(0, [&] {
            TSyncLocalForm& form = syncLocalForm();
            shown = form.isVisible();
            shownMachine = form.LabelMachine->text().toStdString();
            shownPath = form.EditLocalPath->text().toStdString();
            // Nothing and an empty string differ here: std::nullopt leaves the field as shown,
            // while "" empties it.
            if (typed)
                form.EditLocalPath->setText(QString::fromStdString(*typed));
            (ok ? form.ButtonOK : form.ButtonCancel)->click();
        });
        const uint8_t result = registeredAction("Local Path...").perform(item);
        EXPECT_TRUE(shown) << "the dialog was not shown";
        return result;
    }

    // The count comes back as text, so no writes reads "0".
    std::string writes() const { return firstValue("select count(*) from writes"); }
    void clearWrites() const { run("delete from writes"); }

    qor_test::TempFolder local;
    ItemPointer company;
    std::string shownMachine;
    std::string shownPath;
};

TEST_P(LocalPathAction, IsOfferedForMappedFoldersTheUserMayModifyOutsideTheTrash)
{
    const ItemPointer trash = getPersonalRoot(ItemKind::personalTrash);
    ASSERT_TRUE(trash);
    const ItemPointer readOnly = syncFolder("Read only", local / "read-only/");
    // The old entries are dropped first, so that the new one, which lacks modify, is what counts
    // for user 1.
    dropAcl(readOnly->ID);
    addAcl(readOnly->ID, 1, ItemPermission::seeContents | ItemPermission::addItems);
    const ItemPointer source = make(ItemKind::sourceFolder, "Sources", company->ID);
    source->save();
    // A sync folder like the offered ones, so its place below the trash is what must rule it out.
    const ItemPointer trashed = make(ItemKind::syncFolder, "Gone", trash->ID);
    trashed->save();
    // A mapping is not needed for the offer, since the dialog is also the way to make the first
    // one. The kinds without a local path are refused even where the user may change them.
    const struct {
        const char* name;
        ItemPointer item;
        bool offered;
    } cases[] = {
        {"a sync folder", syncFolder("Work", local / "work/"), true},
        {"a sync folder not mapped here", syncFolder("Elsewhere", ""), true},
        {"a source folder", reloadItem(source->ID), true},
        {"without Modify", reloadItem(readOnly->ID), false},
        {"a plain folder", store(ItemKind::folder, "Plain", company->ID), false},
        {"a folder reference", store(ItemKind::folderReference, "Mirrored", company->ID), false},
        {"a sync folder in the trash", reloadItem(trashed->ID), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.item);
        EXPECT_EQ(qor_test::isOffered(*c.item, "Local Path..."), c.offered);
    }
}

TEST_P(LocalPathAction, StoresAChangedPathForThisUserAndComputerOnly)
{
    const std::string mapped = local / "work/";
    const std::string machine = bytes(getComputerName());
    // The stored path ends in "/", added when missing: "/home/u/work" becomes "/home/u/work/". The
    // typed text is compared with the shown one before that, so the mapped path typed without its
    // final "/" counts as changed and reloads, though the row ends up with the same value. A
    // change of case counts as well. An emptied field also reloads, but the mapping keeps its
    // path.
    const struct {
        const char* name;
        std::optional<std::string> typed;
        bool ok;
        uint8_t result;
        std::string stored;
    } cases[] = {
        {"a path without a final '/'", "/home/u/work", true, ActionResult::reload, "/home/u/work/"},
        {"a path with one", "/home/u/work/", true, ActionResult::reload, "/home/u/work/"},
        {"the path unchanged", std::nullopt, true, ActionResult::nothing, mapped},
        {"a change of case only", local / "Work/", true, ActionResult::reload, local / "Work/"},
        {"a path typed without its final '/'", local / "work", true, ActionResult::reload, mapped},
        {"an emptied field: the row keeps its path", "", true, ActionResult::reload, mapped},
        {"Cancel", "/home/u/other", false, ActionResult::nothing, mapped},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folders share one parent, so the counter gives them different names.
        const ItemPointer folder = syncFolder(("Folder " + std::to_string(++made)).c_str(), mapped);
        // Two neighbours that the action must not touch: another user's mapping on this computer,
        // and this user's mapping on another computer.
        addMapping(900, folder->ID, 2, machine, "/home/bob/work/");
        addMapping(901, folder->ID, 1, "other-computer", "/home/u/elsewhere/");
        const std::string others = "2@" + machine + ":/home/bob/work/;1@other-computer:/home/u/elsewhere/;";
        // Making the folder and its mappings has already fired the triggers, so the log is emptied
        // just before the action.
        clearWrites();

        EXPECT_EQ(perform(folder, c.typed, c.ok), c.result);
        EXPECT_EQ(shownMachine, machine);
        EXPECT_EQ(shownPath, mapped);
        // The tested mapping comes first in the text and the two others follow unchanged, which
        // shows that the update was limited to one user and one computer.
        EXPECT_EQ(mappingsOf(folder->ID), "1@" + machine + ":" + c.stored + ";" + others);
        // Checks both directions: a result of nothing requires an empty log, and a reload requires
        // at least one write.
        EXPECT_EQ(writes() == "0", c.result == ActionResult::nothing) << writes() << " writes";
        EXPECT_EQ(bytes(dynamic_cast<THE_LOCAL_FOLDER&>(*reloadItem(folder->ID)).localPath), c.stored);
        // The fixed ids 900 and 901 are used again on the next pass, so the rows have to go first.
        run("delete from i_local_folder where id >= 900");
    }
    EXPECT_FALSE(std::filesystem::exists("/home/u/work")) << "a path is stored as typed, nothing made";
}

TEST_P(LocalPathAction, AFolderWithoutAMappingHereGetsOne)
{
    const ItemPointer folder = syncFolder("Unmapped", "");
    // Without a mapping for this computer the field must be empty, even though the same user has
    // one elsewhere.
    addMapping(900, folder->ID, 1, "other-computer", "/home/u/elsewhere/");
    EXPECT_EQ(perform(folder, local / "new"), ActionResult::reload);
    EXPECT_EQ(shownPath, "");
    // The action inserts a row instead of changing the foreign one. The "/" binds tighter than the
    // "+", so the last part is the folder's path with "new/;" at its end, where ";" is the
    // separator of the list.
    EXPECT_EQ(mappingsOf(folder->ID),
              "1@other-computer:/home/u/elsewhere/;1@" + bytes(getComputerName()) + ":" + local / "new/;");
}

TEST_P(LocalPathAction, TheDialogsFolderButtonStartsAtTheTypedPath)
{
    // Has to exist before the button is clicked, since it answers in place of the folder dialog.
    // The form is never shown here, so no modal loop or timer is needed.
    qor_test::ScriptedChooser chooser;
    TSyncLocalForm& form = syncLocalForm();
    EXPECT_EQ(form.windowTitle().toStdString(), "Local Path");
    EXPECT_EQ(form.Label1->text().toStdString(), "Machine:");
    EXPECT_EQ(form.Label2->text().toStdString(), "Local Path:");
    EXPECT_TRUE(form.ButtonOK->isDefault());
    form.EditLocalPath->setText(QStringLiteral("/srv/typed/"));
    chooser.answer = "/srv/chosen";
    form.SpeedButton->click();
    EXPECT_EQ(form.EditLocalPath->text().toStdString(), "/srv/chosen");
    // A cancelled choice must leave the field at the folder chosen before.
    chooser.answer = ""; // Cancel
    form.SpeedButton->click();
    EXPECT_EQ(form.EditLocalPath->text().toStdString(), "/srv/chosen");
    // The chooser opens at the field's text of that moment: the typed path the first time, the
    // folder chosen before the second time.
    EXPECT_EQ(chooser.starts, (std::vector<std::string>{"/srv/typed/", "/srv/chosen"}));
}

// Runs on SQLite alone, because the triggers in SetUp() hold their statements between begin and
// end, a form that PostgreSQL does not accept.
INSTANTIATE_TEST_SUITE_P(SQLite, LocalPathAction, ::testing::Values(qor_test::Engine::sqlite), qor_test::engineName);

} // namespace
