// "Purge Versions..." on both engines, offscreen: which items it is offered for, its
// dialog (the count used last offered again, OK only for a count above 0, digits
// only), the job keeping the newest and every locked version of each file and passing
// over a file without Delete Version, and a stop that leaves the rest.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/files/purge_versions_form.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/files/purge_versions_action.h"
#include "Source/Ledra/client/core/status_form_sink.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/no_file_dialog.h"
#include "tests/support/stand_in_kinds.h"

namespace {

using namespace qor_test;

// A leaf whose purge runs the hook, on the job's thread.
std::function<void()> whilePurging;
// Lets a test act in the middle of a running purge, at the moment the walk reaches this item.
class HookedLeaf : public StandInItem {
public:
    using StandInItem::StandInItem;
    void purgeVersions(int) override
    {
        // The hook is empty except in the test that sets it, and calling an empty std::function
        // would throw.
        if (whilePurging)
            whilePurging();
    }
};
constexpr int hookedKind = 961;

// Holds a folder to purge and the progress display that the job reports to. Helpers create files
// with a known number of versions, lock one of them and list those left.
class PurgeVersions : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        standInKind<HookedLeaf>(hookedKind, "Hooked Leaf", 0);
        // The hook is a global, so it is cleared both here and in TearDown. A hook left over from
        // an earlier test would refer to that test's locals.
        whilePurging = nullptr;
        folder = store(ItemKind::folder, "Projects");
    }
    void TearDown() override
    {
        whilePurging = nullptr;
        // The dialog is a shared form that remembers its last count, so it is released between
        // tests, before the base fixture goes.
        releaseClientForms();
        FileRows::TearDown();
    }

    // A file below the parent with one version per content.
    FilePointer fileWithVersions(const char* name, int parent, int count)
    {
        // The file starts without a version, so the loop alone decides the numbers: a count of 3
        // gives versions 1, 2 and 3 with the contents "v1" to "v3".
        const FilePointer file = newFile(name, parent);
        for (int i = 1; i <= count; ++i)
            file->addVersion(source(name, "v" + std::to_string(i)).c_str(), "");
        return file;
    }
    std::string versionNumbers(const FilePointer& file) const
    {
        // Reads the table itself, in ascending order, so the answer is a list such as "2,4"
        // whatever the item objects still hold.
        return listOf("select version from i_file_vers where file_id = " + std::to_string(file->fileId) +
                      " order by version");
    }
    void lock(const FilePointer& file, int version) const
    {
        // Sets the lock by SQL, past the item objects, so objects loaded earlier do not learn of
        // it.
        run("update i_file_vers set locked = 1 where file_id = " + std::to_string(file->fileId) +
            " and version = " + std::to_string(version));
    }

    // Performs the action on the item; once the dialog shows, the user does what the
    // test says, which must end it.
    uint8_t purgeWith(const ItemPointer& item, const std::function<void(TPurgeVersionsForm&)>& user)
    {
        TPurgeVersionsForm& form = purgeVersionsForm();
        // Has to be scheduled before the action is performed, since perform returns only when the
        // dialog has ended. The timer fires once the dialog's event loop runs, while the captured
        // references are still alive.
        QTimer::singleShot(0, &form, [&] { user(form); });
        return registeredAction("Purge Versions...").perform(item);
    }
    static void typeCount(TPurgeVersionsForm& form, const char* keys)
    {
        // Goes through real key events, so the field's input check applies as it does for a user,
        // which setText would bypass. Empty keys just leave the field cleared.
        form.EditNumVersions->clear();
        QTest::keyClicks(form.EditNumVersions, QString::fromLatin1(keys));
    }

    // Declared before the two members that refer to it, so it is created first and destroyed after
    // them.
    TStatusForm progress;
    const ProgressWindowInstaller progressInstalled{&progress};
    const std::unique_ptr<StatusFormSink> sink = installStatusFormSink(progress);
    ItemPointer folder;
};

TEST_P(PurgeVersions, IsOfferedOnFoldersThatTakeFilesNotOnFiles)
{
    const FilePointer file = fileWithVersions("a.txt", folder->ID, 1);
    NoFileDialog dialog;
    const FileCreateFormInstaller installed(&dialog);
    EXPECT_TRUE(isOffered(*folder, "Purge Versions..."));
    EXPECT_TRUE(isOffered(*mapped, "Purge Versions..."));
    EXPECT_FALSE(isOffered(*reloadItem(file->ID), "Purge Versions..."));
    // The item with id -1 is refused too, although it is no file.
    EXPECT_FALSE(isOffered(*loadItem(-1), "Purge Versions..."));
    EXPECT_EQ(registeredAction("Purge Versions...").getGroup(), ActionGroup::versions);
}

TEST_P(PurgeVersions, TheDialogTakesDigitsOnlyEnablesOkAboveZeroAndOffersTheCountUsedLast)
{
    const FilePointer file = fileWithVersions("a.txt", folder->ID, 3);
    EXPECT_EQ(purgeWith(folder,
                        [](TPurgeVersionsForm& form) {
                            EXPECT_EQ(form.windowTitle().toStdString(), "Purge Versions");
                            // Expects the starting count of 1, so a count left over from another
                            // test would be noticed here.
                            EXPECT_EQ(form.EditNumVersions->text().toStdString(), "1");
                            EXPECT_TRUE(form.ButtonOK->isEnabled());
                            typeCount(form, "0");
                            EXPECT_FALSE(form.ButtonOK->isEnabled()) << "0";
                            typeCount(form, "");
                            EXPECT_FALSE(form.ButtonOK->isEnabled()) << "empty";
                            // The letters are dropped one by one as they are typed, so "a2b"
                            // leaves "2", which enables OK again after the empty field.
                            typeCount(form, "a2b");
                            EXPECT_EQ(form.EditNumVersions->text().toStdString(), "2") << "letters dropped";
                            EXPECT_TRUE(form.ButtonOK->isEnabled());
                            form.ButtonCancel->click();
                        }),
              ActionResult::nothing);
    EXPECT_EQ(versionNumbers(file), "1,2,3") << "Cancel purges nothing";
    EXPECT_EQ(purgeWith(folder,
                        [](TPurgeVersionsForm& form) {
                            // The count typed before Cancel is offered again, so a cancelled
                            // dialog still changes what the next one starts with.
                            EXPECT_EQ(form.EditNumVersions->text().toStdString(), "2") << "the count typed last";
                            form.ButtonOK->click();
                        }),
              ActionResult::nothing);
    // Keeping 2 of the versions 1, 2 and 3 removes only the oldest.
    EXPECT_EQ(versionNumbers(file), "2,3");
    EXPECT_EQ(progress.windowTitle().toStdString(), "Purge Versions in progress...");
}

TEST_P(PurgeVersions, TheJobKeepsTheNewestAndTheLockedVersionsAndPassesOverFilesWithoutDeleteVersion)
{
    const ItemPointer inner = store(ItemKind::folder, "Inner", folder->ID);
    const FilePointer plain = fileWithVersions("plain.txt", folder->ID, 4);
    // Version 2 is neither the newest nor the oldest, so it can survive a purge down to one only
    // because of its lock.
    lock(plain, 2);
    const FilePointer deep = fileWithVersions("deep.txt", inner->ID, 3);
    const FilePointer kept = fileWithVersions("kept.txt", folder->ID, 3);
    dropAcl(kept->ID);
    // Every permission except Delete Version is granted, so the file is still visible to the job
    // and is passed over for that one missing right.
    addAcl(kept->ID, 1, ItemPermission::all & ~ItemPermission::deleteVersion);
    // Locks and rights were changed behind the loaded items, so the cache is emptied and the
    // folder loaded anew before the job gets it.
    resetItemCache(nullptr);
    EXPECT_EQ(purgeWith(reloadItem(folder->ID),
                        [](TPurgeVersionsForm& form) {
                            typeCount(form, "1");
                            form.ButtonOK->click();
                        }),
              ActionResult::nothing);
    // Keeping 1 of 4 spares version 4 as the newest. Version 2 stays for its lock, and 1 and 3 go.
    EXPECT_EQ(versionNumbers(plain), "2,4");
    // The file lies one folder deeper, so the job also descends into subfolders.
    EXPECT_EQ(versionNumbers(deep), "3");
    EXPECT_EQ(versionNumbers(kept), "1,2,3");
    const qor::SharedObjectPointer<THREAD_PURGE_VERSIONS> job(new THREAD_PURGE_VERSIONS);
    EXPECT_STREQ(job->getTitle(), "Purge Versions");
}

TEST_P(PurgeVersions, AStopLeavesTheFilesNotReachedYet)
{
    // Children are walked by name: a.txt, then the leaf that stops, then c.txt.
    const FilePointer first = fileWithVersions("a.txt", folder->ID, 3);
    // The name "b" places the leaf between the two files in the walk, which decides what is purged
    // before the stop.
    store(hookedKind, "b", folder->ID);
    const FilePointer last = fileWithVersions("c.txt", folder->ID, 3);
    resetItemCache(nullptr);
    const qor::SharedObjectPointer<THREAD_PURGE_VERSIONS> job(new THREAD_PURGE_VERSIONS);
    // The job is filled by hand here, without the dialog: it needs the folder, its loaded children
    // and the count to keep.
    job->item = reloadItem(folder->ID);
    job->item->loadChildren();
    job->versionsToKeep = 1;
    // Captures the local job by reference. The stop is requested from inside the walk, so its
    // timing does not depend on how fast the threads run.
    whilePurging = [&] { job->stopThread(); };
    // A stopped job still counts as one that ran, so the result alone does not tell a stop from a
    // full purge. The version lists below do.
    EXPECT_TRUE(runJob(job.get()));
    // The stop does not undo anything: a.txt was purged before it and stays at version 3, while
    // c.txt keeps all of its versions.
    EXPECT_EQ(versionNumbers(first), "3");
    EXPECT_EQ(versionNumbers(last), "1,2,3");
}

INSTANTIATE_TEST_SUITE_P(Engines, PurgeVersions, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
