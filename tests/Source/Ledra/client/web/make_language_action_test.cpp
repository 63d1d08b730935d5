// "Make Language..." on both engines, offscreen: offered on a multi-language document
// to a user who may create a translation, never on a folder; its dialog's controls
// and button states; Cancel; OK making the translation; a name the document has shown
// as the refusal with nothing made.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/web/make_language_action.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/no_file_dialog.h"

namespace {

using namespace qor_test;

// Drives the "Make Language..." action through its modal dialog, on a document stored with the
// translations "_de" and "_en". makeWith puts the user's steps on a zero timer and then performs
// the action, so the steps run inside the dialog's event loop and have to end it with a button.
// The tests judge the outcome by the action's result, by the number of rows and by loading the new
// child. The base fixture is set up before the document is stored, and the form is released before
// the base is torn down.
class MakeLanguage : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        // The base SetUp can skip the test but cannot return from this function, so the check is
        // needed before the document is stored.
        if (IsSkipped())
            return;
        manual = manualWithTranslations();
    }
    void TearDown() override
    {
        releaseClientForms();
        FileRows::TearDown();
    }

    uint8_t makeWith(const std::function<void(TMakeLanguageForm&)>& user)
    {
        TMakeLanguageForm& form = makeLanguageForm();
        // The lambda refers to locals of this call and so has to run before perform returns.
        QTimer::singleShot(0, &form, [&] { user(form); });
        return registeredAction("Make Language...").perform(reloadItem(manual->ID));
    }
    static void fill(TMakeLanguageForm& form, const char* name, const char* from)
    {
        // Key clicks add to the text already in the field, so the expected name results only if
        // the dialog opens with it empty.
        QTest::keyClicks(form.EditName, QString::fromLatin1(name));
        // findText gives -1 for an unknown name, which would leave the box with no selection.
        form.ComboSource->setCurrentIndex(form.ComboSource->findText(QString::fromLatin1(from)));
    }

    ItemPointer manual;
    // With a dialog for new translations the user may create them.
    NoFileDialog dialog;
    const LanguageItemCreateFormInstaller dialogInstalled{&dialog};
};

TEST_P(MakeLanguage, IsOfferedOnADocumentToAUserWhoMayCreateATranslation)
{
    EXPECT_TRUE(isOffered(*reloadItem(manual->ID), "Make Language..."));
    EXPECT_FALSE(isOffered(*reloadItem(mapped->ID), "Make Language...")) << "not on a folder";
    EXPECT_EQ(registeredAction("Make Language...").getGroup(), ActionGroup::move);
    dropAcl(manual->ID);
    // All rights but one, so that the refusal can come only from the missing right to add.
    addAcl(manual->ID, 1, ItemPermission::all & ~ItemPermission::addItems);
    releaseLoadedItems();
    EXPECT_FALSE(isOffered(*reloadItem(manual->ID), "Make Language...")) << "without the right to add";
}

TEST_P(MakeLanguage, TheDialogAndCancel)
{
    const std::string rows = rowCount();
    // The checks stand inside the lambda because the dialog's opening state can be seen only while
    // it is shown.
    EXPECT_EQ(makeWith([](TMakeLanguageForm& form) {
                  EXPECT_EQ(form.windowTitle().toStdString(), "Make Language");
                  EXPECT_EQ(form.ComboSource->count(), 2);
                  EXPECT_EQ(form.ComboSource->itemText(0).toStdString(), "_de");
                  EXPECT_TRUE(form.EditName->text().isEmpty());
                  EXPECT_FALSE(form.ButtonOK->isEnabled()) << "no name";
                  fill(form, "_fr", "_en");
                  EXPECT_TRUE(form.ButtonOK->isEnabled());
                  form.ButtonCancel->click();
              }),
              ActionResult::nothing);
    EXPECT_EQ(rowCount(), rows) << "Cancel makes nothing";
}

TEST_P(MakeLanguage, OkMakesTheTranslationAndAKnownNameIsRefused)
{
    EXPECT_EQ(makeWith([](TMakeLanguageForm& form) {
                  fill(form, "_fr", "_de");
                  form.ButtonOK->click();
              }),
              ActionResult::reload);
    EXPECT_TRUE(loadChildByName(manual->ID, "_fr"));
    // Counted after "_fr" was made, so the last check covers the refused attempt alone.
    const std::string rows = rowCount();
    try {
        makeWith([](TMakeLanguageForm& form) {
            fill(form, "_de", "_en");
            form.ButtonOK->click();
        });
        // Reached only when nothing was thrown; without it a second "_de" would pass unnoticed by
        // the handler.
        ADD_FAILURE() << "made a second _de";
    } catch (const ItemError& e) {
        EXPECT_STREQ(e.what(), "Translation exists: _de");
    }
    EXPECT_EQ(rowCount(), rows);
}

INSTANTIATE_TEST_SUITE_P(Engines, MakeLanguage, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
