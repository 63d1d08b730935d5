// "Versions..." and its window on both engines, offscreen: what the user's rights
// show, the rows newest first, the colours of locked, marked and selected cells in a
// grab, locking on post, the marked comparison, making a version current, inserting
// and deleting through the file item only (never a row of the grid's own), the purge
// with its count, a double click opening the version, and the EXIF and attributes
// hooks with the version.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <string>
#include <utility>
#include <vector>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/files/versions_form.h"
#include "Source/Ledra/client/files/versions_action.h"
#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/diff_form.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/forms/version_create_form.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "frond/modal_dialogs.h"
#include "frond/silent_abort.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// Each test runs once per database engine, on files below the mapped folder and a window of its
// own. fileWithVersions stores the contents, setVersion and withRights adjust the database, and
// show then hands the file to the window, which reads its rows at that point; the adjustments
// therefore come before show. Results are checked twice where it matters: shownVersions reads the
// grid and storedVersions the database.
class Versions : public FileRows {
protected:
    // The windows go before the database does. The form is a member and outlives this call, so it
    // is hidden and lets go of its file here; the shared windows are released next and the base
    // clears up last.
    void TearDown() override
    {
        form.hide();
        form.localFile = nullptr;
        releaseClientForms();
        FileRows::TearDown();
    }

    // A file below the mapped folder whose versions hold "v1", "v2", ... up to count.
    FilePointer fileWithVersions(const char* name, int count)
    {
        const FilePointer file = newFile(name, mapped->ID);
        // Each content is a single line ending in a line break, so a comparison of two versions
        // differs in one whole line, "v3" against "v7".
        for (int i = 1; i <= count; ++i)
            file->addVersion(source(name, "v" + std::to_string(i) + "\n").c_str(), ("about " + std::to_string(i)).c_str());
        return file;
    }
    // Written straight to the table, so neither the file object nor an open window learns of it.
    void setVersion(const FilePointer& file, int version, const std::string& assignment) const
    {
        run("update i_file_vers set " + assignment + " where file_id = " + std::to_string(file->fileId) +
            " and version = " + std::to_string(version));
    }
    // The file with only these rights for alice, read anew.
    FilePointer withRights(const FilePointer& file, int rights)
    {
        dropAcl(file->ID);
        addAcl(file->ID, 1, rights);
        // The rights were changed in the database behind the cache, so the file has to be loaded
        // again to carry them.
        resetItemCache(nullptr);
        return FilePointer(dynamic_cast<THE_FILE*>(reloadItem(file->ID).get()));
    }

    void show(const FilePointer& file)
    {
        form.localFile = file;
        form.show();
    }
    // The grid's rows by VERSION, top down.
    std::string shownVersions() const
    {
        std::string list;
        const QAbstractItemModel* model = form.DBGridVersions->model();
        for (int row = 0; row < model->rowCount(); ++row)
            list += (list.empty() ? "" : ",") + model->index(row, form.columnOf("VERSION")).data().toString().toStdString();
        return list;
    }
    // Moves the data set and not just the grid's cursor, so leaving an edited row posts it as it
    // would for the user. An unknown version fails the test without stopping it, and the current
    // row stays where it was.
    void goToVersion(int version)
    {
        const QAbstractItemModel* model = form.DBGridVersions->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, form.columnOf("VERSION")).data().toInt() == version) {
                form.TableVersions->moveTo(row);
                return;
            }
        ADD_FAILURE() << "no version " << version;
    }
    // In the viewport's coordinates, which is why the pictures and the mouse clicks use the
    // viewport and not the grid.
    QRect cellRect(int row, const char* field) const
    {
        return form.DBGridVersions->visualRect(form.DBGridVersions->model()->index(row, form.columnOf(field)));
    }
    // The colour near the right end of a cell, as grab() paints it.
    QColor cellColour(const QImage& picture, int row, const char* field) const
    {
        const QRect cell = cellRect(row, field);
        // Three pixels inside the right edge at half height, to stay off the cell's border and, in
        // a wide enough cell, off its text.
        return picture.pixelColor(cell.right() - 3, cell.center().y());
    }
    // The versions of the file by number, "1,2,3".
    std::string storedVersions(const FilePointer& file) const
    {
        return listOf("select version from i_file_vers where file_id = " + std::to_string(file->fileId) +
                      " order by version");
    }

    ScriptedUser user;
    TVersionsForm form;
};

TEST_P(Versions, IsOfferedForFilesAndRedrawsOnceTheWindowCloses)
{
    const FilePointer file = fileWithVersions("a.txt", 1);
    EXPECT_TRUE(isOffered(*reloadItem(file->ID), "Versions..."));
    EXPECT_FALSE(isOffered(*mapped, "Versions..."));
    EXPECT_EQ(registeredAction("Versions...").getGroup(), ActionGroup::versions);

    // This is the program's shared window, which the action uses, not the fixture's form.
    TVersionsForm& shown = versionsForm();
    // Queued before perform, which returns once the window has closed; without the reject the test
    // would hang there.
    QTimer::singleShot(0, &shown, [&] {
        EXPECT_EQ(shown.windowTitle().toStdString(), "Versions of a.txt");
        shown.reject();
    });
    // The tree is redrawn although the window was closed with reject, since changes made in it are
    // already stored.
    EXPECT_EQ(registeredAction("Versions...").perform(reloadItem(file->ID)), ActionResult::redraw);
}

TEST_P(Versions, TheRightsDecideTheNavigatorsButtonsAndWidthAndTheLockAndMakeCurrentButtons)
{
    const FilePointer file = fileWithVersions("a.txt", 3);
    const struct {
        const char* name;
        int rights;
        int width;
        bool edits;
    } cases[] = {
        {"none of the three", ItemPermission::seeContents, 125, false},
        {"all three", ItemPermission::all, 250, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(withRights(file, c.rights));
        RecordNavigator& bar = *form.DBNavigator;
        // The bar shrinks with its buttons: five visible ones take 125 pixels and all ten take
        // 250, so 25 each.
        EXPECT_EQ(bar.width(), c.width);
        for (QToolButton* always : {bar.ButtonFirst, bar.ButtonPrior, bar.ButtonNext, bar.ButtonLast, bar.ButtonRefresh})
            EXPECT_TRUE(always->isVisibleTo(&bar)) << always->toolTip().toStdString();
        // isVisibleTo asks whether the button would show within the bar, whatever the state of the
        // windows around it.
        for (QToolButton* edit : {bar.ButtonInsert, bar.ButtonDelete, bar.ButtonEdit, bar.ButtonPost, bar.ButtonCancel})
            EXPECT_EQ(edit->isVisibleTo(&bar), c.edits) << edit->toolTip().toStdString();
        for (QToolButton* speed : {form.SpeedButtonLock, form.SpeedButtonUnlock, form.SpeedButtonMakeCurrent})
            EXPECT_EQ(speed->isEnabled(), c.edits) << speed->toolTip().toStdString();
        EXPECT_EQ(form.windowTitle().toStdString(), "Versions of a.txt");
        EXPECT_EQ(shownVersions(), "3,2,1") << "newest first";
        EXPECT_EQ(form.DBMemoDescription->toPlainText().toStdString(), "about 3");
        // Hidden before the next round, because show() on a visible window would not read the file
        // and its rights again.
        form.hide();
    }
}

TEST_P(Versions, LockedRowsAreLightRedTheMarkedFirstCellLightGreenAndTheSelectedRowLightBlue)
{
    const FilePointer file = fileWithVersions("a.txt", 3);
    setVersion(file, 2, "locked = 1");
    show(file);
    // Wide enough for the sampled columns to be in view.
    form.resize(1200, 400);
    goToVersion(2);
    form.SpeedButtonMark->click();
    // Moving off the marked row keeps the two colours apart: row 0 is version 3, selected; row 1
    // is version 2, marked and locked; row 2 is version 1, plain.
    goToVersion(3);
    const QImage picture = form.DBGridVersions->viewport()->grab().toImage();
    const QColor red(255, 170, 170), green(170, 255, 170), blue(170, 170, 255);
    const QColor normal = form.DBGridVersions->palette().color(QPalette::Base);
    // The mark wins over the lock, but in the first cell alone; the rest of the row stays red.
    EXPECT_EQ(cellColour(picture, 1, "VERSION"), green) << "the marked row's first cell, locked";
    EXPECT_EQ(cellColour(picture, 1, "FILENAME"), red);
    EXPECT_EQ(cellColour(picture, 1, "FILEMODIFIEDDATE"), red);
    EXPECT_EQ(cellColour(picture, 0, "VERSION"), blue) << "the selected row";
    EXPECT_EQ(cellColour(picture, 0, "FILENAME"), blue);
    EXPECT_EQ(cellColour(picture, 2, "FILENAME"), normal);

    // The mark shows on the selected row too, and on an unlocked one.
    form.SpeedButtonMark->click();
    const QImage again = form.DBGridVersions->viewport()->grab().toImage();
    // The mark wins over the selection as well, again in the first cell alone.
    EXPECT_EQ(cellColour(again, 0, "VERSION"), green);
    EXPECT_EQ(cellColour(again, 0, "FILENAME"), blue);
    // There is one mark at a time: version 3 took it, and version 2 shows its lock in the first
    // cell again.
    EXPECT_EQ(cellColour(again, 1, "VERSION"), red) << "the old mark is gone";
}

TEST_P(Versions, LockAndUnlockSwapAndWriteLockedOnPostWhichSetsTheModifiedDate)
{
    const FilePointer file = fileWithVersions("a.txt", 2);
    // A date long past, so that a new one written by the post is noticed.
    setVersion(file, 2, "modifieddate = '2001-02-03T04:05:06.000'");
    show(file);
    EXPECT_TRUE(form.SpeedButtonLock->isVisibleTo(&form));
    EXPECT_FALSE(form.SpeedButtonUnlock->isVisibleTo(&form));
    form.SpeedButtonLock->click();
    EXPECT_FALSE(form.SpeedButtonLock->isVisibleTo(&form));
    EXPECT_TRUE(form.SpeedButtonUnlock->isVisibleTo(&form));
    // The click puts the change into the data set's edit buffer and swaps the buttons at once.
    // coalesce is there because an unlocked version may hold null.
    EXPECT_EQ(versionColumn(file->fileId, 2, "coalesce(locked, 0)"), "0") << "written on post only";
    form.DBNavigator->ButtonPost->click();
    EXPECT_EQ(versionColumn(file->fileId, 2, "coalesce(locked, 0)"), "1");
    // The year is enough to tell the new date from 2001, and comparing it alone keeps the test
    // free of the time of day.
    EXPECT_EQ(versionColumn(file->fileId, 2, "modifieddate").substr(0, 4), std::to_string(QDate::currentDate().year()));
    EXPECT_EQ(versionColumn(file->fileId, 1, "coalesce(locked, 0)"), "0");

    form.SpeedButtonUnlock->click();
    EXPECT_TRUE(form.SpeedButtonLock->isVisibleTo(&form));
    goToVersion(1); // leaving the row posts it
    EXPECT_EQ(versionColumn(file->fileId, 2, "coalesce(locked, 0)"), "0");
    EXPECT_TRUE(user.seen.empty());
}

TEST_P(Versions, CompareShowsTheSmallerVersionFirstAndTheSameRowWithItself)
{
    const FilePointer file = fileWithVersions("a.txt", 7);
    show(file);
    // Nothing is marked yet, so there is nothing to compare with.
    EXPECT_FALSE(form.SpeedButtonCompare->isEnabled());
    goToVersion(7);
    form.SpeedButtonMark->click();
    EXPECT_TRUE(form.SpeedButtonCompare->isEnabled());
    EXPECT_EQ(form.markedVersion, 7);
    goToVersion(3);
    // Version 7 is marked and version 3 is current, yet 3 is on the old side: the numbers decide,
    // not which of the two was marked.
    form.SpeedButtonCompare->click();
    const std::string shown = diffForm().MemoDiff->toPlainText().toStdString();
    EXPECT_NE(shown.find("-<v3"), std::string::npos) << shown;
    EXPECT_NE(shown.find("+>v7"), std::string::npos) << shown;

    // This moves the mark to version 3, the current row, so the version is compared with itself
    // and the answer is a box. The list below holds that box alone, so the first comparison raised
    // none.
    form.SpeedButtonMark->click();
    form.SpeedButtonCompare->click();
    EXPECT_EQ(user.seen, (std::vector<std::string>{"box: There are no changes. [Ledra]"}));
}

TEST_P(Versions, TheDiffOfCompareComesUpAboveTheModalWindowAndTakesInputWhileItIsOpen)
{
    const FilePointer file = fileWithVersions("a.txt", 2);
    form.localFile = file;
    // Queued first, because showModal blocks until the window closes; the checks run inside its
    // loop, and each path ends in a reject so that the loop ends.
    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), &form);
        goToVersion(2);
        form.SpeedButtonMark->click();
        goToVersion(1);
        form.SpeedButtonCompare->click();
        TDiffForm& diff = diffForm();
        // The window handle is used below, so a diff that never came up has to leave here.
        if (!diff.isVisible() || !diff.windowHandle()) {
            ADD_FAILURE() << "no diff window";
            form.reject();
            return;
        }
        // A modal window blocks the application's other windows but not those that belong to it,
        // so this parent both keeps the diff on top and lets it take input.
        EXPECT_EQ(diff.windowHandle()->transientParent(), form.windowHandle()) << "above the Versions window";
        // Keys through the window system, which drops those of a blocked window.
        diff.MemoDiff->moveCursor(QTextCursor::Start);
        QTest::keyClick(diff.windowHandle(), Qt::Key_Down);
        // The cursor started in block 0, so block 1 means that the Down key arrived.
        EXPECT_EQ(diff.MemoDiff->textCursor().blockNumber(), 1) << "the memo took the key";
        form.reject();
    });
    frond::showModal(form);

    // Shown with no modal window open, it belongs to none.
    diffForm().hide();
    form.localFile = file;
    form.show();
    goToVersion(2);
    form.SpeedButtonMark->click();
    goToVersion(1);
    form.SpeedButtonCompare->click();
    // The parent is chosen anew at each showing; the one from the modal run must not stick.
    EXPECT_EQ(diffForm().windowHandle()->transientParent(), nullptr);
}

TEST_P(Versions, MakeCurrentDoesNothingOnTheCurrentVersionAndSharesTheChosenOnesStoredFile)
{
    const FilePointer file = fileWithVersions("a.txt", 5);
    show(file);
    // The window opens on the newest row, version 5, which is the current version already, so no
    // version is added.
    form.SpeedButtonMakeCurrent->click();
    EXPECT_EQ(storedVersions(file), "1,2,3,4,5");
    goToVersion(2);
    form.SpeedButtonMakeCurrent->click();
    EXPECT_EQ(storedVersions(file), "1,2,3,4,5,6");
    // Making version 2 current adds a version 6 that points to the same stored file; the content
    // is not stored a second time.
    EXPECT_EQ(storageOf(file->fileId, 6), storageOf(file->fileId, 2));
    EXPECT_EQ(currentOf(file->fileId), "6");
    EXPECT_EQ(shownVersions(), "6,5,4,3,2,1");
    // The new row came from reading the versions again, and the data set is left with no edit
    // pending.
    EXPECT_EQ(form.TableVersions->state(), DataSet::browsing);
}

TEST_P(Versions, InsertAddsTheDialogsFileOnOkAndNothingOnCancelNeverARowOfItsOwn)
{
    const FilePointer file = fileWithVersions("a.txt", 2);
    show(file);
    const std::string added = source("new.txt", "added\n");
    // Cancel goes first, so it is checked against the untouched versions 1 and 2; OK then adds
    // version 3.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        TVersionCreateForm& dialog = versionCreateForm();
        // Queued before the click on Insert, which waits for the dialog to close.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.EditFilePath->setText(QString::fromStdString(added));
            dialog.MemoDescription->setPlainText(QStringLiteral("the third"));
            (ok ? dialog.ButtonOK : dialog.ButtonCancel)->click();
        });
        form.DBNavigator->ButtonInsert->click();
        // The insert goes through the file, so the data set must not be left in a new row that a
        // later post would write.
        EXPECT_EQ(form.TableVersions->state(), DataSet::browsing);
        EXPECT_EQ(storedVersions(file), ok ? "1,2,3" : "1,2");
        EXPECT_EQ(shownVersions(), ok ? "3,2,1" : "2,1");
    }
    EXPECT_EQ(versionColumn(file->fileId, 3, "description"), "the third");
    EXPECT_EQ(*storedBytes(storageOf(file->fileId, 3)), "added\n");
    EXPECT_TRUE(user.seen.empty());
}

TEST_P(Versions, DeleteRefusesTheLastALockedAndAnyWithoutDeleteVersionSilently)
{
    const FilePointer single = fileWithVersions("single.txt", 1);
    show(single);
    form.DBNavigator->ButtonDelete->click();
    EXPECT_EQ(storedVersions(single), "1") << "the last version";
    form.hide();

    const FilePointer file = fileWithVersions("a.txt", 3);
    setVersion(file, 2, "locked = 1");
    show(file);
    goToVersion(2);
    form.DBNavigator->ButtonDelete->click();
    EXPECT_EQ(storedVersions(file), "1,2,3") << "a locked version";
    // Version 1 is neither locked nor the last one, so its deletion goes through and shows that
    // the refusal above came from the lock.
    goToVersion(1);
    form.DBNavigator->ButtonDelete->click();
    EXPECT_EQ(storedVersions(file), "2,3");
    EXPECT_EQ(shownVersions(), "3,2");
    form.hide();

    // Without the right the button is hidden; the data set's delete still refuses.
    show(withRights(file, ItemPermission::all & ~ItemPermission::deleteVersion));
    EXPECT_FALSE(form.DBNavigator->ButtonDelete->isVisibleTo(form.DBNavigator));
    // SilentAbort ends the operation without a message, which the empty user.seen below confirms.
    // Called directly, remove lets the exception out to the test.
    EXPECT_THROW(form.TableVersions->remove(), frond::SilentAbort);
    EXPECT_EQ(storedVersions(file), "2,3");
    EXPECT_EQ(shownVersions(), "3,2");
    EXPECT_TRUE(user.seen.empty());
}

TEST_P(Versions, PurgeAsksFirstAndKeepsTheNewestCountAndEveryLockedVersion)
{
    const FilePointer file = fileWithVersions("a.txt", 5);
    setVersion(file, 2, "locked = 1");
    show(file);
    EXPECT_EQ(form.EditNumVersions->text().toStdString(), "1");
    EXPECT_TRUE(form.ButtonPurgeVersions->isEnabled());
    // "0" and an empty box disable the button, since a purge keeps at least one version. Of "x2y"
    // the 2 alone gets in, which enables it.
    const std::pair<const char*, bool> counts[] = {{"0", false}, {"", false}, {"x2y", true}};
    for (const auto& [keys, enabled] : counts) {
        form.EditNumVersions->clear();
        // Typed key by key because setText would pass by the field's check of what may be entered.
        QTest::keyClicks(form.EditNumVersions, QString::fromLatin1(keys));
        EXPECT_EQ(form.ButtonPurgeVersions->isEnabled(), enabled) << keys;
    }
    EXPECT_EQ(form.EditNumVersions->text().toStdString(), "2") << "letters cannot be typed";

    {
        // Answers in place of the scripted user within this block, so the cancelled question is
        // not in user.seen and the list checked below holds one entry.
        const frond::MessageBoxHandlerInstaller cancelled{[](const frond::MessageBoxRequest&) { return frond::mrCancel; }};
        form.ButtonPurgeVersions->click();
    }
    EXPECT_EQ(storedVersions(file), "1,2,3,4,5") << "Cancel";

    form.EditNumVersions->setText(QStringLiteral("1"));
    form.ButtonPurgeVersions->click();
    EXPECT_EQ(user.seen, (std::vector<std::string>{"box: Are You sure to delete old versions? [Warning]"}));
    EXPECT_EQ(user.forms.at(0), std::make_pair(frond::buttonOk | frond::buttonCancel, frond::BoxIcon::warning));
    // Count 1 keeps version 5 and the lock keeps version 2, so 1, 3 and 4 are deleted. The locked
    // version does not use up the count.
    EXPECT_EQ(storedVersions(file), "2,5");
    EXPECT_EQ(shownVersions(), "5,2");
}

TEST_P(Versions, ADoubleClickOpensATemporaryFileWithThatVersionsBytes)
{
    const FilePointer file = fileWithVersions("a.txt", 3);
    std::vector<std::string> opened;
    // Takes the place of opening the file on the desktop and records the path instead.
    openFileInstalled.emplace(OpenFileHook{[&](const qor::STRING& path) { opened.push_back(bytes(path)); }});
    show(file);
    form.resize(1200, 400);
    // Row 1 is version 2, not the one selected on opening, so the result shows that the clicked
    // row decides.
    const QRect cell = cellRect(1, "FILENAME");
    // A double click as the user makes it: the first press chooses the row.
    QTest::mousePress(form.DBGridVersions->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseRelease(form.DBGridVersions->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(form.DBGridVersions->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(contentOf(opened[0]), "v2\n");
    EXPECT_EQ(std::filesystem::path(opened[0]).filename(), "a.txt");
    // rfind with position 0 returns 0 exactly when the path begins with the local folder.
    EXPECT_NE(opened[0].rfind(local, 0), 0u) << "not the working copy's folder";
}

TEST_P(Versions, ExifAndAttributesHandTheFileAndTheRowsVersionToTheirWindows)
{
    const FilePointer file = fileWithVersions("a.txt", 3);
    std::vector<std::string> calls;
    // The handlers are installed for the life of these objects. They are declared after calls,
    // which they write to, and so are gone before it.
    const ExifWindowInstaller exif{[&](const ItemPointer& item, int32_t version) {
        calls.push_back("exif " + std::to_string(item->ID) + " " + std::to_string(version));
    }};
    const AttributesWindowInstaller attributes{[&](const ItemPointer& item, int32_t version) {
        calls.push_back("attributes " + std::to_string(item->ID) + " " + std::to_string(version));
    }};
    show(file);
    // An older version, so that handing over the newest by mistake would be noticed.
    goToVersion(2);
    form.ButtonExif->click();
    form.ButtonAttributes->click();
    const std::string id = std::to_string(file->ID);
    EXPECT_EQ(calls, (std::vector<std::string>{"exif " + id + " 2", "attributes " + id + " 2"}));
}

TEST_P(Versions, WithoutAnExifWindowTheButtonSaysItIsNotAvailable)
{
    const FilePointer file = fileWithVersions("a.txt", 1);
    show(file);
    // No handler is installed in this test, and the button answers with a box instead of doing
    // nothing.
    form.ButtonExif->click();
    EXPECT_EQ(user.seen, (std::vector<std::string>{"box: The EXIF window is not available. [Ledra]"}));
}

TEST_P(Versions, EachShowingDropsTheMarkDisablesCompareAndSetsTheCountToOne)
{
    const FilePointer file = fileWithVersions("a.txt", 3);
    show(file);
    goToVersion(2);
    form.SpeedButtonMark->click();
    form.EditNumVersions->setText(QStringLiteral("3"));
    // The window object is used again for the next showing, so the mark and the count survive the
    // close unless show resets them.
    form.reject();
    show(file);
    EXPECT_FALSE(form.markBookmark.has_value());
    // 0 stands for no mark; versions are numbered from 1.
    EXPECT_EQ(form.markedVersion, 0);
    EXPECT_FALSE(form.SpeedButtonCompare->isEnabled());
    EXPECT_EQ(form.EditNumVersions->text().toStdString(), "1");
    // Back on the newest version, although the window was closed on version 2.
    EXPECT_EQ(form.TableVersions->row(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, Versions, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
