// "Add Version..." on both engines, its dialog driven from inside its modal loop: what
// the dialog proposes and where the chooser starts, with and without a working copy and
// a mapped folder; OK storing the named file with the description and saving the item,
// Cancel storing nothing, the description kept from one use to the next; a path that
// names nothing shown in the exception box with nothing stored; and the items it is
// offered for.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/action_popup.h"
#include "Source/Ledra/client/files/add_version_action.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/version_create_form.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "frond/exception_box.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/scripted_chooser.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

class AddVersion : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        QApplication::setApplicationDisplayName(QStringLiteral("Ledra Manager"));
        offer = newFile("Offer.doc", mapped->ID, source("offer-1.doc", "v1"));
    }
    void TearDown() override
    {
        releaseClientForms();
        FileRows::TearDown();
    }

    // Performs the action on the item as the popup does; once the dialog shows, the
    // user does what the test says, which must end it.
    static uint8_t performWith(int32_t id, const std::function<void(TVersionCreateForm&)>& user)
    {
        TVersionCreateForm& form = versionCreateForm();
        QTimer::singleShot(0, &form, [&] { user(form); });
        return addVersionAction().perform(loadItem(id));
    }

    // The item's MODIFIEDDATE set back to a day long gone; the column as read then.
    std::string backdate(int32_t id) const
    {
        run("update item_tree set modifieddate = '2001-02-03 04:05:06' where id = " + std::to_string(id));
        resetItemCache(nullptr);
        return columnOf(id, "modifieddate");
    }

    static std::string text(const QLineEdit* edit) { return edit->text().toStdString(); }

    FilePointer offer;
    ScriptedOpenFileChooser chooser;
};

TEST_P(AddVersion, OkStoresTheNamedFileWithTheDescriptionAndCancelStoresNothing)
{
    writeBytes(local + "/Offer.doc", "v2, the working copy");
    const std::string before = backdate(offer->ID);

    const uint8_t added = performWith(offer->ID, [&](TVersionCreateForm& form) {
        EXPECT_EQ(form.windowTitle().toStdString(), "Create Version");
        EXPECT_EQ(text(form.EditFilePath), local + "/Offer.doc") << "the working copy in the folder's directory";
        form.ButtonBrowseFile->click(); // the user cancels the chooser
        form.MemoDescription->setPlainText(QStringLiteral("Revised offer"));
        form.ButtonOK->click();
    });
    EXPECT_EQ(added, ActionResult::redraw);
    EXPECT_EQ(chooser.starts, std::vector<std::string>{local + "/"});
    EXPECT_EQ(chooser.proposals, std::vector<std::string>{local + "/Offer.doc"});
    EXPECT_EQ(versionsOf(offer->fileId), "1:" + storageOf(offer->fileId, 1) + ",2:" + storageOf(offer->fileId, 2));
    EXPECT_EQ(versionColumn(offer->fileId, 2, "description"), "Revised offer");
    EXPECT_EQ(storedBytes(storageOf(offer->fileId, 2)), "v2, the working copy");
    EXPECT_NE(columnOf(offer->ID, "modifieddate"), before) << "the item is saved";

    const uint8_t cancelled = performWith(offer->ID, [&](TVersionCreateForm& form) {
        EXPECT_EQ(form.MemoDescription->toPlainText().toStdString(), "Revised offer") << "kept from the last use";
        form.ButtonCancel->click();
    });
    EXPECT_EQ(cancelled, ActionResult::nothing);
    EXPECT_EQ(currentOf(offer->fileId), "2");
    EXPECT_EQ(rowCount("i_file_vers"), "2");
}

TEST_P(AddVersion, WithoutAWorkingCopyNothingIsProposedAndTheChooserStartsInTheDirectory)
{
    const FilePointer unmapped = newFile("Memo.doc", getCompanyVolume()->ID, source("memo.doc", "m1"));
    const struct {
        const char* name;
        int32_t id;
        std::string start;
    } cases[] = {
        {"in a mapped folder", offer->ID, local + "/"},
        {"without a mapping: the private temporary directory", unmapped->ID, bytes(getTempDirectory())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chooser.starts.clear();
        chooser.proposals.clear();
        const uint8_t result = performWith(c.id, [&](TVersionCreateForm& form) {
            EXPECT_EQ(text(form.EditFilePath), "");
            form.ButtonBrowseFile->click();
            form.ButtonCancel->click();
        });
        EXPECT_EQ(result, ActionResult::nothing);
        EXPECT_EQ(chooser.starts, std::vector<std::string>{c.start});
        EXPECT_EQ(chooser.proposals, std::vector<std::string>{""});
    }
}

TEST_P(AddVersion, APathNamingNothingIsShownAndNothingIsStored)
{
    const std::string before = backdate(offer->ID);
    ScriptedUser user;
    ActionList collected;
    ACTION_BASE* action = &addVersionAction();
    collected.addElements(&action, 1);
    const std::string missing = local + "/gone/Offer.doc";
    QTimer::singleShot(0, &versionCreateForm(), [&] {
        versionCreateForm().EditFilePath->setText(QString::fromStdString(missing));
        versionCreateForm().ButtonOK->click();
    });
    // As the window's popup runs it: the failure leaves perform for the exception box.
    frond::runGuarded([&] { dispatchAction(collected, 0, loadItem(offer->ID), {[] {}, [] {}}); });
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: File " + missing + " does not exists [Ledra Manager]"});
    EXPECT_EQ(rowCount("i_file_vers"), "1");
    EXPECT_EQ(currentOf(offer->fileId), "1");
    EXPECT_EQ(columnOf(offer->ID, "modifieddate"), before) << "not saved";
}

TEST_P(AddVersion, OfferedForAFileTheUserMayAddAVersionTo)
{
    EXPECT_STREQ(addVersionAction().getLabel(), "Add Version...");
    EXPECT_EQ(addVersionAction().getGroup(), ActionGroup::versions);

    const ItemPointer trash = getPersonalRoot(ItemKind::personalTrash);
    const FilePointer trashed = newFile("Old.doc", trash->ID);
    const FilePointer reserved = newFile("Taken.doc", mapped->ID);
    run("update item_tree set reservedby = 2, reservedon = 'elsewhere' where id = " + std::to_string(reserved->ID));
    const FilePointer readOnly = newFile("Read.doc", mapped->ID);
    dropAcl(readOnly->ID);
    addAcl(readOnly->ID, 1, ItemPermission::seeContents | ItemPermission::modify);
    const struct {
        const char* name;
        ItemPointer item;
        bool offered;
    } cases[] = {
        {"a file", loadItem(offer->ID), true},
        {"a folder", loadItem(mapped->ID), false},
        {"a file in the trash", loadItem(trashed->ID), false},
        {"a file reserved by another user", loadItem(reserved->ID), false},
        {"a file without the Add Version right", loadItem(readOnly->ID), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.item);
        EXPECT_EQ(addVersionAction().acceptItem(*c.item), c.offered);
    }
    EXPECT_EQ(addVersionAction().perform(loadItem(mapped->ID)), ActionResult::nothing) << "no file, no dialog";
}

INSTANTIATE_TEST_SUITE_P(Engines, AddVersion, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
