// "Web Wizard..." on both engines, offscreen: offered on a web folder the user may
// modify, not on another folder nor without Modify; its one page with the controls,
// Cancel writing nothing, Finish writing both stylesheets, the next run preset with
// the saved choices, and a stylesheet reserved by another user refusing with its text.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/web/web_wizard_action.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"

namespace {

using namespace qor_test;

// Runs the "Web Wizard..." action on a web folder stored below a plain one, and checks the
// stylesheets it writes there. wizardWith puts the user's steps on a zero timer before performing
// the action, so they run inside the modal dialog and have to end it. The choices pass from one
// run to the next through the written files, which is why some tests run the wizard twice. The
// form is released before the base fixture is torn down.
class WebWizard : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        // Makes the xsl extension known before a test has the wizard store such files.
        run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'xsl', 'text/xsl' )");
        const ItemPointer top = store(ItemKind::folder, "Public");
        web = make(ItemKind::webFolder, "Site", top->ID);
        // The cast to a reference throws std::bad_cast if the web folder is not a local folder, so
        // a wrong kind fails here at once.
        dynamic_cast<THE_LOCAL_FOLDER&>(*web).localPath = (work / "site/").c_str();
        // Saved only after the path is set, so that the folder is stored with it.
        web->save();
    }
    void TearDown() override
    {
        releaseClientForms();
        FileRows::TearDown();
    }

    uint8_t wizardWith(const std::function<void(TWebWizardForm&)>& user)
    {
        TWebWizardForm& form = webWizardForm();
        QTimer::singleShot(0, &form, [&] { user(form); });
        // The folder is loaded anew for each run, so changed rights or files are taken into
        // account.
        return registeredAction("Web Wizard...").perform(reloadItem(web->ID));
    }
    static void finishWith(TWebWizardForm& form, QRadioButton* place, const char* title)
    {
        place->click();
        // The field may be preset from an earlier run and key clicks add to it: without clearing,
        // "Second" typed after "First" would read "FirstSecond".
        form.EditTitle->clear();
        QTest::keyClicks(form.EditTitle, QString::fromLatin1(title));
        form.ButtonFinish->click();
    }
    std::string stylesheetCount() const
    {
        // Counts every direct child, not only stylesheets; the two agree because the tests put
        // nothing else into the folder.
        return firstValue(("select count(*) from item_tree where parentid = " + std::to_string(web->ID)).c_str());
    }

    ItemPointer web;
};

TEST_P(WebWizard, IsOfferedOnAWebFolderTheUserMayModify)
{
    EXPECT_TRUE(isOffered(*reloadItem(web->ID), "Web Wizard..."));
    EXPECT_FALSE(isOffered(*reloadItem(mapped->ID), "Web Wizard...")) << "not on another folder";
    EXPECT_EQ(registeredAction("Web Wizard...").getGroup(), ActionGroup::versions);
    dropAcl(web->ID);
    addAcl(web->ID, 1, ItemPermission::all & ~ItemPermission::modify);
    // Lets go of the loaded objects so that the next load sees the reduced rights.
    releaseLoadedItems();
    EXPECT_FALSE(isOffered(*reloadItem(web->ID), "Web Wizard...")) << "without Modify";
}

TEST_P(WebWizard, FinishWritesBothFilesAndTheNextRunIsPreset)
{
    EXPECT_EQ(wizardWith([](TWebWizardForm& form) {
                  EXPECT_EQ(form.windowTitle().toStdString(), "Web Wizard");
                  EXPECT_TRUE(form.RadioLeft->isChecked()) << "the default";
                  EXPECT_TRUE(form.EditTitle->text().isEmpty());
                  EXPECT_EQ(form.ButtonFinish->text().toStdString(), "Finish");
                  // A choice other than the default is made before Cancel, so that a wizard that
                  // wrote it anyway would be caught by the count.
                  form.RadioNone->click();
                  form.ButtonCancel->click();
              }),
              ActionResult::nothing);
    EXPECT_EQ(stylesheetCount(), "0") << "Cancel writes nothing";

    EXPECT_EQ(wizardWith([](TWebWizardForm& form) { finishWith(form, form.RadioTop, "My Site"); }),
              ActionResult::reload);
    EXPECT_EQ(stylesheetCount(), "2");
    EXPECT_TRUE(loadChildByName(web->ID, "folder.xsl"));
    EXPECT_TRUE(loadChildByName(web->ID, "page.xsl"));
    // The result is ignored, as this run only looks at the preset controls and then cancels.
    wizardWith([](TWebWizardForm& form) {
        EXPECT_TRUE(form.RadioTop->isChecked()) << "preset from the files";
        EXPECT_EQ(form.EditTitle->text().toStdString(), "My Site");
        form.ButtonCancel->click();
    });
}

TEST_P(WebWizard, AStylesheetReservedByAnotherUserChangesNeither)
{
    // The first run creates both files, so that the second has existing ones to change.
    wizardWith([](TWebWizardForm& form) { finishWith(form, form.RadioLeft, "First"); });
    const ItemPointer page = loadChildByName(web->ID, "page.xsl");
    // Reserves only page.xsl, for user 2, directly in the row; folder.xsl stays free.
    run("update item_tree set reservedBy = 2, reservedOn = 'elsewhere' where id = " + std::to_string(page->ID));
    releaseLoadedItems();
    // Lists each file with its versions, so that a new version of either stylesheet would change
    // the text.
    const std::string versions = listOf("select file_id || ':' || version from i_file_vers order by 1");
    const std::string message = outcome([&] {
        wizardWith([](TWebWizardForm& form) { finishWith(form, form.RadioNone, "Second"); });
    });
    // Only the start is compared, because the rest depends on the reservation.
    EXPECT_EQ(message.rfind("ItemError: Reserved by bob since ", 0), 0u) << message;
    // Since folder.xsl was not reserved, an unchanged list shows that the refusal held back both
    // files and not just the reserved one.
    EXPECT_EQ(listOf("select file_id || ':' || version from i_file_vers order by 1"), versions);
}

INSTANTIATE_TEST_SUITE_P(Engines, WebWizard, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
