// The project history of a folder tree on both engines, offscreen: which versions the
// window lists (folders entered and other containers not, one line per stored file
// under the smallest name, the earliest created line of a stored file used again,
// nothing of an item the user may not see, a version of a deleted user), in which
// order and with which texts; the same lines as a walk through the loaded children
// with a query per folder, over generated trees with rights, reservations and shared
// stored files; the locked lines' colour, the memo following the navigator, a second
// showing, a failing query; and the action that opens it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/tree/project_history_form.h"
#include "Source/Ledra/client/tree/project_history.h"
#include "Source/Ledra/repository/files/file_kinds.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/folders/folder.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/no_file_dialog.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
using Field = TProjectHistoryForm::Field;

// The tests look at the history on two levels: collected() and collectedWhole() call
// collectProjectHistory directly and get full paths, while open() and rows() go through the
// window, which shows paths relative to the folder. Versions get fixed creation times, because the
// order of the lines and the choice among lines of one stored file depend on them. A
// generated-tree test compares the collected lines with a plain walk written here as the
// reference. The fixture's own form serves the window tests; the action test uses the shared one
// from projectHistoryForm().
class ProjectHistory : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        // A skip in the base SetUp does not leave this function, and without a database the volume
        // could not be fetched.
        if (IsSkipped())
            return;
        QApplication::setApplicationDisplayName(QStringLiteral("Ledra"));
        company = getCompanyVolume();
    }
    void TearDown() override
    {
        // The form is a member and is destroyed only after TearDown, so a window left showing by a
        // failed test is closed here, before the base fixture ends.
        form.close();
        releaseClientForms();
        FileRows::TearDown();
    }

    // A file below the parent with one version per content, each described by its
    // content, the versions created a minute apart in their order.
    FilePointer fileWith(const char* name, int parent, const std::vector<std::string>& contents)
    {
        const FilePointer file = newFile(name, parent);
        for (const std::string& content : contents)
            file->addVersion(source(name, content).c_str(), content.c_str());
        // Versions count from 1 and minutes from 0: "one", "two", "three" become versions 1, 2, 3
        // created at 10:00, 10:01, 10:02. Left to the clock, versions added in quick succession
        // might not differ.
        for (std::size_t i = 0; i < contents.size(); ++i)
            setCreated(file->fileId, static_cast<int>(i) + 1, static_cast<int>(i));
        return file;
    }
    // The version's CREATEDDATE: minute past 10 o'clock on a day in 2026.
    void setCreated(int fileId, int version, int minute) const
    {
        // A minute below 10 gets a leading zero, 5 giving 10:05:00; the value must stay within 0
        // to 59 to form a valid time.
        run("update i_file_vers set createdDate = '2026-03-02 10:" + std::string(minute < 10 ? "0" : "") +
            std::to_string(minute) + ":00' where file_id = " + std::to_string(fileId) +
            " and version = " + std::to_string(version));
    }
    // The assignment goes into the statement as it stands, so text and dates must bring their own
    // quotes.
    void setVersionColumn(int fileId, int version, const std::string& assignment) const
    {
        run("update i_file_vers set " + assignment + " where file_id = " + std::to_string(fileId) +
            " and version = " + std::to_string(version));
    }

    // The folder's lines without the window, "name version" each.
    static std::vector<std::string> collected(THE_ITEM& folder)
    {
        const VersionLines lines = collectProjectHistory(folder);
        std::vector<std::string> list;
        for (uint32_t i = 0; i < lines.size(); ++i)
            list.push_back(bytes(lines[i].name) + " " + std::to_string(lines[i].version));
        return list;
    }

    // The folder must be set before show, which fills the list. The ASSERT leaves only this
    // helper, so a test goes on even if the window was not exposed.
    void open(const ItemPointer& folder)
    {
        form.folder = folder;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    std::string shown(int row, Field field) const
    {
        // The field's value serves as the column number. A row past the end gives an empty text
        // and no error, so tests that expect an empty text also check the rows.
        return form.ClientDataSetVersions->index(row, field).data().toString().toStdString();
    }
    // The window's rows, "name version" each.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> list;
        for (int row = 0; row < form.ClientDataSetVersions->rowCount(); ++row)
            list.push_back(shown(row, Field::NAME) + " " + shown(row, Field::VERSION));
        return list;
    }

    // The colour at the right end of a cell of the grid, as grab() paints it.
    QColor cellColour(int row, int column) const
    {
        // The picture covers only the visible part of the grid, so the cell must be scrolled into
        // view. Cell and picture coordinates agree only at a device pixel ratio of 1.
        const QImage picture = form.DBGridVersions->viewport()->grab().toImage();
        const QRect cell = form.DBGridVersions->visualRect(form.ClientDataSetVersions->index(row, column));
        return picture.pixelColor(cell.right() - 3, cell.center().y());
    }

    // The tree of the fixture: A holding f1 with three versions, B with f2, C\D with
    // f3, and a multi-language document with a translation of one version.
    void makeTree()
    {
        a = store(ItemKind::folder, "A", company->ID);
        // The order of storing matters: the list is sorted by stored file, newest first, so f1,
        // stored first, comes last in it.
        f1 = fileWith("f1.txt", a->ID, {"one", "two", "three"});
        const ItemPointer b = store(ItemKind::folder, "B", a->ID);
        f2 = fileWith("f2.txt", b->ID, {"only"});
        const ItemPointer c = store(ItemKind::folder, "C", a->ID);
        const ItemPointer d = store(ItemKind::folder, "D", c->ID);
        f3 = fileWith("f3.txt", d->ID, {"deep"});
        const ItemPointer manual = store(ItemKind::multiLanguageDoc, "Manual", a->ID);
        const ItemPointer german = store(ItemKind::translation, "_de", manual->ID);
        // The cast to a reference throws if the stored item is no file, so a wrong fixture fails
        // at once. This version must not show up in any list of A.
        dynamic_cast<THE_FILE&>(*german).addVersion(source("de.txt", "Handbuch").c_str(), "");
    }

    ItemPointer company;
    // Set by makeTree, as are the three files; null in tests that build their own folders.
    ItemPointer a;
    FilePointer f1, f2, f3;
    TProjectHistoryForm form;
};

// ---- The lines -------------------------------------------------------------------------

TEST_P(ProjectHistory, ListsTheFilesOfTheFolderAndItsFoldersBelowNothingOfOtherContainers)
{
    makeTree();
    const std::string path = bytes(getItemPath(*a));
    // The stored files count up as makeTree adds them, so descending order puts f3 first, then f2,
    // then the three versions of f1 from the last to the first. The translation below Manual is
    // stored last and would lead the list if that container were entered.
    EXPECT_EQ(collected(*reloadItem(a->ID)),
              (std::vector<std::string>{path + "\\C\\D\\f3.txt 1", path + "\\B\\f2.txt 1", path + "\\f1.txt 3",
                                        path + "\\f1.txt 2", path + "\\f1.txt 1"}));

    open(reloadItem(a->ID));
    EXPECT_EQ(form.windowTitle().toStdString(), "Versions of A");
    // The same five lines as above, with the path of A and its backslash taken off.
    EXPECT_EQ(rows(), (std::vector<std::string>{"C\\D\\f3.txt 1", "B\\f2.txt 1", "f1.txt 3", "f1.txt 2", "f1.txt 1"}));
    EXPECT_EQ(shown(2, Field::MIME_TYPE), "text/plain");
    EXPECT_EQ(shown(2, Field::FILENAME), "f1.txt");
    // The content "three" is five bytes long.
    EXPECT_EQ(shown(2, Field::FILESIZE), "5");
    EXPECT_EQ(shown(2, Field::USERNAME), "alice");
    EXPECT_EQ(shown(2, Field::DESCRIPTION), "three");
    EXPECT_EQ(shown(2, Field::LOCKED), "0");
    EXPECT_FALSE(shown(2, Field::FILEMODIFIEDDATE).empty());

    std::vector<std::string> titles;
    const QHeaderView& header = *form.DBGridVersions->horizontalHeader();
    // Hidden columns still exist in the model and can be read by shown(), so only the header tells
    // what the user sees.
    for (int column = 0; column < form.ClientDataSetVersions->columnCount(); ++column)
        if (!header.isSectionHidden(column))
            titles.push_back(form.ClientDataSetVersions->headerData(column, Qt::Horizontal).toString().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Name", "Version", "Mime Type", "Filename", "Size", "Modified Date",
                                                "Created By"}))
        << "the created date is not shown";
}

TEST_P(ProjectHistory, ASharedStoredFileIsListedOnceUnderItsEarliestLineAndTheSmallestName)
{
    const ItemPointer folder = store(ItemKind::folder, "Linked", company->ID);
    const FilePointer zeta = fileWith("zeta.txt", folder->ID, {"z1", "z2"});
    // The link is a second item on the same file, so each version is found under both names. Names
    // sort descending and the last line of a run stays, which leaves alpha.txt.
    zeta->createLink(folder.get(), "alpha.txt");
    const FilePointer reused = fileWith("reused.txt", folder->ID, {"r1", "r2"});
    reused->addVersionFromStorage(1);
    // Version 3 must be later than version 1, created at 10:00, for version 1 to be the one kept.
    setCreated(reused->fileId, 3, 30);
    // Without a shared stored file the test would prove nothing, so this is checked first.
    ASSERT_EQ(storageOf(reused->fileId, 3), storageOf(reused->fileId, 1));

    open(reloadItem(folder->ID));
    EXPECT_EQ(rows(), (std::vector<std::string>{"reused.txt 2", "reused.txt 1", "alpha.txt 2", "alpha.txt 1"}))
        << "version 3 uses the stored file of version 1 again";
}

TEST_P(ProjectHistory, TheOrderIsStorageThenCreatedThenNameEachDescending)
{
    // Sets only the three fields that the expected order is about.
    const auto line = [](const char* name, int32_t storage, double created) {
        VERSIONS made;
        made.name = name;
        made.storageId = storage;
        made.created = created;
        return made;
    };
    VersionLines lines;
    // Asking for the element at size() makes the array one longer, so this appends.
    for (const VERSIONS& made : {line("\\a", 1, 5), line("\\b", 2, 1), line("\\a", 2, 3), line("\\B", 2, 3),
                                 line("\\\xC3\xA4", 2, 3), line("\\c", 1, 5)})
        lines.elementAt(lines.size()) = made;
    sortHistoryVersions(lines);
    std::vector<std::string> order;
    for (uint32_t i = 0; i < lines.size(); ++i)
        order.push_back(bytes(lines[i].name) + std::to_string(lines[i].storageId));
    // Names compare by bytes: a (0x61) comes before B (0x42) in descending order, and the two-byte
    // letter, starting with 0xC3, before both. Ignoring case would put B before a. The literal is
    // split because a 2 right after \xA4 would be read as part of the hex escape.
    EXPECT_EQ(order, (std::vector<std::string>{"\\\xC3\xA4" "2", "\\a2", "\\B2", "\\b2", "\\c1", "\\a1"}));

    keepOneLinePerStoredFile(lines);
    order.clear();
    for (uint32_t i = 0; i < lines.size(); ++i)
        order.push_back(bytes(lines[i].name) + std::to_string(lines[i].storageId));
    // Of the four lines of stored file 2 the last is b, created earliest; of the two of stored
    // file 1 created at the same time it is a, the smaller name.
    EXPECT_EQ(order, (std::vector<std::string>{"\\b2", "\\a1"}));
}

// The history as a walk through the loaded children gives it: a version query per
// folder whose rows count when their item is one of the children the user may see,
// the folders among them entered in their loaded order; the lines then sorted by the
// array's own sort and the last line of each run of one stored file kept.
void walkFolder(THE_ITEM& folder, VersionLines& lines)
{
    const qor::STRING prefix = getItemPath(folder) + "\\";
    const ItemList children = folder.loadChildren();
    std::unordered_set<int32_t> listed;
    // The query below knows nothing of rights and returns the versions of all items under the
    // parent, so the IDs of the visible children are gathered to filter its rows.
    for (uint32_t i = 0; i < children.size(); ++i)
        listed.insert(children[i]->ID);
    // The outer join keeps versions whose creator no longer exists; an inner join would drop them.
    // The order by here does not settle the result, as walkedHistory sorts the lines afterwards.
    qor::vcl::Query rows(repositoryDatabaseName,
                         "select it.ID, it.NAME, fv.VERSION, fv.MIME_TYPE, fv.FILENAME, fv.FILESIZE, "
                         "fv.FILEMODIFIEDDATE, fv.CREATEDDATE, fv.LOCKED, fv.DESCRIPTION, fv.STORAGE_ID, u.USERNAME\n"
                         "from i_file_vers fv join item_tree it on fv.file_id = it.file_id\n"
                         "left outer join user_tab u on fv.createdBy = u.ID\n"
                         "where it.parentid = :theFolderID\norder by fv.FILEMODIFIEDDATE DESC");
    rows.setInteger("theFolderID", folder.ID);
    rows.open();
    while (rows.next()) {
        if (!listed.contains(rows.getInteger(0)))
            continue;
        VERSIONS& line = lines.elementAt(lines.size());
        line.name = prefix + rows.getText(1);
        line.version = rows.getInteger(2);
        line.mimeType = rows.getText(3);
        line.fileName = rows.getText(4);
        // Sizes can exceed 32 bits and are read as large integers.
        line.size = rows.getLargeInteger(5);
        line.modified = itemDateOf(rows.getLocalDateTime(6));
        line.created = itemDateOf(rows.getLocalDateTime(7));
        line.locked = rows.getInteger(8) != 0;
        line.description = rows.getText(9);
        line.storageId = rows.getInteger(10);
        line.userName = rows.getText(11);
    }
    // The cast gives null for files and for multi-language documents, so neither is entered.
    // Folders the user may not see are missing from children, and with them everything below.
    for (uint32_t i = 0; i < children.size(); ++i)
        if (dynamic_cast<THE_FOLDER*>(children[i].get()))
            walkFolder(*children[i], lines);
}

// Gives each kept line as one text with all its fields, so that a difference in any of them shows
// up when compared with collectedWhole(). Both functions must build the text in the same way.
std::vector<std::string> walkedHistory(THE_ITEM& folder)
{
    VersionLines lines;
    walkFolder(folder, lines);
    // The bounds are inclusive and unsigned; with no lines, size() - 1 would wrap round to a huge
    // index.
    if (lines.size() > 1)
        lines.sortRange(0, lines.size() - 1, compareHistoryVersions);
    std::vector<std::string> kept;
    int32_t last = -1;
    // Going backwards, the first line met of a stored file is the last of its run. For stored
    // files 7, 7, 5 it keeps the 5 and the second 7, and inserting at the front restores the
    // order. The unsigned counter runs one above the index so that it can stop at 0.
    for (uint32_t i = lines.size(); i > 0; --i) {
        const VERSIONS& line = lines[i - 1];
        if (line.storageId == last)
            continue;
        last = line.storageId;
        kept.insert(kept.begin(), bytes(line.name) + " " + std::to_string(line.version) + " " +
                                      std::to_string(line.storageId) + " " + bytes(line.mimeType) + " " +
                                      bytes(line.fileName) + " " + std::to_string(line.size) + " " +
                                      std::to_string(line.created) + " " + std::to_string(line.modified) + " " +
                                      (line.locked ? "locked " : "") + bytes(line.description) + " " +
                                      bytes(line.userName));
    }
    return kept;
}

// The counterpart of walkedHistory() for the code under test: the same text per line, but no
// sorting or dropping, since collectProjectHistory must already have done both.
std::vector<std::string> collectedWhole(THE_ITEM& folder)
{
    const VersionLines lines = collectProjectHistory(folder);
    std::vector<std::string> all;
    for (uint32_t i = 0; i < lines.size(); ++i) {
        const VERSIONS& line = lines[i];
        all.push_back(bytes(line.name) + " " + std::to_string(line.version) + " " + std::to_string(line.storageId) +
                      " " + bytes(line.mimeType) + " " + bytes(line.fileName) + " " + std::to_string(line.size) + " " +
                      std::to_string(line.created) + " " + std::to_string(line.modified) + " " +
                      (line.locked ? "locked " : "") + bytes(line.description) + " " + bytes(line.userName));
    }
    return all;
}

TEST_P(ProjectHistory, TheTreeStatementListsWhatAWalkThroughTheLoadedChildrenLists)
{
    // The seed is fixed, and the standard defines the sequence of this generator, so a failure can
    // be repeated. Numbers are cut down by remainder, as the library's distributions may differ
    // between implementations.
    std::mt19937 random(6145);
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    addUser(3, "root", qor::vcl::loginEnabled | qor::vcl::systemAdministration);
    const int users[] = {1, 2, 20, 21}; // alice, bob, a group of alice's, another group
    // One mask is 0, so an item can have an entry for a user that still grants him nothing.
    const int bits[] = {0, ItemPermission::seeContents, 0x2, 0x40, 0xff};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The round before ended as user 3, and the tree has to be stored as alice again.
        logIn(1);
        const ItemPointer root = store(ItemKind::folder, ("Tree " + std::to_string(round)).c_str(), company->ID);
        // Only folders are put in this list, so new items never land in a multi-language document,
        // while folders can nest to any depth. The root is in folders but not in items, so its
        // rights stay as stored.
        std::vector<ItemPointer> folders = {root};
        std::vector<ItemPointer> items;
        for (int n = 0; n < 12; ++n) {
            const ItemPointer parent = folders[below(folders.size())];
            const bool other = below(6) == 0; // a container the walk does not enter
            const ItemPointer made = store(other ? ItemKind::multiLanguageDoc : ItemKind::folder,
                                           ("F" + std::to_string(n)).c_str(), parent->ID);
            if (other) {
                const ItemPointer german = store(ItemKind::translation, "_de", made->ID);
                dynamic_cast<THE_FILE&>(*german).addVersion(source("de.txt", "Handbuch").c_str(), "");
            } else {
                folders.push_back(made);
            }
            items.push_back(made);
        }
        for (int n = 0; n < 16; ++n) {
            const ItemPointer parent = folders[below(folders.size())];
            std::vector<std::string> contents;
            // One to three versions per file.
            for (std::size_t v = 1 + below(3); v > 0; --v)
                contents.push_back("content " + std::to_string(random()));
            const FilePointer file = fileWith(("f" + std::to_string(n) + ".txt").c_str(), parent->ID, contents);
            // The minute is 10 + n and the second 10 + v, so the second version of file 3 is
            // created at some hour past 10 at minute 13, second 11. Day and hour are random, so a
            // higher version may well be the earlier one.
            for (std::size_t v = 0; v < contents.size(); ++v) {
                // Distinct creation times, so that no two lines of one stored file tie.
                setVersionColumn(file->fileId, static_cast<int>(v) + 1,
                                 "createdDate = '2026-03-0" + std::to_string(1 + below(9)) + " 1" +
                                     std::to_string(below(10)) + ":" + std::to_string(10 + n) + ":" +
                                     std::to_string(10 + v) + "'");
                // No user has the ID 77, so the creator's name is missing, and the line must be
                // listed all the same.
                if (below(5) == 0)
                    setVersionColumn(file->fileId, static_cast<int>(v) + 1, "createdBy = 77");
                if (below(4) == 0)
                    setVersionColumn(file->fileId, static_cast<int>(v) + 1, "locked = 1");
            }
            // The last version now uses the stored file of the first, so one of the two lines must
            // go. Which one depends on the random days.
            if (contents.size() > 1 && below(3) == 0)
                setVersionColumn(file->fileId, static_cast<int>(contents.size()),
                                 "storage_id = " + storageOf(file->fileId, 1));
            if (below(5) == 0)
                run("update item_tree set reservedBy = " + std::to_string(below(2) == 0 ? 2 : 1) +
                    " where id = " + std::to_string(file->ID));
            // The link may lie in another folder with other rights, so a user may see a file only
            // through it, and then the line must carry the link's name.
            if (below(6) == 0)
                file->createLink(folders[below(folders.size())].get(), ("link" + std::to_string(n) + ".txt").c_str());
            // Links are not added here, so the changes of rights below do not pick them.
            items.push_back(ItemPointer(file.get()));
        }
        // Rights: some items with entries of their own, some taking another item's.
        for (const ItemPointer& item : items) {
            if (below(3) == 0) {
                // The entries are taken from four users in a row, wrapping round, so none comes
                // twice: first = 3 and n = 3 give users[2], users[1] and users[0]. With n = 0 the
                // item is left with no entry at all.
                dropAcl(item->ID);
                // Up to three entries, each of another user or group.
                for (std::size_t n = below(4), first = below(4); n > 0; --n)
                    addAcl(item->ID, users[(first + n) % 4], bits[below(5)]);
            }
            // The other item is drawn from the whole list and can be the item itself.
            if (below(8) == 0)
                run("update item_tree set permission_id = " + std::to_string(items[below(items.size())]->ID) +
                    " where id = " + std::to_string(item->ID));
        }
        // Alice is tried without a group, with her own and with a second one, since entries for 20
        // and 21 count only through the groups set here.
        for (const auto& [user, groups] : {std::pair{1, ""}, std::pair{1, "20"}, std::pair{1, "20,21"},
                                           std::pair{2, ""}, std::pair{3, ""}}) {
            SCOPED_TRACE("user " + std::to_string(user) + " in " + groups);
            logIn(user);
            // Set after logIn, so that this membership is the one in force for both listings.
            qor::vcl::currentUser.groups = groups;
            // Items loaded for the previous user must not answer for this one.
            resetItemCache(nullptr);
            const ItemPointer walked = reloadItem(root->ID);
            if (!walked) {
                EXPECT_NE(user, 3) << "the administrator sees the root";
                continue; // a root he may not see has no history to show
            }
            const std::vector<std::string> expected = walkedHistory(*walked);
            // Reset again, so that the collection cannot draw on children the walk has just
            // loaded.
            resetItemCache(nullptr);
            const std::vector<std::string> whole = collectedWhole(*reloadItem(root->ID));
            EXPECT_EQ(whole, expected);
            // Equal lists could both be too short, so the administrator's is also measured. Each
            // of the 16 files keeps at least one stored file, and more than 16 lines means that
            // further versions are listed too.
            if (user == 3) {
                EXPECT_GT(whole.size(), 16u) << "the administrator sees every file";
            }
        }
        // EXPECT does not end the test, so a failing tree is reported for all its users and later
        // rounds are left out.
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST_P(ProjectHistory, AVersionOfADeletedUserIsListedWithoutItsCreator)
{
    const ItemPointer folder = store(ItemKind::folder, "Orphans", company->ID);
    const FilePointer file = fileWith("left.txt", folder->ID, {"first", "by a user gone"});
    // There is no user 77; version 1 keeps alice as creator and shows that the name is missing for
    // one line only.
    setVersionColumn(file->fileId, 2, "createdBy = 77");

    open(reloadItem(folder->ID));
    EXPECT_EQ(rows(), (std::vector<std::string>{"left.txt 2", "left.txt 1"}));
    EXPECT_EQ(shown(0, Field::USERNAME), "");
    EXPECT_EQ(shown(1, Field::USERNAME), "alice");
}

TEST_P(ProjectHistory, AFileGrantingTheUserNoRightIsListedForASystemAdministratorOnly)
{
    const ItemPointer folder = store(ItemKind::folder, "Secrets", company->ID);
    fileWith("open.txt", folder->ID, {"o"});
    const FilePointer hidden = fileWith("hidden.txt", folder->ID, {"h"});
    dropAcl(hidden->ID);
    // Only user 2 has an entry, while alice is logged in.
    addAcl(hidden->ID, 2, ItemPermission::seeContents);

    open(reloadItem(folder->ID));
    EXPECT_EQ(rows(), (std::vector<std::string>{"open.txt 1"}));
    // The list is filled when the window is shown, so it is closed and opened again to be read for
    // the new user.
    form.close();

    addUser(3, "root", qor::vcl::loginEnabled | qor::vcl::systemAdministration);
    logIn(3);
    open(reloadItem(folder->ID));
    // hidden.txt was stored second and so comes first.
    EXPECT_EQ(rows(), (std::vector<std::string>{"hidden.txt 1", "open.txt 1"}));
}

TEST_P(ProjectHistory, ASizeBeyondThirtyTwoBitsIsShownWhole)
{
    const ItemPointer folder = store(ItemKind::folder, "Big", company->ID);
    const FilePointer file = fileWith("image.iso", folder->ID, {"i"});
    // Five times 2 to the 30th; cut to 32 bits it would read 1073741824. Only the row is changed,
    // the stored content stays one byte.
    setVersionColumn(file->fileId, 1, "filesize = 5368709120");

    open(reloadItem(folder->ID));
    EXPECT_EQ(shown(0, Field::FILESIZE), "5368709120");
}

// ---- The window ------------------------------------------------------------------------

TEST_P(ProjectHistory, LockedLinesAreLightRedAndTheMemoFollowsTheNavigator)
{
    makeTree();
    // Version 2 of f1 is row 3 of the list, as the ASSERT on the rows makes sure before colours
    // are read by row number.
    setVersionColumn(f1->fileId, 2, "locked = 1");

    open(reloadItem(a->ID));
    ASSERT_EQ(rows(), (std::vector<std::string>{"C\\D\\f3.txt 1", "B\\f2.txt 1", "f1.txt 3", "f1.txt 2", "f1.txt 1"}));
    const QColor normal = form.DBGridVersions->palette().color(QPalette::Base);
    // Several columns are sampled because the whole line is coloured and not just one cell.
    for (int column : {Field::NAME, Field::VERSION, Field::MIME_TYPE})
        EXPECT_EQ(cellColour(3, column), QColor(255, 170, 170)) << "column " << column;
    // Row 0 is left out because it is the current row and may be painted as selected.
    for (int row : {1, 2, 4})
        EXPECT_EQ(cellColour(row, Field::NAME), normal) << "row " << row;

    EXPECT_EQ(form.DBGridVersions->currentIndex().row(), 0);
    // fileWith describes each version by its content, so the memo's text tells which row is
    // current: "deep" is row 0, "only" row 1, "two" row 3 and "one" row 4.
    EXPECT_EQ(form.DBMemoDescription->toPlainText().toStdString(), "deep");
    form.DBNavigator->ButtonNext->click();
    EXPECT_EQ(form.DBMemoDescription->toPlainText().toStdString(), "only");
    form.DBNavigator->ButtonLast->click();
    EXPECT_EQ(form.DBMemoDescription->toPlainText().toStdString(), "one");
    form.DBNavigator->ButtonPrior->click();
    EXPECT_EQ(form.DBMemoDescription->toPlainText().toStdString(), "two");
    form.DBNavigator->ButtonFirst->click();
    EXPECT_EQ(form.DBMemoDescription->toPlainText().toStdString(), "deep");
}

TEST_P(ProjectHistory, AnEmptyFolderShowsAnEmptyList)
{
    const ItemPointer empty = store(ItemKind::folder, "Empty", company->ID);
    open(reloadItem(empty->ID));
    EXPECT_EQ(form.windowTitle().toStdString(), "Versions of Empty");
    EXPECT_EQ(form.ClientDataSetVersions->rowCount(), 0);
    EXPECT_EQ(form.DBMemoDescription->toPlainText().toStdString(), "");
    // With no row to move to, the navigator must not offer a next one.
    EXPECT_FALSE(form.DBNavigator->ButtonNext->isEnabled());
}

TEST_P(ProjectHistory, ShowingTwiceListsTheSameLinesAndClosingEmptiesTheList)
{
    makeTree();
    const ItemPointer folder = reloadItem(a->ID);
    open(folder);
    const std::vector<std::string> first = rows();
    ASSERT_EQ(first.size(), 5u);
    // Leaves the dialog through reject, and the list must be empty right after, without waiting
    // for the next showing.
    form.reject();
    EXPECT_EQ(form.ClientDataSetVersions->rowCount(), 0);
    open(folder);
    // Lines left over from the first showing would appear here as duplicates.
    EXPECT_EQ(rows(), first);
}

TEST_P(ProjectHistory, AFailingQueryIsShownAndLeavesTheListEmpty)
{
    makeTree();
    const ItemPointer folder = reloadItem(a->ID);
    // With the table renamed the statement itself fails, while the folder, loaded before, is still
    // there to be shown.
    run("alter table i_file_vers rename to i_file_vers_away");
    // Must exist before show, as the message box appears during that call and needs someone to
    // answer it.
    ScriptedUser user;
    form.folder = folder;
    // Not through open(), which waits for an exposed window, while this one is to close.
    form.show();
    ASSERT_EQ(user.seen.size(), 1u);
    // Case is ignored because the wording of the message comes from the engine.
    EXPECT_NE(QString::fromStdString(user.seen[0]).indexOf(QStringLiteral("i_file_vers"), 0, Qt::CaseInsensitive), -1)
        << user.seen[0];
    EXPECT_EQ(user.seen[0].substr(0, 5), "box: ");
    EXPECT_EQ(form.ClientDataSetVersions->rowCount(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor is gone";
    // The window may close only after show has returned, so events are processed for up to a
    // second, in steps of 10 ms.
    for (int wait = 0; wait < 100 && form.isVisible(); ++wait)
        QTest::qWait(10);
    EXPECT_FALSE(form.isVisible()) << "the window closes";
    // Gives the table its name back, so that the database is whole again for the teardown.
    run("alter table i_file_vers_away rename to i_file_vers");
}

// ---- The action ------------------------------------------------------------------------

TEST_P(ProjectHistory, TheActionIsOfferedWhereAFileMayBeCreatedAndShowsTheWindow)
{
    makeTree();
    ACTION_BASE& action = registeredAction("Project History...");
    // The same folder is accepted further down, so only the missing dialog can be the cause here.
    EXPECT_FALSE(action.acceptItem(*reloadItem(a->ID))) << "no file can be created without the new-file dialog";
    NoFileDialog dialog;
    // The installer holds the address of the dialog, so the dialog is declared first and destroyed
    // last.
    const FileCreateFormInstaller installed(&dialog);
    EXPECT_EQ(action.getGroup(), ActionGroup::versions);
    const ItemPointer manual = loadChildByName(a->ID, "Manual");
    const struct {
        const char* name;
        ItemPointer item;
        bool offered;
    } cases[] = {
        {"a folder", reloadItem(a->ID), true},
        {"a file", reloadItem(f1->ID), false},
        {"a multi-language document", manual, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An item that was not found would be dereferenced in the next check.
        ASSERT_TRUE(c.item);
        EXPECT_EQ(action.acceptItem(*c.item), c.offered);
    }

    std::string caption;
    // Stays -1 if the callback never met the window, which an empty list, giving 0, could not be
    // told from.
    int listed = -1;
    // perform blocks in the modal window, so the callback that reads and closes it is set before
    // the call.
    QTimer::singleShot(0, [&] {
        auto* shownForm = dynamic_cast<TProjectHistoryForm*>(QApplication::activeModalWidget());
        if (!shownForm)
            return;
        caption = shownForm->windowTitle().toStdString();
        listed = shownForm->ClientDataSetVersions->rowCount();
        shownForm->reject();
    });
    EXPECT_EQ(action.perform(reloadItem(a->ID)), ActionResult::nothing);
    EXPECT_EQ(caption, "Versions of A");
    EXPECT_EQ(listed, 5);
    // The shared form outlives the action, and a folder left in it would be kept alive by its
    // pointer.
    EXPECT_FALSE(projectHistoryForm().folder) << "the window holds no folder after it closed";
}

INSTANTIATE_TEST_SUITE_P(Engines, ProjectHistory, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
