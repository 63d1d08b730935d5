// A new translation of a multi-language document on both engines: a copy of its own
// record sharing the stored file, named before the document's extension locally, and
// a name the document has already refused without a change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/web/translations.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"

namespace {

using namespace qor_test;

// Keeps one multi-language document for each test, read back from its rows rather than left as
// built. Both tests look translations up below it by name and hand them to makeTranslation, so a
// test that has made one must drop the loaded items before looking for it.
class Translations : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        manual = manualWithTranslations();
        // The ID has to be read before manual is replaced; from here on the document and its
        // children come from the rows.
        releaseLoadedItems();
        manual = loadItem(manual->ID);
    }

    FilePointer translation(const char* name) const
    {
        // A child that is no file gives null, so callers assert before they dereference.
        return FilePointer(dynamic_cast<THE_FILE*>(loadChildByName(manual->ID, name).get()));
    }
    std::string usageOf(const FilePointer& file) const
    {
        return firstValue(("select s.usage_count from i_file_vers v join i_storage s on s.id = v.storage_id where "
                           "v.file_id = " + std::to_string(file->fileId) + " and v.version = 1").c_str());
    }

    ItemPointer manual;
};

TEST_P(Translations, ACopySharesTheStoredFileAndIsNamedBeforeTheExtension)
{
    std::vector<std::string> names;
    for (const auto& file : translationsOf(*manual))
        names.push_back(bytes(file->getDisplayName()));
    EXPECT_EQ(names, (std::vector<std::string>{"_de", "_en"}));

    const FilePointer german = translation("_de");
    const ItemPointer made = makeTranslation(*manual, *german, "_fr");
    // Without this the lookup of _fr could find the object just made instead of its row.
    releaseLoadedItems();
    const FilePointer french = translation("_fr");
    ASSERT_TRUE(french);
    EXPECT_EQ(french->ID, made->ID);
    EXPECT_NE(french->fileId, german->fileId) << "a record of its own, not a link";
    // Version 1 of the German and of the French record point at one storage row, hence two usages.
    EXPECT_EQ(usageOf(french), "2");
    EXPECT_EQ(columnOf(french->ID, "item_type"), std::to_string(ItemKind::translation));
    EXPECT_EQ(std::filesystem::path(bytes(getLocalFilePath(*french, nullptr))).filename(), "manual_fr.html");
}

TEST_P(Translations, ANameTheDocumentHasIsRefused)
{
    const std::string rows = rowCount();
    // The first name is taken, the second is empty; each has its own message below.
    for (const char* name : {"_de", ""}) {
        try {
            makeTranslation(*manual, *translation("_en"), name);
            // Reached only when nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << name << " was made";
        } catch (const ItemError& e) {
            EXPECT_STREQ(e.what(), *name ? "Translation exists: _de" : "Illegal item name: ");
        }
    }
    EXPECT_EQ(rowCount(), rows);
}

INSTANTIATE_TEST_SUITE_P(Engines, Translations, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
