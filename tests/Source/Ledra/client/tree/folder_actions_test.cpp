// The folder actions on both engines, offscreen: which items each is offered for;
// "Refresh" and "Import" running their jobs under the progress window; the two
// questions of "Lock Versions..." and "Unlock Versions...", of which only Yes starts a
// job; "Explorer" handing the local path on, and the desktop's opener watched after
// its start (from the GUI thread and from a job's); and the web folder that serves a
// folder's index page.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/tree/folder_actions.h"
#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/core/status_form_sink.h"
#include "Source/Ledra/repository/files/file_kinds.h"
#include "frond/open_file.h"
#include "Source/Ledra/repository/files/web_file_page.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "frond/dialogs.h"
#include "tests/Source/Ledra/client/core/progress/progress_support.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/environment.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
using qor::STRING;

// A web folder that records the index pages asked of it.
std::vector<std::string> indexRequests;
// The log stands outside the class because the test never holds the object that served a request:
// generateWebFolderPage picks that folder itself. SetUp empties the log, so entries of an earlier
// test don't count in a later one.
class RecordingWebFolder : public THE_WEB_FOLDER {
public:
    using THE_WEB_FOLDER::THE_WEB_FOLDER;
    STRING exportFolderIndex(THE_ITEM& item, bool toTemporary, STRING& mimeType) override
    {
        // The entry names the folder whose page is wanted, not the web folder that serves it: a
        // request for "Deeper" with toTemporary set, served by "Site", is logged as "Deeper
        // temporary".
        indexRequests.push_back(bytes(item.getDisplayName()) + (toTemporary ? " temporary" : " in place"));
        mimeType = "text/html";
        return "index.html";
    }
    ItemIcon getBitmap() override { return ItemIcon::none; }
};
constexpr int webStandInKind = 970;

// A new-file dialog, so that files may be created in folders (the lock actions ask).
class FileDialog : public FileCreateDialog {
public:
    qor::STRING getName() const override { return "file"; }
    qor::STRING getDescription() const override { return ""; }
    qor::STRING getFilePath() const override { return ""; }
    ItemPointer getTemplate() const override { return nullptr; }
    bool getReserve() const override { return false; }
};

// Adds to the rows of FileRows a sync folder with a directory of its own on disk, a progress
// window for the jobs and a record of the questions asked.
class FolderActions : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        // A skip inside the base SetUp returns from that function alone, so it has to be asked for
        // here; otherwise the lines below would go on without what the base sets up.
        if (IsSkipped())
            return;
        standInKind<RecordingWebFolder>(webStandInKind, "Web Stand-in", ItemKindFlags::container | ItemKindFlags::target);
        indexRequests.clear();
        mirror = work / "mirror";
        std::filesystem::create_directories(mirror);
        sync = make(ItemKind::syncFolder, "Mirror");
        // The path is a member of THE_LOCAL_FOLDER, hence the cast, which throws should the
        // factory make another class. The path ends in a slash; the paths below it are built by
        // appending, as in mirror + "/two words; $(rm)/" further down.
        dynamic_cast<THE_LOCAL_FOLDER&>(*sync).localPath = (mirror + "/").c_str();
        // The path has to reach the row, since the tests perform the actions on
        // reloadItem(sync->ID) and not on this object.
        sync->save();
    }

    // The question asked, answered as the test says.
    int answerWith(int answer)
    {
        // Starts a new record, so that questions holds what was asked since the last answerWith.
        // The handler stays installed after this returns, which is why it captures the answer by
        // value; it also captures the fixture, so a test has to remove it before it ends.
        questions.clear();
        frond::setMessageBoxHandler([this, answer](const frond::MessageBoxRequest& request) {
            // One entry reads "caption|text|buttons|icon", the last two as numbers, so a single
            // string comparison covers the whole box.
            questions.push_back(request.caption.toStdString() + "|" + request.text.toStdString() + "|" +
                                std::to_string(request.buttons) + "|" +
                                std::to_string(static_cast<int>(request.icon)));
            return answer;
        });
        return answer;
    }
    std::string lockedOf(const FilePointer& file) const
    {
        // A version whose locked column is null counts as 0. With one version the result is "0" or
        // "1"; a file with more versions would give a list with one value for each.
        return listOf("select coalesce(locked, 0) from i_file_vers where file_id = " + std::to_string(file->fileId));
    }

    // The order of these members matters: the dialog and the progress window come before the
    // installers and the sink that refer to them. Members are destroyed in reverse, so the
    // references are withdrawn while their objects still exist.
    FileDialog fileDialog;
    const FileCreateFormInstaller fileDialogInstalled{&fileDialog};
    TStatusForm progress;
    const ProgressWindowInstaller progressInstalled{&progress};
    const std::unique_ptr<StatusFormSink> sink = installStatusFormSink(progress);
    std::string mirror;
    ItemPointer sync;
    std::vector<std::string> questions;
};

TEST_P(FolderActions, EachActionIsOfferedForTheFoldersItTakes)
{
    const ItemPointer plain = store(ItemKind::folder, "Plain");
    const ItemPointer release = store(ItemKind::release, "1.0.0", mapped->ID);
    const ItemPointer reference = store(ItemKind::folderReference, "Ref", sync->ID);
    const ItemPointer noAdd = store(ItemKind::sourceFolder, "No Add", mapped->ID);
    dropAcl(noAdd->ID);
    // Clears a single bit of the full set for user 1. The entries are dropped first, so that no
    // other entry gives the right back.
    addAcl(noAdd->ID, 1, ItemPermission::all & ~ItemPermission::addItems);
    const ItemPointer noModify = store(ItemKind::folder, "No Modify");
    dropAcl(noModify->ID);
    addAcl(noModify->ID, 1, ItemPermission::all & ~ItemPermission::modify);
    struct Case {
        const char* name;
        ItemPointer item;
        std::vector<std::string> offered;
    };
    // The rows differ by one condition at a time: without Add Items a source folder loses Import
    // alone, and without Modify a folder loses both lock actions. A sync folder, and a reference
    // below one, have a local path but take neither Import nor the lock actions.
    const std::vector<Case> cases = {
        {"a plain folder", plain, {"Lock Versions...", "Unlock Versions..."}},
        {"a sync folder", sync, {"Refresh", "Explorer"}},
        {"a source folder", mapped, {"Refresh", "Import", "Explorer", "Lock Versions...", "Unlock Versions..."}},
        {"a release", release, {"Refresh", "Import", "Explorer", "Lock Versions...", "Unlock Versions..."}},
        {"a folder reference", reference, {"Refresh", "Explorer"}},
        {"a source folder without Add Items", noAdd, {"Refresh", "Explorer", "Lock Versions...", "Unlock Versions..."}},
        {"a folder without Modify", noModify, {}},
    };
    // The loop below asks the actions in this order and the vectors are compared element by
    // element, so the expected lists above must keep the same order.
    const std::vector<std::string> ours = {"Refresh", "Import", "Explorer", "Lock Versions...", "Unlock Versions..."};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Read anew, because the permission entries were changed after store had returned the
        // object.
        const ItemPointer item = reloadItem(test.item->ID);
        std::vector<std::string> offered;
        for (const std::string& label : ours)
            if (registeredAction(label.c_str()).acceptItem(*item))
                offered.push_back(label);
        EXPECT_EQ(offered, test.offered);
    }
}

TEST_P(FolderActions, RefreshAndImportRunTheirJobs)
{
    // The file must be on disk before the action runs, as the refresh turns what it finds there
    // into rows.
    writeBytes(mirror + "/seen.txt", "seen");
    EXPECT_EQ(refreshAction().perform(reloadItem(sync->ID)), ActionResult::reload);
    EXPECT_EQ(listOf("select name || ':' || item_type from item_tree where parentid = " + std::to_string(sync->ID)),
              "seen.txt:10");
    // Read after the job has ended: the window keeps the title of its last job, which shows that
    // the refresh ran under it.
    EXPECT_EQ(progress.windowTitle().toStdString(), "Refresh in progress...");

    writeBytes(local + "/imported.txt", "imported");
    EXPECT_EQ(importAction().perform(reloadItem(mapped->ID)), ActionResult::reload);
    EXPECT_EQ(listOf("select name from item_tree where parentid = " + std::to_string(mapped->ID)), "imported.txt");

    // Items of other kinds: nothing.
    const ItemPointer plain = store(ItemKind::folder, "Plain");
    // perform is called here without asking acceptItem first, so it has to check the kind itself.
    // The sync folder takes Refresh but not Import, which makes it the closer case for the second
    // call.
    EXPECT_EQ(refreshAction().perform(plain), ActionResult::nothing);
    EXPECT_EQ(importAction().perform(sync), ActionResult::nothing);
}

TEST_P(FolderActions, OnlyYesToTheQuestionLocksOrUnlocks)
{
    const FilePointer file = newFile("kept.txt", mapped->ID, source("kept.txt", "content"));
    // The third and fourth parts of an entry as answerWith records it: the two button bits joined
    // in one number, then the icon.
    const std::string yesNo = std::to_string(frond::buttonYes | frond::buttonNo) + "|" +
                              std::to_string(static_cast<int>(frond::BoxIcon::question));
    const std::string lockAsked =
        "Lock|This will lock the latest version of all files.\nThis cannot be undone. Continue?|" + yesNo;
    const std::string unlockAsked =
        "Unlock|This will unlock all versions of all files.\nThis cannot be undone. Continue?|" + yesNo;

    // lockedOf reads the rows of the versions, so the file must have its first version before a
    // lock can show. The steps below then build on each other: unlocked, locked, still locked,
    // unlocked.
    ASSERT_EQ(versionsOf(file->fileId).substr(0, 2), "1:");
    answerWith(frond::mrNo);
    EXPECT_EQ(lockTreeAction().perform(reloadItem(mapped->ID)), ActionResult::nothing);
    EXPECT_EQ(questions, std::vector<std::string>{lockAsked});
    EXPECT_EQ(lockedOf(file), "0");

    answerWith(frond::mrYes);
    // The result is "nothing" after Yes as well as after No, so it can't tell whether a job ran;
    // the locked column does.
    EXPECT_EQ(lockTreeAction().perform(reloadItem(mapped->ID)), ActionResult::nothing);
    EXPECT_EQ(lockedOf(file), "1");

    // Runs while the version is still locked from the step before; on an unlocked one, a job
    // started in spite of No would leave no trace.
    answerWith(frond::mrNo);
    EXPECT_EQ(unlockTreeAction().perform(reloadItem(mapped->ID)), ActionResult::nothing);
    EXPECT_EQ(questions, std::vector<std::string>{unlockAsked});
    EXPECT_EQ(lockedOf(file), "1");

    answerWith(frond::mrYes);
    EXPECT_EQ(unlockTreeAction().perform(reloadItem(mapped->ID)), ActionResult::nothing);
    EXPECT_EQ(lockedOf(file), "0");
    // The handler holds a pointer to this fixture, which is destroyed after the test, so it must
    // not stay installed.
    frond::setMessageBoxHandler({});
}

TEST_P(FolderActions, ExplorerHandsThePathOnOrSaysItHasNone)
{
    std::vector<std::string> opened;
    // The hook takes the path in place of the desktop's opener. It refers to the local vector and
    // is therefore removed at the end of the test.
    installOpenFileHook([&](const STRING& path) { opened.push_back(bytes(path)); });
    // The name holds spaces, a semicolon and a shell substitution, so any quoting, splitting or
    // expansion on the way would show in the comparison below. The reference has no path set on
    // it; the expected one is the sync folder's path, the name and a slash.
    const ItemPointer odd = store(ItemKind::folderReference, "two words; $(rm)", sync->ID);
    EXPECT_EQ(explorerAction().perform(reloadItem(odd->ID)), ActionResult::nothing);
    EXPECT_EQ(opened, std::vector<std::string>{mirror + "/two words; $(rm)/"});

    const ItemPointer unmapped = store(ItemKind::sourceFolder, "Unmapped");
    EXPECT_EQ(outcome([&] { explorerAction().perform(reloadItem(unmapped->ID)); }),
              "ItemError: Don't know local path");
    // Still the one path from before: the exception came before anything was handed on.
    EXPECT_EQ(opened.size(), 1u);
    installOpenFileHook({});
}

TEST_P(FolderActions, AnOpenerThatEndsBadlyIsShownWithoutWaitingForIt)
{
    // A stand-in for xdg-open ahead on PATH: it takes a while, then ends as the row says.
    const std::string bin = work / "bin";
    std::filesystem::create_directories(bin);
    // The directory goes in front and the old PATH stays behind it, because the script itself
    // still needs sleep from there.
    const ScopedEnvironment path("PATH", bin + ":" + qgetenv("PATH").toStdString());
    const std::string opened = mirror + "/";
    const std::string cannot = "box: Cannot open " + opened + ": ";

    // The expected box text stops at "[" because the caption follows and only the start is
    // compared. "kill -9 $$" makes the shell kill itself, so the process ends without an exit
    // status and the box carries the text for a crash instead of a number.
    struct Row {
        const char* what;
        const char* end; // the stand-in's last command
        bool fromJob;    // started on a job's thread
        std::string box; // what the box starts with; empty: no box
    };
    const Row rows[] = {
        {"no application for the type", "exit 3", false, cannot + "xdg-open ended with status 3 ["},
        {"killed", "kill -9 $$", false, cannot + "Process crashed ["},
        {"opened", "exit 0", false, ""},
        {"from a job", "exit 4", true, cannot + "xdg-open ended with status 4 ["},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            // The inner block closes the stream before the script is started: the text must be
            // flushed, and Linux refuses to execute a file that is still open for writing.
            std::ofstream script(bin + "/xdg-open");
            // The sleep comes first, so a caller that waited for the end would return after the
            // box was due. The argument is written without a newline, so that it compares equal to
            // the path, and its file appears shortly before the script ends.
            script << "#!/bin/sh\nsleep 0.3\nprintf %s \"$1\" > " << bin << "/argument\n" << row.end << "\n";
        }
        // The file of the row before would make the loop below believe that this row's script had
        // already run.
        std::filesystem::remove(bin + "/argument");
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        ScriptedUser user;
        if (row.fromJob) {
            // As a job's thread does: the GUI thread starts the opener while it waits.
            std::string failure;
            std::atomic<bool> ended{false};
            std::thread job([&] {
                failure = outcome([&] { openWithDefaultApplication(STRING(opened.c_str())); });
                ended = true;
            });
            // The events have to be processed while the job runs: it waits for the GUI thread to
            // start the opener, so joining at once would leave both threads waiting for each
            // other.
            while (!ended)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            job.join();
            EXPECT_EQ(failure, "ok");
        } else {
            EXPECT_EQ(explorerAction().perform(reloadItem(sync->ID)), ActionResult::nothing);
        }
        EXPECT_EQ(user.seen, std::vector<std::string>()) << "the opener is not waited for";
        // Until the box, or a while after the stand-in has taken its argument.
        QElapsedTimer waited;
        waited.start();
        // -1 means the argument file has not been seen. Once it is, say at 320 ms, the loop goes
        // on until 820 ms to give a box time to come; a box ends it at once, and 5000 ms is the
        // limit if neither appears.
        qint64 tookArgument = -1;
        while (waited.elapsed() < 5000 && user.seen.empty() &&
               (tookArgument < 0 || waited.elapsed() < tookArgument + 500)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (tookArgument < 0 && std::filesystem::exists(bin + "/argument"))
                tookArgument = waited.elapsed();
        }
        std::ifstream argument(bin + "/argument");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(argument), {}), opened);
        if (row.box.empty()) {
            EXPECT_EQ(user.seen, std::vector<std::string>());
            continue;
        }
        ASSERT_EQ(user.seen.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this is a "starts
        // with"; the whole text is printed if it fails.
        EXPECT_EQ(user.seen[0].rfind(row.box, 0), 0u) << user.seen[0];
        ASSERT_EQ(user.forms.size(), 1u);
        EXPECT_EQ(user.forms[0], std::make_pair(frond::buttonOk, frond::BoxIcon::error));
    }
}

TEST_P(FolderActions, TheNearestWebFolderServesAFoldersIndexPage)
{
    // Two levels lie between the web folder and "Deeper", so the search must climb past a parent
    // that is an ordinary folder. "Outside" has no web folder above it.
    const ItemPointer web = store(webStandInKind, "Site");
    const ItemPointer inside = store(ItemKind::folder, "Inside", web->ID);
    const ItemPointer deeper = store(ItemKind::folder, "Deeper", inside->ID);
    const ItemPointer outside = store(ItemKind::folder, "Outside");
    STRING mimeType;
    EXPECT_EQ(bytes(generateWebFolderPage(*reloadItem(deeper->ID), true, mimeType)), "index.html");
    EXPECT_EQ(bytes(mimeType), "text/html");
    // A web folder asked for its own page serves itself; with toTemporary false the log reads
    // "Site in place".
    EXPECT_EQ(bytes(generateWebFolderPage(*reloadItem(web->ID), false, mimeType)), "index.html");
    EXPECT_EQ(indexRequests, (std::vector<std::string>{"Deeper temporary", "Site in place"}));
    // Without a web folder above, the result is an empty string and not an exception, and the
    // count below shows that no folder was asked.
    EXPECT_EQ(bytes(generateWebFolderPage(*reloadItem(outside->ID), true, mimeType)), "");
    EXPECT_EQ(indexRequests.size(), 2u);

    // The web folder of web publishing itself does not export yet.
    THE_WEB_FOLDER plainWeb(findFactory(ItemKind::folder), 0, 0);
    EXPECT_EQ(outcome([&] { plainWeb.exportFolderIndex(plainWeb, true, mimeType); }),
              "ItemError: Not available yet: exportFolderIndex");
}

// Each test runs once per engine, and engineName tells the two apart in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, FolderActions, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
