// The document kinds' factories on both engines: the items they make from their
// create dialogs, and the parents they take.

#include <gtest/gtest.h>

#include <string>

#include "Source/Ledra/repository/files/file_kinds.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/repository_services.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/typed_create_dialog.h"

namespace {

using namespace qor_test;
using qor::STRING;

// The values a user confirmed in a create dialog.
struct DialogValues : LanguageDocCreateDialog {
    std::string name;
    std::string description;
    std::string filePath;
    std::string defaultLanguage;
    ItemPointer templateFile;
    bool reserve = false;

    STRING getName() const override { return name.c_str(); }
    STRING getDescription() const override { return description.c_str(); }
    STRING getFilePath() const override { return filePath.c_str(); }
    ItemPointer getTemplate() const override { return templateFile; }
    bool getReserve() const override { return reserve; }
    STRING getDefaultLanguage() const override { return defaultLanguage.c_str(); }
};

// Base for the tests of the document kinds. It adds one folder, Projects, which serves as an
// accepted parent for files and multi-language documents and as a refused one for file references
// and translations.
class FileKinds : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        // A skip in the base SetUp ends that function alone and not this one, so the check is
        // repeated here. Without it, store would run for a test that has already been skipped.
        if (IsSkipped())
            return;
        projects = store(ItemKind::folder, "Projects");
    }
    ItemPointer projects;
};

TEST_P(FileKinds, ANewFileTakesTheDialogsValuesAndItsFileAsVersionOne)
{
    const FACTORY_BASE* factory = findFactory(ItemKind::file);
    // Without a dialog the factory returns an empty pointer and does not throw. The check has to
    // come before the installer below, because afterwards a form is there.
    EXPECT_FALSE(factory->createWithDialog(projects.get())) << "no dialog installed";

    DialogValues dialog;
    dialog.name = "Offer.doc";
    dialog.description = "for the client";
    dialog.filePath = source("offer.doc", "Dear Sir");
    dialog.reserve = true;
    // The installer is given the dialog's address, as the getCreateForm check shows. The fields
    // changed further down are therefore seen by the next createWithDialog without installing
    // again. The dialog is declared first and so outlives the installer.
    const FileCreateFormInstaller installed(&dialog);
    EXPECT_EQ(factory->getCreateForm(), &dialog);

    const ItemPointer item = factory->createWithDialog(projects.get());
    ASSERT_TRUE(item);
    THE_FILE& file = dynamic_cast<THE_FILE&>(*item);
    EXPECT_GT(file.ID, 0);
    EXPECT_EQ(columnOf(file.ID, "name"), "Offer.doc");
    EXPECT_EQ(bytes(file.extension), ".doc");
    EXPECT_EQ(columnOf(file.ID, "description"), "for the client");
    EXPECT_EQ(columnOf(file.ID, "parentid"), std::to_string(projects->ID));
    // The dialog's reserve flag becomes a complete reservation: user 1 as the holder, this
    // computer as the place, and 0 for reservedfor because the dialog names nothing there.
    EXPECT_EQ(columnOf(file.ID, "reservedby"), "1");
    EXPECT_EQ(columnOf(file.ID, "reservedon"), bytes(getComputerName()));
    EXPECT_EQ(columnOf(file.ID, "reservedfor"), "0");
    EXPECT_EQ(currentOf(file.fileId), "1");
    EXPECT_EQ(storedBytes(storageOf(file.fileId, 1)), "Dear Sir");
    // The path from the dialog is used up by creating the item. It must be empty afterwards, while
    // the content is found in the storage as version 1.
    EXPECT_TRUE(file.sourcePath.isEmpty());

    // From a template: a copy sharing the template's stored file, named as the dialog
    // says; the template keeps its own reservation.
    dialog.name = "From template";
    dialog.reserve = false;
    // The item made above, still reserved, now serves as the template. filePath keeps its old
    // value, yet the copy's version 1 must point to the template's stored file, which the
    // comparison of the two storageOf results shows.
    dialog.templateFile = item;
    const ItemPointer copied = factory->createWithDialog(projects.get());
    ASSERT_TRUE(copied);
    const THE_FILE& copy = dynamic_cast<THE_FILE&>(*copied);
    EXPECT_EQ(columnOf(copy.ID, "name"), "From template");
    EXPECT_EQ(storageOf(copy.fileId, 1), storageOf(file.fileId, 1));
    EXPECT_EQ(columnOf(copy.ID, "reservedby"), "0");
    EXPECT_EQ(columnOf(file.ID, "reservedby"), "1");
}

TEST_P(FileKinds, AMultiLanguageDocumentGetsItsFirstTranslation)
{
    DialogValues dialog;
    dialog.name = "manual.html";
    dialog.description = "the manual";
    dialog.defaultLanguage = "en";
    dialog.filePath = source("manual.html", "<html/>");
    const LanguageDocCreateFormInstaller installed(&dialog);

    const ItemPointer document = findFactory(ItemKind::multiLanguageDoc)->createWithDialog(projects.get());
    ASSERT_TRUE(document);
    EXPECT_EQ(columnOf(document->ID, "item_type"), std::to_string(ItemKind::multiLanguageDoc));
    EXPECT_EQ(columnOf(document->ID, "description"), "the manual");
    // The loaded items are released first, so that the document and its children are checked as
    // their rows describe them and not as createWithDialog left the objects.
    releaseLoadedItems();
    const ItemPointer loaded = loadItem(document->ID);
    const ItemList& translations = loaded->loadChildren();
    ASSERT_EQ(translations.size(), 1u);
    THE_FILE& translation = dynamic_cast<THE_FILE&>(*translations[0]);
    EXPECT_EQ(translation.getKind(), ItemKind::translation);
    // One dialog feeds two items: the document gets the name manual.html, while the translation
    // below it is named after the default language, en. The description goes to both, the file
    // only to the translation.
    EXPECT_EQ(bytes(translation.NAME), "en");
    EXPECT_EQ(bytes(translation.description), "the manual");
    EXPECT_EQ(translation.reservedBy, 0);
    EXPECT_EQ(currentOf(translation.fileId), "1");
    EXPECT_EQ(storedBytes(storageOf(translation.fileId, 1)), "<html/>");

    // A further translation, reserved, below the document only.
    DialogValues german;
    german.name = "_de";
    german.filePath = source("manual_de.html", "<html lang='de'/>");
    german.reserve = true;
    // Two installers are alive here, one per kind of form. The reservation on the added item shows
    // that the translation factory reads this dialog, since the document's dialog leaves reserve
    // false.
    const LanguageItemCreateFormInstaller germanInstalled(&german);
    const FACTORY_BASE* translationFactory = findFactory(ItemKind::translation);
    const ItemPointer added = translationFactory->createWithDialog(document.get());
    ASSERT_TRUE(added);
    EXPECT_EQ(dynamic_cast<THE_FILE&>(*added).reservedBy, 1);
    // The same factory and the same dialog worked for the document just above, so the refusal
    // depends on the parent alone.
    EXPECT_EQ(outcome([&] { translationFactory->createWithDialog(projects.get()); }), "ItemError: Target not acceptable");
}

TEST_P(FileKinds, AFileReferenceComesFromTheSharedDialog)
{
    const TypedCreateDialog dialog("notes.txt", "by hand");
    const FACTORY_BASE* factory = findFactory(ItemKind::fileReference);
    EXPECT_EQ(factory->getCreateForm(), &dialog);
    // A plain folder is refused although a dialog is installed. The sync folder below is accepted
    // with the same dialog.
    EXPECT_EQ(outcome([&] { factory->createWithDialog(projects.get()); }), "ItemError: Target not acceptable");

    const ItemPointer sync = store(ItemKind::syncFolder, "Sync", projects->ID);
    const ItemPointer item = factory->createWithDialog(sync.get());
    ASSERT_TRUE(item);
    EXPECT_EQ(columnOf(item->ID, "item_type"), std::to_string(ItemKind::fileReference));
    EXPECT_EQ(columnOf(item->ID, "name"), "notes.txt");
    EXPECT_EQ(columnOf(item->ID, "description"), "by hand");
    // columnOf also yields an empty string for a row that does not exist. The item_type check
    // above rules that out, so this really means a reference created without a checksum.
    EXPECT_EQ(columnOf(item->ID, "md5_checksum"), "");
    // No file is given for a reference, so the extension can only come from the typed name:
    // notes.txt gives .txt.
    EXPECT_EQ(bytes(item->extension), ".txt");
}

TEST_P(FileKinds, EachKindAcceptsTheParentsOfTheKindTable)
{
    using namespace ItemKindFlags;
    // No unit registers the web folder's kind: a stand-in.
    standInKind<THE_WEB_FOLDER>(ItemKind::webFolder, "Web Folder", container | target | movable | copyable);
    const ItemPointer company = getCompanyVolume();
    const ItemPointer sync = store(ItemKind::syncFolder, "Sync", company->ID);
    const ItemPointer source = store(ItemKind::sourceFolder, "Source", company->ID);
    const ItemPointer document = store(ItemKind::multiLanguageDoc, "manual.html", company->ID);
    struct Parent {
        const char* name;
        ItemPointer item;
        // Whether the file, file reference, multi-language document and translation
        // kinds accept it, in that order.
        const char* accepted;
    };
    // Each string has one letter per kind. For example, "ynyn" for a folder means that it takes
    // files and multi-language documents but neither file references nor translations. The
    // initializers run from top to bottom and store items as they go, so parents used by several
    // rows, such as sync and source, are created before the table.
    const Parent parents[] = {
        {"the virtual root", loadItem(-1), "nnnn"},
        {"a folder", projects, "ynyn"},
        {"the company folder", company, "ynyn"},
        {"a personal folder", getPersonalRoot(ItemKind::personalFolder), "ynyn"},
        {"the bookmark folder", getPersonalRoot(ItemKind::bookmarkFolder), "ynyn"},
        {"the XSLT volume root", getVolumeRoot(ItemKind::xsltFolder), "ynyn"},
        {"a sync folder", sync, "yyyn"},
        {"a folder reference", store(ItemKind::folderReference, "Reference", sync->ID), "yyyn"},
        {"a source folder", source, "ynyn"},
        {"a release", store(ItemKind::release, "1.0.0", source->ID), "ynyn"},
        {"a web folder", store(ItemKind::webFolder, "Web", company->ID), "ynyn"},
        {"the public template folder", getVolumeRoot(ItemKind::publicTemplateFolder), "ynnn"},
        {"a personal template folder", getPersonalRoot(ItemKind::personalTemplateFolder), "ynnn"},
        {"the personal trash", getPersonalRoot(ItemKind::personalTrash), "ynyn"},
        {"the archive", getArchiveVolume(), "ynyn"},
        {"a plain item", folder("Not a folder"), "nnnn"},
        {"a multi-language document", document, "nnny"},
        {"a file", ItemPointer(newFile("Offer", projects->ID).get()), "nnnn"},
        {"nothing", nullptr, "nnnn"},
    };
    // This order has to match the letters in the table. Moving a kind here without rewriting the
    // strings would compare answers with the wrong column.
    const int kinds[] = {ItemKind::file, ItemKind::fileReference, ItemKind::multiLanguageDoc, ItemKind::translation};
    for (const Parent& parent : parents) {
        std::string accepted;
        for (const int kind : kinds)
            accepted += findFactory(kind)->acceptsParent(parent.item.get()) ? 'y' : 'n';
        // All four answers are compared as one string, and EXPECT lets the loop go on, so one run
        // reports each parent that differs. The last row passes a null pointer, which
        // acceptsParent must answer with no for each kind.
        EXPECT_EQ(accepted, parent.accepted) << parent.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, FileKinds, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
