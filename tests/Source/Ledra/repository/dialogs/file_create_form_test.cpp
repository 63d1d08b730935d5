// The file create dialog, offscreen, on both engines: the template lines read anew at
// every showing from the personal template folder and the public template volume, the
// entry behind each line, the fields emptied while Reserve is kept, and a chosen file
// naming the item only while no name is typed.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

#include "Source/Ledra/repository/dialogs/file_create_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/support/item_rows.h"

namespace {

using namespace qor_test;

class FileCreateForm : public ItemRows {
protected:
    // Opens the form below the parent as the main window does.
    static void openBelow(TFileCreateForm& form, const ItemPointer& parent)
    {
        form.Tag = findFactory(ItemKind::file);
        form.theParent = parent;
        form.theItem = nullptr;
        form.show();
    }

    static std::vector<std::string> templateLines(const TFileCreateForm& form)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < form.ComboBoxTemplate->count(); ++i)
            lines.push_back(form.ComboBoxTemplate->itemText(i).toStdString());
        return lines;
    }
};

TEST_P(FileCreateForm, OffersTheTemplateFilesOfBothFoldersAndKeepsATypedName)
{
    const ItemPointer personal = getPersonalRoot(ItemKind::personalTemplateFolder);
    const ItemPointer shared = getVolumeRoot(ItemKind::publicTemplateFolder);
    ASSERT_TRUE(personal);
    ASSERT_TRUE(shared);
    const ItemPointer letter = store(ItemKind::file, "letter.doc", personal->ID);
    const ItemPointer invoice = store(ItemKind::file, "invoice.doc", shared->ID);
    store(ItemKind::folder, "drafts", shared->ID); // no file: no template
    releaseLoadedItems();
    const ItemPointer company = getCompanyVolume();

    TFileCreateForm form;
    EXPECT_FALSE(form.CheckBoxReserve->isChecked());
    form.CheckBoxReserve->setChecked(true);
    openBelow(form, company);
    const std::vector<std::string> expected = {"<NONE>", "Private: letter.doc", "Public: invoice.doc"};
    EXPECT_EQ(templateLines(form), expected);
    ASSERT_EQ(form.templateFiles.size(), 3u);
    EXPECT_EQ(form.ComboBoxTemplate->currentIndex(), 0);
    EXPECT_FALSE(form.getTemplate());
    form.ComboBoxTemplate->setCurrentIndex(1);
    ASSERT_TRUE(form.getTemplate());
    EXPECT_EQ(form.getTemplate()->ID, letter->ID);
    form.ComboBoxTemplate->setCurrentIndex(2);
    ASSERT_TRUE(form.getTemplate());
    EXPECT_EQ(form.getTemplate()->ID, invoice->ID);

    // A typed name and a chosen template stay when a file is chosen.
    form.EditName->setText(QStringLiteral("Quote"));
    form.fileChosen(QStringLiteral("/srv/in/offer 1.txt"));
    EXPECT_EQ(form.getFilePath().getText(), std::string("/srv/in/offer 1.txt"));
    EXPECT_EQ(form.getName().getText(), std::string("Quote"));
    EXPECT_EQ(form.ComboBoxTemplate->currentIndex(), 2);
    // Without a name the file names the item, and the template goes back to none.
    form.EditName->clear();
    form.fileChosen(QStringLiteral("/srv/in/offer 1.txt"));
    EXPECT_EQ(form.getName().getText(), std::string("offer 1.txt"));
    EXPECT_EQ(form.ComboBoxTemplate->currentIndex(), 0);
    EXPECT_FALSE(form.getTemplate());
    form.ButtonCancel->click();

    // The next showing empties name and file, rebuilds the lines without repeating
    // them, and keeps Reserve.
    openBelow(form, company);
    EXPECT_EQ(templateLines(form), expected);
    EXPECT_EQ(form.templateFiles.size(), 3u);
    EXPECT_TRUE(form.EditName->text().isEmpty());
    EXPECT_TRUE(form.EditFilePath->text().isEmpty());
    EXPECT_TRUE(form.EditFilePath->isReadOnly());
    EXPECT_TRUE(form.getReserve());
    form.ButtonCancel->click();
}

INSTANTIATE_TEST_SUITE_P(Engines, FileCreateForm, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
