// The file create dialog, offscreen, on both engines: the template lines read anew at
// every showing from the personal template folder and the public template volume, the
// entry behind each line, the fields emptied while Reserve is kept, and a chosen file
// naming the item only while no name is typed; Browse through the scripted chooser with
// the folder it starts in; the refused empty name; a typed file taken as a chosen one
// and one that cannot be read refused with the dialog kept; and the file factory
// creating from what the form holds: a chosen file, a template, the Reserve box.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <string>
#include <vector>

#include "Source/Ledra/forms/file_create_form.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/files/file_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "frond/modal_dialogs.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/scripted_chooser.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

class FileCreateForm : public FileRows {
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
    EXPECT_FALSE(form.EditFilePath->isReadOnly()) << "a path may be typed";
    EXPECT_TRUE(form.getReserve());
    form.ButtonCancel->click();
}

TEST_P(FileCreateForm, TheFolderKeepsItsFilesAndSubfoldersAreNoTemplates)
{
    const ItemPointer personal = getPersonalRoot(ItemKind::personalTemplateFolder);
    store(ItemKind::file, "Letter", personal->ID);
    store(ItemKind::folder, "Old letters", personal->ID);
    releaseLoadedItems();
    TFileCreateForm form;
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        openBelow(form, getCompanyVolume());
        EXPECT_EQ(templateLines(form), (std::vector<std::string>{"<NONE>", "Private: Letter"}));
        EXPECT_EQ(form.templateFiles.size(), 2u);
        form.ButtonCancel->click();
    }
}

TEST_P(FileCreateForm, BrowseNamesTheItemOnlyWhileNoNameIsTyped)
{
    const ItemPointer personal = getPersonalRoot(ItemKind::personalTemplateFolder);
    store(ItemKind::file, "letter.doc", personal->ID);
    releaseLoadedItems();
    ScriptedOpenFileChooser chooser;
    TFileCreateForm form;
    EXPECT_EQ(form.ButtonBrowse->text().toStdString(), "Browse...");

    openBelow(form, mapped);
    form.ComboBoxTemplate->setCurrentIndex(1);
    form.ButtonBrowse->click(); // cancelled: nothing changes
    EXPECT_EQ(form.EditFilePath->text().toStdString(), "");
    EXPECT_EQ(form.ComboBoxTemplate->currentIndex(), 1);
    chooser.answer = "/srv/in/report.docx";
    form.ButtonBrowse->click();
    EXPECT_EQ(form.EditFilePath->text().toStdString(), "/srv/in/report.docx");
    EXPECT_EQ(form.EditName->text().toStdString(), "report.docx") << "what follows the last '/'";
    EXPECT_EQ(form.ComboBoxTemplate->currentIndex(), 0) << "back to <NONE>";

    form.EditName->setText(QStringLiteral("Quote"));
    form.ComboBoxTemplate->setCurrentIndex(1);
    chooser.answer = "/srv/in/other.txt";
    form.ButtonBrowse->click();
    EXPECT_EQ(form.EditFilePath->text().toStdString(), "/srv/in/other.txt");
    EXPECT_EQ(form.EditName->text().toStdString(), "Quote");
    EXPECT_EQ(form.ComboBoxTemplate->currentIndex(), 1);
    form.ButtonCancel->click();

    // The next showing proposes no file; below a parent without a directory the
    // chooser starts where it started last.
    openBelow(form, getCompanyVolume());
    form.ButtonBrowse->click();
    form.ButtonCancel->click();
    EXPECT_EQ(chooser.starts, std::vector<std::string>(4, local + "/"));
    EXPECT_EQ(chooser.proposals, (std::vector<std::string>{"", "", "/srv/in/report.docx", ""}));
}

TEST_P(FileCreateForm, AnEmptyNameIsRefusedAndTheDialogStays)
{
    ScriptedUser user;
    TFileCreateForm form;
    form.Tag = findFactory(ItemKind::file);
    form.theParent = getCompanyVolume();
    bool stayed = false;
    QTimer::singleShot(0, &form, [&] {
        form.ButtonOk->click();
        stayed = form.isVisible();
        form.ButtonCancel->click();
    });
    EXPECT_EQ(frond::showModal(form), frond::mrCancel);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: Name cannot be empty [Error]"});
}

// Creates a file as the main window does: the form shown below the parent, the user
// doing what the test says, the factory creating on OK. The new item, or null.
ItemPointer createThroughTheForm(TFileCreateForm& form, const ItemPointer& parent,
                                 const std::function<void()>& user)
{
    const FACTORY_BASE* factory = findFactory(ItemKind::file);
    ItemPointer created;
    form.Tag = factory;
    form.theParent = parent;
    form.theItem = nullptr;
    form.onConfirm = [&] { created = factory->createWithDialog(parent.get()); };
    QTimer::singleShot(0, &form, user);
    EXPECT_EQ(frond::showModal(form), frond::mrOk);
    return created;
}

TEST_P(FileCreateForm, TheFactoryCreatesFromAFileOrATemplateReservedWhenAsked)
{
    TFileCreateForm form;
    const FileCreateFormInstaller installed{&form};
    ScriptedOpenFileChooser chooser;
    const ItemPointer company = getCompanyVolume();

    chooser.answer = source("chosen.txt", "the chosen bytes");
    const ItemPointer fromFile = createThroughTheForm(form, company, [&] {
        form.ButtonBrowse->click();
        form.ButtonOk->click();
    });
    ASSERT_TRUE(fromFile);
    const int fromFileRecord = std::stoi(columnOf(fromFile->ID, "file_id"));
    EXPECT_EQ(columnOf(fromFile->ID, "name"), "chosen.txt");
    EXPECT_EQ(versionsOf(fromFileRecord), "1:" + storageOf(fromFileRecord, 1));
    EXPECT_EQ(storedBytes(storageOf(fromFileRecord, 1)), "the chosen bytes");
    EXPECT_EQ(reservationOf(fromFile->ID), "0/0/");

    const ItemPointer shared = getVolumeRoot(ItemKind::publicTemplateFolder);
    const FilePointer letter = newFile("Letter", shared->ID, source("letter.txt", "Dear"));
    letter->reserve(0);
    letter->save();
    const std::string templateStorage = storageOf(letter->fileId, 1);
    releaseLoadedItems();
    const ItemPointer fromTemplate = createThroughTheForm(form, company, [&] {
        form.EditName->setText(QStringLiteral("To Bob"));
        form.ComboBoxTemplate->setCurrentIndex(form.ComboBoxTemplate->findText(QStringLiteral("Public: Letter")));
        form.CheckBoxReserve->setChecked(true);
        form.ButtonOk->click();
    });
    ASSERT_TRUE(fromTemplate);
    const int copyRecord = std::stoi(columnOf(fromTemplate->ID, "file_id"));
    EXPECT_NE(copyRecord, letter->fileId);
    EXPECT_EQ(columnOf(fromTemplate->ID, "name"), "To Bob");
    EXPECT_EQ(versionsOf(copyRecord), "1:" + templateStorage) << "the template's stored file";
    EXPECT_EQ(usageOf(templateStorage), "2");
    const std::string alice = "1/0/" + bytes(getComputerName());
    EXPECT_EQ(reservationOf(fromTemplate->ID), alice) << "Reserve: the user on this computer, no task";
    EXPECT_EQ(reservationOf(letter->ID), alice) << "the template keeps its reservation";
}

TEST_P(FileCreateForm, ATypedFileIsTakenAndOneThatCannotBeReadIsRefused)
{
    TFileCreateForm form;
    const FileCreateFormInstaller installed{&form};
    const FACTORY_BASE* factory = findFactory(ItemKind::file);
    const ItemPointer company = getCompanyVolume();
    std::filesystem::create_directories(local + "/folder");

    struct Refused {
        const char* what;
        std::string path;
        std::string box; // what the box's text starts with
    };
    const Refused refused[] = {
        {"no file", "", "box: File not found"},
        {"a missing file", local + "/none.txt", "box: File Open For Read Failed"},
        {"a folder", local + "/folder", "box: File Open For Read Failed"},
    };
    for (const Refused& row : refused) {
        SCOPED_TRACE(row.what);
        ScriptedUser user;
        int created = 0;
        bool stayed = false;
        std::string kept;
        form.Tag = factory;
        form.theParent = company;
        form.onConfirm = [&] {
            factory->createWithDialog(company.get());
            ++created;
        };
        QTimer::singleShot(0, &form, [&] {
            form.EditName->setText(QStringLiteral("Typed"));
            QTest::keyClicks(form.EditFilePath, QString::fromStdString(row.path));
            form.ButtonOk->click();
            stayed = form.isVisible();
            kept = form.EditName->text().toStdString() + "|" + form.EditFilePath->text().toStdString();
            form.ButtonCancel->click();
        });
        EXPECT_EQ(frond::showModal(form), frond::mrCancel);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(kept, "Typed|" + row.path);
        EXPECT_EQ(created, 0);
        ASSERT_EQ(user.seen.size(), 1u);
        EXPECT_EQ(user.seen[0].rfind(row.box, 0), 0u) << user.seen[0];
    }

    // A typed path and Return: named after the file, its bytes the first version.
    const std::string typed = source("typed.txt", "the typed bytes");
    const ItemPointer item = createThroughTheForm(form, company, [&] {
        QTest::keyClicks(form.EditFilePath, QString::fromStdString(typed));
        QTest::keyClick(form.EditFilePath, Qt::Key_Return);
    });
    ASSERT_TRUE(item);
    const int record = std::stoi(columnOf(item->ID, "file_id"));
    EXPECT_EQ(columnOf(item->ID, "name"), "typed.txt");
    EXPECT_EQ(storedBytes(storageOf(record, 1)), "the typed bytes");
}

INSTANTIATE_TEST_SUITE_P(Engines, FileCreateForm, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
