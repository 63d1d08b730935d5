// The item create dialog and the create dialogs of sync and source folders, offscreen,
// on both engines: the name proposed below a parent, update mode with and without the
// Modify right, the refused empty name, the local path's chooser and its keeping from
// one showing to the next, the release up-downs back at 0.0.0 on every showing, and
// the factories creating from what the forms hold.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

#include "Source/Ledra/forms/item_create_form.h"
#include "Source/Ledra/forms/source_folder_create_form.h"
#include "Source/Ledra/forms/sync_folder_create_form.h"
#include "Source/Ledra/repository/folders/folder_factories.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/repository_services.h"
#include "frond/modal_dialogs.h"
#include "tests/qor/support.h"
#include "tests/support/item_rows.h"
#include "tests/support/scripted_chooser.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// Shows the form modally; once it shows, the user does what the test says, which
// must end the dialog. The modal result.
int showModally(QDialog& form, const std::function<void()>& user)
{
    // showModal blocks until the dialog ends, so the user's steps are queued first and run from
    // the dialog's own event loop. Capturing by reference works because this function outlives
    // that loop. Steps that leave the dialog open would hang the test here.
    QTimer::singleShot(0, &form, [&] { user(); });
    return frond::showModal(form);
}

std::string text(const QLineEdit* edit) { return edit->text().toStdString(); }

class CreateForms : public ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        // Without this return a skipped test would still go on to load the company volume.
        if (IsSkipped())
            return;
        company = getCompanyVolume();
    }

    // Opens the form for the kind below the parent, as the main window does; the form
    // stays open until the test closes it.
    static void openToCreate(TItemCreateForm& form, int kind, const ItemPointer& parent)
    {
        // The factory in Tag supplies the title and the proposed name, and a null theItem selects
        // create mode. These have to be set before show, which fills the controls from them.
        form.Tag = findFactory(kind);
        form.theParent = parent;
        form.theItem = nullptr;
        form.show();
    }

    ItemPointer company;
};

// One form serves the cases in turn, so each showing must also clear what the previous one left
// behind.
TEST_P(CreateForms, TheProposedNameIsFreeBelowTheParent)
{
    TItemCreateForm form;
    EXPECT_EQ(form.Label1->text().toStdString(), "Name");
    EXPECT_EQ(form.Label12->text().toStdString(), "Description");
    EXPECT_EQ(form.ButtonOk->text().toStdString(), "OK");
    EXPECT_TRUE(form.ButtonOk->isDefault());
    EXPECT_EQ(form.ButtonCancel->text().toStdString(), "Cancel");

    struct Case {
        const char* what;
        std::vector<const char*> children;
        bool withParent;
        const char* proposed;
    };
    // In the second case "New Folder" is taken, 1 is skipped, and 2 is taken because "new folder2"
    // matches regardless of case, which leaves 3. In the third only the numbered name exists, so
    // the plain one is free and no number is added.
    const Case cases[] = {
        {"a free name", {}, true, "New Folder"},
        {"taken in any case", {"New Folder", "new folder2"}, true, "New Folder3"},
        {"1 is never appended", {"New Folder2"}, true, "New Folder"},
        {"without a parent", {}, false, "New Folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a parent of its own, so that the children stored for one case cannot take
        // names in the next.
        const ItemPointer parent = store(ItemKind::folder, c.what, company->ID);
        for (const char* name : c.children)
            store(ItemKind::folder, name, parent->ID);
        form.MemoDescription->setPlainText(QStringLiteral("left from before"));
        // A null parent leaves no siblings to compare with, so the plain name is proposed.
        openToCreate(form, ItemKind::folder, c.withParent ? loadItem(parent->ID) : nullptr);
        EXPECT_EQ(form.windowTitle().toStdString(), "Create Folder");
        EXPECT_EQ(text(form.EditName), c.proposed);
        EXPECT_EQ(form.MemoDescription->toPlainText().toStdString(), "");
        EXPECT_TRUE(form.ButtonCancel->isVisible());
        form.close();
        EXPECT_FALSE(form.theParent) << "released when the form closes";
    }

    openToCreate(form, ItemKind::folder, company);
    // Without a factory the form falls back to a general title and proposes no name. The hide is
    // needed because show does nothing on a window that is already visible.
    form.Tag = nullptr;
    form.hide();
    form.show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Create Item");
    EXPECT_EQ(text(form.EditName), "");
    form.close();
}

// The rights on one shared item are replaced before each case, and a new form is opened as the
// user of that case.
TEST_P(CreateForms, UpdateModeIsReadOnlyWithoutTheModifyRight)
{
    // Ids 1 and 2 already belong to the fixture's users alice and bob.
    constexpr int adminId = 3;
    addUser(adminId, "root", qor::vcl::loginEnabled | qor::vcl::systemAdministration);
    const ItemPointer item = store(ItemKind::folder, "Minutes", company->ID);
    item->description = "of the meeting";
    item->save();

    struct Case {
        const char* what;
        int user;
        int rights; // alice's entry on the item
        bool editable;
    };
    const Case cases[] = {
        {"with Modify", 1, ItemPermission::seeContents | ItemPermission::modify, true},
        {"without Modify", 1, ItemPermission::seeContents, false},
        {"a System Administrator without entries", adminId, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the item, so an entry left from the previous case would decide the next
        // one.
        dropAcl(item->ID);
        // The entry is made for alice alone, and a value of 0 means no entry at all. The
        // administrator's case therefore can be editable only through the systemAdministration
        // permission.
        if (c.rights)
            addAcl(item->ID, 1, c.rights);
        // The login has to come before the dialog is shown, because editing depends on the rights
        // of the user logged in at that time.
        logIn(c.user);
        TSyncFolderCreateForm form; // a derived form: its own controls follow too
        form.theItem = item;
        const int result = showModally(form, [&] {
            EXPECT_EQ(form.windowTitle().toStdString(), "Update Minutes");
            EXPECT_EQ(text(form.EditName), "Minutes");
            EXPECT_EQ(form.MemoDescription->toPlainText().toStdString(), "of the meeting");
            // The casts give the list one element type; the controls are of different classes, and
            // a braced list of mixed pointers would not compile.
            for (QWidget* control : {static_cast<QWidget*>(form.EditName), static_cast<QWidget*>(form.MemoDescription),
                                     static_cast<QWidget*>(form.EditLocalPath), static_cast<QWidget*>(form.SpeedButton)})
                EXPECT_EQ(control->isEnabled(), c.editable);
            EXPECT_TRUE(form.ButtonOk->isEnabled());
            EXPECT_TRUE(form.Label1->isEnabled());
            EXPECT_EQ(form.ButtonCancel->isVisible(), c.editable);
            form.ButtonOk->click();
        });
        // In read-only mode OK merely closes the window and yields mrCancel, so a caller that
        // saves on mrOk has nothing to save.
        EXPECT_EQ(result, c.editable ? frond::mrOk : frond::mrCancel);
        EXPECT_FALSE(form.theItem);
    }
}

TEST_P(CreateForms, AnEmptyNameIsRefusedAndTheDialogStaysOpen)
{
    // It has to exist before the click on OK: it answers the message box that would otherwise wait
    // for input, and records its text in seen.
    ScriptedUser user;
    TItemCreateForm form;
    openToCreate(form, ItemKind::folder, company);
    // openToCreate has shown the form without modality; it is hidden so that showModal can show it
    // again as a modal dialog.
    form.hide();
    const int result = showModally(form, [&] {
        form.EditName->clear();
        form.ButtonOk->click();
        // The refusal must not end the modal loop, and the steps below rely on the dialog still
        // being open.
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(user.seen, std::vector<std::string>{"box: Name cannot be empty [Error]"});
        form.EditName->setText(QStringLiteral("  "));
        form.ButtonOk->click(); // blanks pass
    });
    // Only a name of length zero is refused. Two blanks are accepted and returned untrimmed.
    EXPECT_EQ(result, frond::mrOk);
    EXPECT_EQ(bytes(form.getName()), "  ");

    form.EditName->clear();
    // Called directly, the handler throws; through the button above, the same error arrived as a
    // message box.
    EXPECT_EQ(outcome([&] { form.ButtonOkClick(); }), "ItemError: Name cannot be empty");
}

// The chooser's answer is empty at first, which stands for Cancel, and it records the path it was
// started with on each click.
TEST_P(CreateForms, TheChooserStartsAtTheTypedPathAndOnlyOkTakesItsChoice)
{
    ScriptedChooser chooser;
    TSyncFolderCreateForm form;
    EXPECT_EQ(form.Label2->text().toStdString(), "Local Path");

    form.SpeedButton->click(); // nothing typed: the chooser starts where it likes
    EXPECT_EQ(text(form.EditLocalPath), "");
    form.EditLocalPath->setText(QStringLiteral("/typed/path"));
    form.SpeedButton->click(); // Cancel
    EXPECT_EQ(text(form.EditLocalPath), "/typed/path");
    chooser.answer = "/srv/chosen";
    form.SpeedButton->click();
    EXPECT_EQ(text(form.EditLocalPath), "/srv/chosen");
    // The third start is still the typed path because the cancelled second click left the edit
    // unchanged.
    EXPECT_EQ(chooser.starts, (std::vector<std::string>{"", "/typed/path", "/typed/path"}));

    // The path stays for the next creation.
    for (int showing = 0; showing < 2; ++showing) {
        // Name and description are filled anew by a showing, but the path is left alone, so the
        // second round finds it as the first did.
        openToCreate(form, ItemKind::syncFolder, company);
        EXPECT_EQ(form.windowTitle().toStdString(), "Create Sync Folder");
        EXPECT_EQ(text(form.EditLocalPath), "/srv/chosen");
        form.close();
    }
}

TEST_P(CreateForms, TheReleaseStartsAtZeroOnEveryShowing)
{
    TempFolder local;
    TSourceFolderCreateForm form;
    EXPECT_EQ(form.Label3->text().toStdString(), "Release");
    // Without wrapping, a step down at 0 stays at 0 instead of jumping to 100.
    for (QSpinBox* upDown : {form.UpDownMajor, form.UpDownMinor, form.UpDownPatch}) {
        EXPECT_EQ(upDown->minimum(), 0);
        EXPECT_EQ(upDown->maximum(), 100);
        EXPECT_FALSE(upDown->wrapping());
    }
    // The edits are read-only, so a release number can be changed only through its up-down and
    // stays within 0 to 100.
    for (QLineEdit* edit : {form.EditMajor, form.EditMinor, form.EditPatch}) {
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_EQ(text(edit), "0");
    }
    // The 1 is left standing on purpose: the showing below has to bring it back to 0.
    form.UpDownMinor->stepUp();
    EXPECT_EQ(text(form.EditMinor), "1") << "the up-down drives its text";

    // With no sync folder form installed, the values can come only from the source folder form.
    const SyncFolderCreateFormInstaller noSyncForm(nullptr);
    // The installer holds the form's address and is declared after it, so it is destroyed first.
    const SourceFolderCreateFormInstaller installed(&form);
    form.Tag = findFactory(ItemKind::sourceFolder);
    form.theParent = company;
    const int result = showModally(form, [&] {
        EXPECT_EQ(form.windowTitle().toStdString(), "Create Source Folder");
        EXPECT_EQ(form.UpDownMinor->value(), 0) << "back at 0 when shown";
        form.EditName->setText(QStringLiteral("Product"));
        form.MemoDescription->setPlainText(QStringLiteral("the product"));
        form.EditLocalPath->setText(QString::fromStdString(local / "product"));
        form.UpDownMajor->setValue(2);
        form.UpDownMinor->setValue(1);
        form.ButtonOk->click();
    });
    ASSERT_EQ(result, frond::mrOk);
    // The dialog has already ended, and createWithDialog reads what its controls still hold, so
    // closing must not clear them.
    const ItemPointer made = findFactory(ItemKind::sourceFolder)->createWithDialog(company.get());
    ASSERT_TRUE(made);
    EXPECT_EQ(bytes(made->NAME), "Product");
    EXPECT_EQ(bytes(made->description), "the product");
    // The path was typed without a trailing slash; the created folder stores it with one.
    EXPECT_EQ(bytes(dynamic_cast<THE_LOCAL_FOLDER&>(*made).localPath), local / "product/");
    // The release becomes a child item of the new folder, named from major 2, minor 1 and the
    // untouched patch 0.
    EXPECT_EQ(firstValue(("select name from item_tree where parentid = " + std::to_string(made->ID)).c_str()), "2.1.0");

    // Closing released the parent, so it has to be set again before the next showing; Tag needs no
    // renewal.
    form.theParent = company;
    const int again = showModally(form, [&] {
        EXPECT_EQ(form.UpDownMajor->value(), 0);
        EXPECT_EQ(form.UpDownMinor->value(), 0);
        EXPECT_EQ(form.UpDownPatch->value(), 0);
        EXPECT_EQ(text(form.EditMajor), "0");
        EXPECT_EQ(text(form.EditLocalPath), local / "product") << "the path is kept";
        form.ButtonCancel->click();
    });
    EXPECT_EQ(again, frond::mrCancel);
}

// The form is never shown here: the factory takes name and path straight from the installed form's
// controls.
TEST_P(CreateForms, TheSyncFolderFactoryReadsItsForm)
{
    TempFolder local;
    TSyncFolderCreateForm form;
    // Declared outside the block, the item outlives the installer, so the checks after it run with
    // the form no longer installed.
    ItemPointer made;
    {
        const SyncFolderCreateFormInstaller installed(&form);
        // The cast converts to the dialog base, so that both sides compare as the same pointer
        // type.
        EXPECT_EQ(findFactory(ItemKind::syncFolder)->getCreateForm(), static_cast<ItemCreateDialog*>(&form));
        form.EditName->setText(QStringLiteral("Work"));
        form.EditLocalPath->setText(QString::fromStdString(local / "work"));
        made = findFactory(ItemKind::syncFolder)->createWithDialog(company.get());
    }
    ASSERT_TRUE(made);
    EXPECT_EQ(bytes(made->getPath(nullptr)), local / "work/");
    // Creating the item also makes the directory, which did not exist in the new temporary folder.
    EXPECT_TRUE(onDisk(local / "work"));
}

// The six tests run once per engine, twelve runs in total.
INSTANTIATE_TEST_SUITE_P(Engines, CreateForms, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
