// "Show Diff..." offscreen on a repository with a storage folder: which items it is
// offered for, the differences of a changed working copy in the diff window, and the
// failure of a file that has no working copy, through the popup's exception box.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>

#include <string>
#include <vector>

#include "Source/Ledra/client/core/action_menu.h"
#include "Source/Ledra/client/core/action_popup.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/diff_form.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// Both smart pointers name the same object, as the conversion goes through the raw pointer.
// Callers pass temporaries, so the ItemPointer has to keep the object alive after the FilePointer
// is gone.
ItemPointer asItem(const FilePointer& file) { return ItemPointer(file.get()); }

class DiffAction : public FileRows {
protected:
    void TearDown() override
    {
        // The forms go first, while the database and session that FileRows set up still exist.
        releaseClientForms();
        FileRows::TearDown();
    }

    // Chooses the entry of the label in the item's popup, as the user does.
    void choose(const ItemPointer& item, const char* label)
    {
        ActionList collected;
        collectActions(qor::vcl::currentUser, *item, collected);
        QMenu menu;
        // The dispatching lambda holds the action list and the item by reference. That is enough,
        // because the entry is triggered while this call still runs. The two empty functions stand
        // in for callbacks that no test here needs.
        fillActionMenu(menu, popupNote(*item), collected, [&](int tag) { dispatchAction(collected, tag, item, {[] {}, [] {}}); });
        for (QAction* entry : menu.actions())
            if (entry->text() == QString::fromLatin1(label)) {
                entry->trigger();
                return;
            }
        // A missing entry fails the test without ending it, so the caller's own expectations still
        // run and report.
        ADD_FAILURE() << label << " not offered";
    }

    ScriptedUser user;
};

TEST_P(DiffAction, IsOfferedForFilesOutsideTheTrash)
{
    const ItemPointer trash = getPersonalRoot(ItemKind::personalTrash);
    ASSERT_TRUE(trash);
    // The second case shows that a stored version is not a condition for the offer; the last
    // differs from the first by its parent, the trash.
    const struct {
        const char* name;
        ItemPointer item;
        bool offered;
    } cases[] = {
        {"a file", asItem(newFile("notes.txt", mapped->ID, source("notes.txt", "one\n"))), true},
        {"a file without a version", asItem(newFile("empty.txt", mapped->ID)), true},
        {"a folder", mapped, false},
        {"a file in the trash", asItem(newFile("gone.txt", trash->ID, source("gone.txt", "gone\n"))), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isOffered(*c.item, "Show Diff..."), c.offered);
    }
}

TEST_P(DiffAction, ShowsTheChangesOfTheWorkingCopy)
{
    const FilePointer file = newFile("notes.txt", mapped->ID, source("notes.txt", "one\ntwo\nthree\n"));
    // The local file in the mapped folder's directory is the working copy. Against version 1 it
    // replaces "two" by "2" and appends "four", which gives the three marked lines looked for
    // below.
    writeBytes(local + "/notes.txt", "one\n2\nthree\nfour\n");

    EXPECT_EQ(registeredAction("Show Diff...").perform(asItem(file)), ActionResult::nothing);
    TDiffForm& form = diffForm();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle().toStdString(), "Changes of notes.txt");
    const std::string shown = form.MemoDiff->toPlainText().toStdString();
    // The newline in front of each text pins the mark to the start of a line, so "+>2" inside a
    // longer line would not count.
    for (const char* line : {"-<two", "+>2", "+>four"})
        EXPECT_NE(shown.find(std::string("\n") + line), std::string::npos) << line << " in:\n" << shown;
    EXPECT_TRUE(user.seen.empty());
}

TEST_P(DiffAction, AnUnchangedWorkingCopyShowsTheBoxOnly)
{
    const FilePointer file = newFile("notes.txt", mapped->ID, source("notes.txt", "one\n"));
    writeBytes(local + "/notes.txt", "one\n");
    choose(asItem(file), "Show Diff...");
    EXPECT_EQ(user.seen, std::vector<std::string>{"box: There are no changes. [Ledra]"});
    EXPECT_FALSE(diffForm().isVisible());
}

TEST_P(DiffAction, AFileOutsideMappedFoldersHasNoWorkingCopyToCompare)
{
    // This folder has no local directory, so the file has a stored version but no path at which a
    // working copy could lie.
    const ItemPointer plain = store(ItemKind::folder, "Plain", getCompanyVolume()->ID);
    const FilePointer file = newFile("notes.txt", plain->ID, source("notes.txt", "one\n"));
    choose(asItem(file), "Show Diff...");
    ASSERT_EQ(user.seen.size(), 1u);
    // rfind with position 0 tests for a prefix; what follows the bracket is left open.
    EXPECT_EQ(user.seen[0].rfind("box: No local Path [", 0), 0u) << user.seen[0];
    EXPECT_FALSE(diffForm().isVisible());
}

INSTANTIATE_TEST_SUITE_P(SQLite, DiffAction, ::testing::Values(Engine::sqlite), engineName);

} // namespace
