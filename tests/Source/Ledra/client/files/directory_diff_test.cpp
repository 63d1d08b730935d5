// The directory comparison window offscreen on SQLite, over a source folder mapped to a
// temporary directory: when "Show Diff..." is offered and what it shows, the popup's
// commands by status and rights, what each command does to the repository and the
// local files (symbolic links and read-only files also as an ordinary user), the
// failures shown in the exception box with the row kept, the right click and the
// resizing of the file column.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/files/dir_diff_action.h"
#include "Source/Ledra/client/files/directory_diff_form.h"
#include "Source/Ledra/forms/check_in_form.h"
#include "Source/Ledra/forms/version_create_form.h"
#include "Source/Ledra/remote/remote_items.h"
#include "Source/Ledra/remote/remote_servers.h"
#include "Source/Ledra/remote/remote_services.h"
#include "Source/Ledra/repository/files/file_kinds.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/qt_text.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/remote_server_rows.h"
#include "tests/support/remote_service.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// A time well in the past for the stored versions, so that local files can be set
// newer and older than it.
constexpr time_t storedTime = 1700000000;
// In seconds, the distance from storedTime that makes a local file count as newer or older.
constexpr time_t hour = 3600;

// Sets access and modification time alike. The assertion leaves just this helper, so a failure is
// recorded while the calling test goes on.
void setTime(const std::string& path, time_t time)
{
    const struct utimbuf times{time, time};
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

// Follows links, so for a link this is the mode of its target. The mask cuts off the file type
// bits. A path that cannot be read gives 0, which no test here expects as a full mode.
mode_t modeOf(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Looks at the entry itself with lstat, where stat would report the target. A path that is gone
// gives false, so a removed link and one replaced by a plain file both answer false.
bool isLink(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A cell that was never filled reads as "<no cell>", which keeps it apart from a cell with empty
// text: expecting "" fails when the window made no cell at all.
std::string cellText(const QTableWidget& grid, int row, int column)
{
    const QTableWidgetItem* item = grid.item(row, column);
    return item ? item->text().toStdString() : std::string("<no cell>");
}

// The program's create form of files as far as the items ask for it: that one is
// there makes files creatable.
struct FileDialog : FileCreateDialog {
    qor::STRING getName() const override { return qor::STRING(); }
    qor::STRING getDescription() const override { return qor::STRING(); }
    qor::STRING getFilePath() const override { return qor::STRING(); }
    ItemPointer getTemplate() const override { return nullptr; }
    bool getReserve() const override { return false; }
};

// Tests write files to the directory "local", store versions below the folder "mapped", load the
// window and then work its popup. The window comes from directoryDiffForm(), so a timer callback
// reaches the same one that the action under test has opened.
class DirectoryDiff : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // here before anything more is set up.
        if (IsSkipped())
            return;
        QApplication::setApplicationDisplayName(QStringLiteral("Ledra"));
        fileDialogInstalled.emplace(&fileDialog);
    }
    void TearDown() override
    {
        // The window's entries hold items, so the forms are released before the base fixture takes
        // down what those items came from.
        releaseClientForms();
        FileRows::TearDown();
    }

    // A file item below the mapped folder whose version 1 holds the content, stored with
    // storedTime as its file date; no local copy.
    FilePointer storedFile(const std::string& name, const std::string& content)
    {
        const std::string path = source(name, content);
        // The date has to be on the source before newFile takes it over; set afterwards, it would
        // not reach the stored version.
        setTime(path, storedTime);
        return newFile(name.c_str(), mapped->ID, path);
    }
    // A local file in the mapped folder's directory with its modification time.
    std::string localFile(const std::string& name, const std::string& content, time_t time = storedTime)
    {
        const std::string path = local + "/" + name;
        writeBytes(path, content);
        // Set after the writing, which would otherwise leave the current time on the file and make
        // it newer than the stored version.
        setTime(path, time);
        return path;
    }
    // The window loaded with the mapped folder's differences, as the action loads it.
    TDirectoryDiffForm& loaded()
    {
        TDirectoryDiffForm& form = directoryDiffForm();
        form.resize(800, 400);
        // The folder is loaded afresh, so children stored by the test just before are seen.
        // Finding no difference is a failure here; tests of that case call the action instead. The
        // window is filled but not shown.
        EXPECT_GT(form.loadDifferences(*reloadItem(mapped->ID)), 0);
        return form;
    }
    // The row of the entry of that name; -1 when none.
    static int rowOf(TDirectoryDiffForm& form, const std::string& name)
    {
        // The index in entries doubles as the grid row, an order that ShowsOneRowPerDifference
        // checks cell by cell. Folder headings are entries too, under their path.
        for (uint32_t i = 0; i < form.entries.size(); ++i)
            if (bytes(form.entries[i].name) == name)
                return static_cast<int>(i);
        return -1;
    }
    // The command of the popup on the entry's row, chosen as the user chooses it: the row
    // right-clicked, the popup open, the entry triggered.
    static void choose(TDirectoryDiffForm& form, const std::string& name, QAction* command)
    {
        const int row = rowOf(form, name);
        ASSERT_GE(row, 0) << name;
        const QRect cell = form.StringGrid->visualRect(form.StringGrid->model()->index(row, 0));
        // Calls the handler of the right click with a point inside the row's first cell; true
        // means that the popup opened. Opening it also sets which commands are enabled, so this
        // must come before the check of the command.
        ASSERT_TRUE(form.StringGridContextPopup(cell.center()));
        // Triggering a disabled action does nothing in Qt. Without this check a command wrongly
        // disabled would show up later as an unchanged status with no hint of the cause.
        ASSERT_TRUE(command->isEnabled()) << command->text().toStdString() << " for " << name;
        command->trigger();
        form.PopupMenu->close();
    }
    // Joins the code in the entry with the text in the grid, for example "3 Not in repository", so
    // one comparison catches a command that updates one and forgets the other. The name must
    // belong to an entry.
    static std::string statusOf(TDirectoryDiffForm& form, const std::string& name)
    {
        const int row = rowOf(form, name);
        return std::to_string(form.entries[static_cast<uint32_t>(row)].statusCode) + " " +
               cellText(*form.StringGrid, row, 5);
    }
    // The children of the mapped folder as they are stored, "name:kind" by name.
    std::string storedChildren() const
    {
        // Sorted, so that two results can be compared as plain text before and after a command.
        return listOf("select name || ':' || item_type from item_tree where parentid = " + std::to_string(mapped->ID) +
                      " order by name");
    }

    // Records the message boxes: their texts in "seen", their icons in "forms". An empty "seen" at
    // the end of a test therefore means that no box came up.
    ScriptedUser user;
    FileDialog fileDialog;
    // Declared after fileDialog and so destroyed before it; the installed pointer does not outlast
    // the dialog it points to.
    std::optional<FileCreateFormInstaller> fileDialogInstalled;
};

// ---- Offered, and nothing to show ------------------------------------------------------

TEST_P(DirectoryDiff, IsOfferedForMirroredFoldersThatTakeFiles)
{
    const ItemPointer plain = store(ItemKind::folder, "Plain", getCompanyVolume()->ID);
    // The first two cases use the same folder and differ only in whether a file could be created
    // in it, which separates that condition from the mirroring.
    const struct {
        const char* name;
        ItemPointer item;
        bool creatable;
        bool offered;
    } cases[] = {
        {"a mirrored folder", reloadItem(mapped->ID), true, true},
        {"a mirrored folder in which no file can be created", reloadItem(mapped->ID), false, false},
        {"a folder that is not mirrored", plain, true, false},
        {"a file", ItemPointer(storedFile("notes.txt", "n").get()), true, false},
    };
    // The installer in the loop body takes the place of the fixture's for one pass. The check
    // after the loop needs the fixture's dialog in force again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the file's create form no file kind is creatable.
        const FileCreateFormInstaller dialog(c.creatable ? &fileDialog : nullptr);
        EXPECT_EQ(dirDiffAction().acceptItem(*c.item), c.offered);
    }
    // Beside the file's own "Show Diff...", which compares one file.
    EXPECT_TRUE(isOffered(*reloadItem(mapped->ID), "Show Diff..."));
}

TEST_P(DirectoryDiff, NoDifferencesShowTheBoxAndNoWindow)
{
    // The cases run in this order on one folder: it is empty in the first pass and holds the file
    // of the second afterwards.
    const struct {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        {"an empty folder", [] {}},
        {"a file equal on both sides", [&] {
             // Both sides get the same bytes and, through the helpers' default, the same time, so
             // neither size nor date tells them apart.
             storedFile("same.txt", "same");
             localFile("same.txt", "same");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        user.seen.clear();
        // The result is reload even though nothing was shown or changed.
        EXPECT_EQ(dirDiffAction().perform(reloadItem(mapped->ID)), ActionResult::reload);
        EXPECT_EQ(user.seen, std::vector<std::string>{"box: There are no changes or nothing to compare. [Ledra]"});
        ASSERT_EQ(user.forms.size(), 1u);
        EXPECT_EQ(user.forms.back().second, frond::BoxIcon::error);
        // Cleared for the next pass, whose size check expects exactly one box again.
        user.forms.clear();
        EXPECT_FALSE(directoryDiffForm().isVisible());
    }
}

TEST_P(DirectoryDiff, DifferencesShowInTheModalWindow)
{
    localFile("new.txt", "new");
    bool shown = false;
    // perform() blocks in the modal window's event loop, so the look at the window and its closing
    // are queued beforehand and run inside that loop. Without the reject the call would not come
    // back. If no window opens, "shown" stays false.
    QTimer::singleShot(0, [&] {
        TDirectoryDiffForm& form = directoryDiffForm();
        shown = form.isVisible() && form.isModal();
        form.reject();
    });
    EXPECT_EQ(dirDiffAction().perform(reloadItem(mapped->ID)), ActionResult::reload);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(user.seen.empty());
}

// ---- What the window shows -------------------------------------------------------------

TEST_P(DirectoryDiff, ShowsOneRowPerDifference)
{
    const ItemPointer sub = make(ItemKind::sourceFolder, "Sub", mapped->ID);
    sub->save();
    // The folder exists on both sides, so what differs is the file inside it. The row for the
    // folder is the heading above that file.
    std::filesystem::create_directories(local + "/Sub");
    writeBytes(local + "/Sub/inner.txt", "inner");
    storedFile("repository-only.txt", "12345");
    storedFile("newer.txt", "old");
    localFile("newer.txt", "newer!", storedTime + hour);
    storedFile("older.txt", "old");
    localFile("older.txt", "older", storedTime - hour);
    const FilePointer reserved = storedFile("reserved.txt", "r");
    // The reservation adds to the status and does not replace it: this file is also changed and
    // newer, and its row reads "Reserved - Newer".
    reserved->reserve(0);
    reserved->save();
    localFile("reserved.txt", "reserved, changed", storedTime + hour);
    localFile("local-only.txt", "local");
    const std::string huge = local + "/huge.bin";
    writeBytes(huge, "");
    // Five times 1024 cubed bytes, more than 32 bits can hold. A size cut to 32 bits would show as
    // 1073741824. Resizing sets the length without writing the content.
    std::filesystem::resize_file(huge, 5368709120ull);

    TDirectoryDiffForm& form = loaded();
    EXPECT_EQ(form.windowTitle().toStdString(), "Changes in " + bytes(getItemPath(*mapped)));
    const QTableWidget& grid = *form.StringGrid;
    ASSERT_EQ(grid.columnCount(), 6);
    const char* titles[] = {"File", "Repository Time", "Repository Size", "Local Time", "Local Size", "Status"};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(grid.horizontalHeaderItem(column)->text().toStdString(), titles[column]);
    // At least the listed widths, and wide enough for the titles and texts in the run's
    // fonts.
    const int widths[] = {110, 80, 110, 80, 120};
    // Column 0 is left out because it takes the width that remains. The table starts with column
    // 1, so column 3, "Local Time", is checked against widths[2], 110.
    for (int column = 1; column < 6; ++column) {
        SCOPED_TRACE(titles[column]);
        EXPECT_GE(grid.columnWidth(column), widths[column - 1]);
        EXPECT_GT(grid.columnWidth(column),
                  grid.horizontalHeader()->fontMetrics().horizontalAdvance(QString::fromLatin1(titles[column])));
    }
    // Both time columns must hold the widest date there is, not just the dates of this run.
    for (const qor::STRING& date : widestItemDateTexts())
        for (const int column : {1, 3})
            EXPECT_GT(grid.columnWidth(column), grid.fontMetrics().horizontalAdvance(qor::vcl::toQString(date)));
    EXPECT_GT(grid.columnWidth(4), grid.fontMetrics().horizontalAdvance(QStringLiteral("5368709120")));
    EXPECT_EQ(grid.verticalHeader()->defaultSectionSize(), 20);
    EXPECT_FALSE(grid.verticalHeader()->isVisible());
    EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(3), QHeaderView::Interactive);

    const std::string subPath = bytes(getItemPath(*sub));
    const std::string mappedPath = bytes(getItemPath(*mapped));
    // The expected order: the subfolder's heading and files, then the mapped folder's heading,
    // then its files known to the repository by name, and last those found only locally, again by
    // name. Headings have neither times nor sizes.
    const struct {
        std::string name;
        bool inRepository;
        const char* repositorySize;
        bool local;
        const char* localSize;
        const char* status;
    } rows[] = {
        {subPath, false, "", false, "", "Folder"},
        {"inner.txt", false, "", true, "5", "Not in repository"},
        {mappedPath, false, "", false, "", "Folder"},
        {"newer.txt", true, "3", true, "6", "Newer"},
        {"older.txt", true, "3", true, "5", "Older"},
        {"repository-only.txt", true, "5", false, "", "Not in local file system"},
        {"reserved.txt", true, "1", true, "17", "Reserved - Newer"},
        {"huge.bin", false, "", true, "5368709120", "Not in repository"},
        {"local-only.txt", false, "", true, "5", "Not in repository"},
    };
    // Both counts are asserted before the loop, which uses one index for the grid, the entries and
    // the expected rows.
    ASSERT_EQ(grid.rowCount(), static_cast<int>(std::size(rows)));
    ASSERT_EQ(form.entries.size(), std::size(rows));
    for (int row = 0; row < grid.rowCount(); ++row) {
        const auto& expected = rows[row];
        const FolderCompareEntry& entry = form.entries[static_cast<uint32_t>(row)];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(cellText(grid, row, 0), expected.name);
        // Times are compared with the entry's own value put into text, since some local files were
        // written during the run and have no fixed date.
        EXPECT_EQ(cellText(grid, row, 1), expected.inRepository ? bytes(itemDateText(entry.repositoryTime)) : "");
        EXPECT_EQ(cellText(grid, row, 2), expected.repositorySize);
        EXPECT_EQ(cellText(grid, row, 3), expected.local ? bytes(itemDateText(entry.localTime)) : "");
        EXPECT_EQ(cellText(grid, row, 4), expected.localSize);
        EXPECT_EQ(cellText(grid, row, 5), expected.status);
        // If the date text came out empty, the comparison above would hold with "" on both sides.
        // This line demands that a local file really shows a time.
        EXPECT_EQ(expected.local && cellText(grid, row, 3).empty(), false) << "a local time shows";
    }
}

// ---- The popup ------------------------------------------------------------------------

TEST_P(DirectoryDiff, EnablesTheCommandsByStatusReservationAndRights)
{
    localFile("probe.txt", "p");
    const FilePointer file = storedFile("file.txt", "f");
    file->reserve(0);
    file->save();
    // Loaded before the access list changes. Below, the list is replaced by one that grants seeing
    // the contents, and the cache is emptied so that the next load makes a second object instead
    // of handing back this one. The assertion confirms that there are two.
    const ItemPointer allowed = reloadItem(file->ID);
    dropAcl(file->ID);
    addAcl(file->ID, 1, ItemPermission::seeContents);
    resetItemCache(nullptr);
    const ItemPointer refused = reloadItem(file->ID);
    ASSERT_NE(allowed.get(), refused.get());

    TDirectoryDiffForm& form = loaded();
    const int row = rowOf(form, "probe.txt");
    ASSERT_GE(row, 0);
    // One real row serves all cases. Its entry is overwritten with status, reservation and item,
    // so combinations can be tested without building files that lead to them.
    FolderCompareEntry& entry = form.entries.elementAt(static_cast<uint32_t>(row));
    QAction* const commands[] = {form.MenuShowDiff,   form.MenuAdd,         form.MenuAddReserved,
                                 form.MenuRemoveFromRepository, form.MenuRemoveFromFileSystem,
                                 form.MenuRefresh,    form.MenuAddVersion,  form.MenuCheckIn};
    // Each case: the enabled commands in the order above, as 0 and 1.
    const struct {
        int status;
        bool reserved;
        bool rights;
        // Read by position: "10000111" for status 4, reserved and with rights, enables Show Diff,
        // Refresh, Add Version and Check In. For status 3 without a reservation the result is
        // "01101000" with and without the rights, so adding and local removal do not depend on the
        // item's permissions.
        const char* enabled;
    } cases[] = {
        {0, false, true, "10000100"},  {0, true, true, "10000101"},  {0, true, false, "10000100"},
        {1, false, true, "00000000"},  {1, true, true, "00000001"},  {1, true, false, "00000000"},
        {2, false, true, "00010100"},  {2, false, false, "00000100"}, {2, true, true, "00010101"},
        {3, false, true, "01101000"},  {3, true, true, "01101001"},  {3, false, false, "01101000"},
        {4, false, true, "10000110"},  {4, false, false, "10000100"}, {4, true, true, "10000111"},
        {4, true, false, "10000100"},  {5, false, true, "10000100"},  {5, true, true, "10000101"},
        {5, true, false, "10000100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status) + (c.reserved ? ", reserved" : "") +
                     (c.rights ? ", with the rights" : ", without them"));
        entry.statusCode = c.status;
        entry.reserved = c.reserved;
        entry.item = c.rights ? allowed : refused;
        const QRect cell = form.StringGrid->visualRect(form.StringGrid->model()->index(row, 0));
        // The popup is opened anew for each case, because the enabled state is worked out on
        // opening, from the entry as it is then.
        ASSERT_TRUE(form.StringGridContextPopup(cell.center()));
        std::string enabled;
        for (QAction* command : commands)
            enabled += command->isEnabled() ? '1' : '0';
        form.PopupMenu->close();
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST_P(DirectoryDiff, ThePopupHoldsTheCommandsInOrder)
{
    // No folder is loaded: the entries and separators belong to the popup itself, and only their
    // enabling depends on a row.
    TDirectoryDiffForm& form = directoryDiffForm();
    std::vector<std::string> shown;
    for (QAction* entry : form.PopupMenu->actions())
        shown.push_back(entry->isSeparator() ? "-" : entry->text().toStdString());
    EXPECT_EQ(shown, (std::vector<std::string>{"Show Diff...", "-", "Add to repository", "Add reserved", "-",
                                               "Remove from Repository", "Remove From File System", "-", "Refresh",
                                               "-", "Add Version...", "Check In..."}));
}

TEST_P(DirectoryDiff, ARightClickOpensTheMenuOnlyOnARowAndSelectsItFirst)
{
    localFile("a.txt", "a");
    localFile("b.txt", "b");
    TDirectoryDiffForm& form = loaded();
    form.show();
    QTableWidget& grid = *form.StringGrid;
    // The folder's heading and the two files.
    ASSERT_EQ(grid.rowCount(), 3);
    // Row 0 is selected first, so a wrong selection by the two clicks that must do nothing would
    // show as a changed current row.
    grid.selectRow(0);

    // On the header and below the last row: no menu.
    QContextMenuEvent onHeader(QContextMenuEvent::Mouse, QPoint(10, 5), grid.horizontalHeader()->mapToGlobal(QPoint(10, 5)));
    QApplication::sendEvent(grid.horizontalHeader()->viewport(), &onHeader);
    EXPECT_FALSE(form.PopupMenu->isVisible());
    // Ten pixels under the bottom edge of the last row, still inside the grid but over no cell.
    const QPoint below(10, grid.rowViewportPosition(2) + grid.rowHeight(2) + 10);
    QContextMenuEvent onNothing(QContextMenuEvent::Mouse, below, grid.viewport()->mapToGlobal(below));
    QApplication::sendEvent(grid.viewport(), &onNothing);
    EXPECT_FALSE(form.PopupMenu->isVisible());
    EXPECT_EQ(grid.currentRow(), 0);

    // On a row: that row selected, then the menu.
    const QPoint onRow = grid.visualRect(grid.model()->index(2, 1)).center();
    QContextMenuEvent onB(QContextMenuEvent::Mouse, onRow, grid.viewport()->mapToGlobal(onRow));
    QApplication::sendEvent(grid.viewport(), &onB);
    EXPECT_TRUE(form.PopupMenu->isVisible());
    EXPECT_EQ(grid.currentRow(), 2);
    // Six selected cells are one full row; the earlier selection of row 0 is gone and not added
    // to.
    ASSERT_EQ(grid.selectedItems().size(), 6);
    EXPECT_EQ(grid.selectedItems().front()->row(), 2);
    form.PopupMenu->close();
    form.hide();
}

TEST_P(DirectoryDiff, ResizingChangesOnlyTheFileColumn)
{
    localFile("a.txt", "a");
    TDirectoryDiffForm& form = loaded();
    form.show();
    QTableWidget& grid = *form.StringGrid;
    // The widths are noted after this change, so the loop also proves that a width set by hand
    // survives resizing.
    grid.setColumnWidth(2, grid.columnWidth(2) + 15); // the user widened one column
    std::vector<int> others;
    for (int column = 1; column < 6; ++column)
        others.push_back(grid.columnWidth(column));
    // Wider than before, then narrower, then wider again, to cover both directions.
    for (const int width : {1100, 900, 1400}) {
        SCOPED_TRACE(width);
        form.resize(width, 300);
        // Delivers the pending layout and resize events; the widths are read after the window has
        // reacted to them.
        QApplication::processEvents();
        ASSERT_EQ(grid.width(), width);
        int sum = 0;
        for (int column = 1; column < 6; ++column) {
            EXPECT_EQ(grid.columnWidth(column), others[static_cast<std::size_t>(column - 1)]);
            sum += others[static_cast<std::size_t>(column - 1)];
        }
        // The file column gets what the others leave. If they took 600 together, a width of 1100
        // would give 1100 - 25 - 600 = 475.
        EXPECT_EQ(grid.columnWidth(0), width - 25 - sum);
    }
    form.hide();
}

// ---- The commands ----------------------------------------------------------------------

TEST_P(DirectoryDiff, RemoveFromFileSystemDeletesTheLocalFileAlsoAReadOnlyOne)
{
    const std::string writable = localFile("writable.txt", "w");
    const std::string readOnly = localFile("read-only.txt", "r");
    ::chmod(readOnly.c_str(), 0444);
    ::chmod(work.root.c_str(), 0755);
    ::chmod(local.c_str(), 0777);
    // The modes set above let an ordinary user pass through the root directory and remove entries
    // in the local one. Removing a file needs write permission on its directory, not on the file.
    TDirectoryDiffForm& form = loaded();
    // As an ordinary user, for whom a read-only file refuses writing but not removal.
    asOrdinaryUser([&] {
        for (const char* name : {"writable.txt", "read-only.txt"}) {
            SCOPED_TRACE(name);
            choose(form, name, form.MenuRemoveFromFileSystem);
            // The row stays in the window after the command, with code 0 and the outcome as its
            // text.
            EXPECT_EQ(statusOf(form, name), "0 File deleted");
        }
        EXPECT_FALSE(onDisk(writable));
        EXPECT_FALSE(onDisk(readOnly));
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(user.seen.empty()) << user.seen.front();
    });
}

TEST_P(DirectoryDiff, RemoveFromFileSystemRemovesALinkAndLeavesItsTarget)
{
    const std::string outside = work / "outside";
    std::filesystem::create_directories(outside);
    const std::string target = outside + "/precious.txt";
    // The target is read-only, which is the case where making a file writable before its removal
    // would reach through the link and change the wrong file.
    writeBytes(target, "precious");
    ::chmod(target.c_str(), 0444);
    const std::string link = local + "/link.txt";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ::chmod(work.root.c_str(), 0755);
    ::chmod(outside.c_str(), 0777);
    ::chmod(local.c_str(), 0777);
    // The target is the ordinary user's own, so that a mode change through the link
    // would succeed and show.
    if (::geteuid() == 0) {
        // Only root can give a file to another user. In a run without root the target already
        // belongs to the user who removes the link.
        const struct passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(::chown(target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    TDirectoryDiffForm& form = loaded();
    asOrdinaryUser([&] {
        choose(form, "link.txt", form.MenuRemoveFromFileSystem);
        EXPECT_EQ(statusOf(form, "link.txt"), "0 File deleted");
        EXPECT_FALSE(isLink(link));
        EXPECT_EQ(contentOf(target), "precious");
        EXPECT_EQ(modeOf(target), 0444u);
    });
}

TEST_P(DirectoryDiff, RefreshWritesTheCurrentVersionReadOnly)
{
    storedFile("notes.txt", "stored");
    // Differs from the stored version in content and date; an equal file would have no row to
    // choose.
    const std::string path = localFile("notes.txt", "changed here", storedTime + hour);
    TDirectoryDiffForm& form = loaded();
    choose(form, "notes.txt", form.MenuRefresh);
    EXPECT_EQ(statusOf(form, "notes.txt"), "0 File refreshed");
    EXPECT_EQ(contentOf(path), "stored");
    // Tests the three write bits alone, for owner, group and others; the read bits are left open.
    EXPECT_EQ(modeOf(path) & 0222, 0u);
    EXPECT_TRUE(user.seen.empty());
}

TEST_P(DirectoryDiff, RefreshReplacesALinkInsteadOfWritingThroughIt)
{
    storedFile("notes.txt", "stored");
    const std::string target = work / "elsewhere.txt";
    writeBytes(target, "somebody's work");
    // The comparison has to see a difference through the link, or there would be no row for the
    // name.
    setTime(target, storedTime + hour);
    ::chmod(target.c_str(), 0644);
    const std::string link = local + "/notes.txt";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    TDirectoryDiffForm& form = loaded();
    choose(form, "notes.txt", form.MenuRefresh);
    EXPECT_EQ(statusOf(form, "notes.txt"), "0 File refreshed");
    // The name now holds a plain file with the stored bytes, while the former target keeps its
    // content and its mode. Writing through the link would have changed the target.
    EXPECT_FALSE(isLink(link));
    EXPECT_EQ(contentOf(link), "stored");
    EXPECT_EQ(contentOf(target), "somebody's work");
    EXPECT_EQ(modeOf(target), 0644u);
}

TEST_P(DirectoryDiff, RemoveFromRepositoryMovesTheItemToTheTrash)
{
    const FilePointer file = storedFile("gone.txt", "g");
    TDirectoryDiffForm& form = loaded();
    choose(form, "gone.txt", form.MenuRemoveFromRepository);
    EXPECT_EQ(statusOf(form, "gone.txt"), "0 Item deleted");
    // Empties the cache so that the answer comes from the stored row and not from the object the
    // command worked on. The item keeps its ID in the trash.
    resetItemCache(nullptr);
    EXPECT_TRUE(reloadItem(file->ID)->isInTrash());
    EXPECT_TRUE(user.seen.empty());
}

TEST_P(DirectoryDiff, AddVersionAndCheckInCountOnlyWhenTheDialogEndsWithOk)
{
    const FilePointer plain = storedFile("plain.txt", "v1");
    localFile("plain.txt", "v2", storedTime + hour);
    const FilePointer held = storedFile("held.txt", "h1");
    // Check In is enabled for reserved files, so this one is reserved before the window is loaded.
    held->reserve(0);
    held->save();
    localFile("held.txt", "h2", storedTime + hour);
    TDirectoryDiffForm& form = loaded();
    const struct {
        const char* name;
        QAction* command;
        // A function and not a button, because the dialog is to be looked up when the timer fires
        // and not when this table is built.
        std::function<QPushButton*(bool)> button;
        const char* text;
        int fileId;
    } cases[] = {
        {"plain.txt", form.MenuAddVersion,
         [](bool ok) { return ok ? versionCreateForm().ButtonOK : versionCreateForm().ButtonCancel; },
         "0 Version added", plain->fileId},
        {"held.txt", form.MenuCheckIn, [](bool ok) { return ok ? checkInForm().ButtonOK : checkInForm().ButtonCancel; },
         "0 Item checked in", held->fileId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = statusOf(form, c.name);
        // Cancel comes first and must leave the status and the single version alone. OK then acts
        // on the same unchanged row and brings the count to 2.
        for (const bool ok : {false, true}) {
            // Queued before the command, which blocks in its dialog until this click ends it. The
            // captured loop variables are still alive then, as choose() returns after the dialog.
            QTimer::singleShot(0, [&] { c.button(ok)->click(); });
            choose(form, c.name, c.command);
            EXPECT_EQ(statusOf(form, c.name), ok ? c.text : before);
            EXPECT_EQ(listOf("select count(*) from i_file_vers where file_id = " + std::to_string(c.fileId)),
                      ok ? "2" : "1");
        }
    }
    // Checking in has also given the reservation back.
    EXPECT_EQ(reservationOf(held->ID), "0/0/");
    EXPECT_TRUE(user.seen.empty());
}

TEST_P(DirectoryDiff, AddToRepositoryStoresTheLocalFileAsVersionOneAndMakesItReadOnly)
{
    const std::string path = localFile("report.doc", "local bytes");
    ::chmod(path.c_str(), 0644);
    TDirectoryDiffForm& form = loaded();
    choose(form, "report.doc", form.MenuAdd);
    EXPECT_EQ(statusOf(form, "report.doc"), "0 Item added");
    EXPECT_TRUE(user.seen.empty()) << user.seen.front();
    // Without this the lookup could be answered by objects from before the command.
    resetItemCache(nullptr);
    const ItemPointer added = reloadItem(mapped->ID)->findChild("report.doc");
    ASSERT_TRUE(added);
    auto* file = dynamic_cast<THE_FILE*>(added.get());
    ASSERT_TRUE(file);
    EXPECT_EQ(bytes(file->extension), ".doc");
    EXPECT_EQ(versionsOf(file->fileId).substr(0, 2), "1:");
    // Reads the file in the storage folder, so the content is proven there and not just by a
    // database row.
    EXPECT_EQ(storedBytes(storageOf(file->fileId, 1)), "local bytes");
    EXPECT_EQ(reservationOf(file->ID), "0/0/");
    EXPECT_EQ(contentOf(path), "local bytes");
    // The write bit is taken from the local file once it is stored; it was 0644 before. With Add
    // reserved it stays writable.
    EXPECT_EQ(modeOf(path), 0444u);
}

TEST_P(DirectoryDiff, AddReservedMakesAReservedFileWithoutAVersionAndLeavesTheLocalFile)
{
    const std::string path = localFile("draft.txt", "work in progress");
    ::chmod(path.c_str(), 0644);
    TDirectoryDiffForm& form = loaded();
    choose(form, "draft.txt", form.MenuAddReserved);
    EXPECT_EQ(statusOf(form, "draft.txt"), "0 Item added");
    EXPECT_TRUE(user.seen.empty()) << user.seen.front();
    resetItemCache(nullptr);
    const ItemPointer added = reloadItem(mapped->ID)->findChild("draft.txt");
    ASSERT_TRUE(added);
    auto* file = dynamic_cast<THE_FILE*>(added.get());
    ASSERT_TRUE(file);
    // No version is made: the local file is still being worked on, and its content reaches the
    // repository with a later check in.
    EXPECT_EQ(versionsOf(file->fileId), "");
    // Reserved by the user with ID 1, with the name of this computer noted.
    EXPECT_EQ(reservationOf(file->ID), "1/0/" + bytes(getComputerName()));
    EXPECT_EQ(contentOf(path), "work in progress");
    EXPECT_EQ(modeOf(path), 0644u);
}

TEST_P(DirectoryDiff, AddOfALinkStoresItsBytesAndLeavesTheModeOfWhatItNames)
{
    const std::string target = work / "elsewhere.txt";
    writeBytes(target, "linked bytes");
    ::chmod(target.c_str(), 0644);
    const std::string link = local + "/linked.txt";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    TDirectoryDiffForm& form = loaded();
    choose(form, "linked.txt", form.MenuAdd);
    EXPECT_EQ(statusOf(form, "linked.txt"), "0 Item added");
    resetItemCache(nullptr);
    const ItemPointer added = reloadItem(mapped->ID)->findChild("linked.txt");
    ASSERT_TRUE(added);
    auto* file = dynamic_cast<THE_FILE*>(added.get());
    // The content is read through the link, but the read-only mode that a plain file gets after
    // adding is not passed on to the target.
    EXPECT_EQ(storedBytes(storageOf(file->fileId, 1)), "linked bytes");
    EXPECT_TRUE(isLink(link));
    EXPECT_EQ(modeOf(target), 0644u);
}

// ---- Failures --------------------------------------------------------------------------

TEST_P(DirectoryDiff, AFailingCommandShowsItsTextAndKeepsTheRow)
{
    const struct {
        const char* name;
        // Runs after the window was loaded, so the row shows a state that no longer holds when the
        // command is chosen. The first case needs no such change: a backslash is allowed in a
        // Linux file name but not in an item name.
        std::function<void(TDirectoryDiffForm&)> meanwhile;
        bool reserved;
        const char* shown; // the start of the box's text
        std::string names; // in the box's text, when not empty
    } cases[] = {
        {"bad\\name.txt", [](TDirectoryDiffForm&) {}, false, "Illegal item name: bad\\name.txt", ""},
        {"taken.txt", [&](TDirectoryDiffForm&) { storedFile("taken.txt", "another client's"); }, true, "", "taken.txt"},
        {"vanished.txt", [&](TDirectoryDiffForm&) { std::filesystem::remove(local + "/vanished.txt"); }, false,
         "File Open For Read Failed", local + "/vanished.txt"},
    };
    for (const auto& c : cases)
        localFile(c.name, "local");
    TDirectoryDiffForm& form = loaded();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.meanwhile(form);
        // Taken after the change made in between, so the item stored as another client's belongs
        // to the starting state and only what the command itself leaves behind would differ.
        const std::string children = storedChildren();
        const std::string before = statusOf(form, c.name);
        user.seen.clear();
        choose(form, c.name, c.reserved ? form.MenuAddReserved : form.MenuAdd);
        ASSERT_EQ(user.seen.size(), 1u);
        const std::string& box = user.seen.front();
        // A prefix test. Where the expected start is empty, it asks for no more than a box, and
        // the name is looked for below.
        EXPECT_EQ(box.rfind("box: " + std::string(c.shown), 0), 0u) << box;
        if (!c.names.empty()) {
            EXPECT_NE(box.find(c.names), std::string::npos) << box;
        }
        // Same code and text as before, so the user can choose a command on the row again.
        EXPECT_EQ(statusOf(form, c.name), before);
        EXPECT_EQ(storedChildren(), children);
    }
    // A failed add leaves the local file's mode alone. The expected value allows for the umask:
    // 022 gives 0644, 077 gives 0600.
    EXPECT_EQ(modeOf(local + "/bad\\name.txt"), 0644u & ~qor::fileCreationMask());
}

TEST_P(DirectoryDiff, AFileDeletedByHandIsNamedWithTheCauseWhenRemoved)
{
    const std::string path = localFile("vanished.txt", "v");
    TDirectoryDiffForm& form = loaded();
    // Removed behind the window's back, so its row is still there and the command meets a missing
    // file.
    std::filesystem::remove(path);
    choose(form, "vanished.txt", form.MenuRemoveFromFileSystem);
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_NE(user.seen[0].find(path), std::string::npos) << user.seen[0];
    // The system's own text for the error, which tells the user why the removal failed and not
    // just which file it was.
    EXPECT_NE(user.seen[0].find("No such file or directory"), std::string::npos) << user.seen[0];
    EXPECT_EQ(statusOf(form, "vanished.txt"), "3 Not in repository");
}

TEST_P(DirectoryDiff, AnUnwritableStorageFolderFailsTheAddWithNothingStored)
{
    const std::string path = localFile("report.doc", "local bytes");
    // A plain file where the storage folder's first folder would be made: nothing can
    // be stored there, also not by root.
    const std::string blocked = root + "/" + bytes(storageRelativePath(1)).substr(0, 2);
    writeBytes(blocked, "");
    TDirectoryDiffForm& form = loaded();
    // Counted after loading and right before the command, so a difference can only come from the
    // command.
    const std::string items = rowCount();
    const std::string versions = rowCount("i_file_vers");
    choose(form, "report.doc", form.MenuAdd);
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_NE(user.seen[0].find(blocked), std::string::npos) << user.seen[0];
    // The box shows the whole chain of nested errors, with the blocked path and the cause beneath
    // it.
    EXPECT_NE(user.seen[0].find("Caused by: "), std::string::npos) << user.seen[0];
    EXPECT_EQ(statusOf(form, "report.doc"), "3 Not in repository");
    // Neither an item nor a version row remains, so the failure to store the file leaves no
    // half-made entry behind.
    EXPECT_EQ(rowCount(), items);
    EXPECT_EQ(rowCount("i_file_vers"), versions);
    EXPECT_EQ(modeOf(path), 0644u & ~qor::fileCreationMask());
}

INSTANTIATE_TEST_SUITE_P(SQLite, DirectoryDiff, ::testing::Values(Engine::sqlite), engineName);

// ---- A remote folder ---------------------------------------------------------------------

constexpr int serverId = 7;
// The installed source is a lambda without captures, so it reaches the list through this variable.
// The list belongs to the fixture's "servers".
RemoteServerList* testServers = nullptr;

// A remote folder on the test service mirrored to the local directory, in New York, where
// summer time puts the local clock four hours behind UTC.
class RemoteDirectoryDiff : public DirectoryDiff {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "America/New_York", 1);
        ::tzset();
        // The time zone is already set at this point, so the dates made by the base fixture and
        // the test are all in New York time.
        DirectoryDiff::SetUp();
        if (IsSkipped())
            return;
        // The order matters for what follows: first the server's row, then the list and its
        // installation, then the folder, which names its server by serverId.
        addRemoteServer(connection(), serverId, "main", service.base());
        servers = std::make_unique<RemoteServerList>();
        testServers = servers.get();
        serversInstalled.emplace([]() { return testServers; });
        remote = createItemOfType(ItemKind::remoteFolder, 0);
        // Mirrored to the same directory that localFile() writes to, so the helpers of the base
        // fixture work for the remote folder as well.
        dynamic_cast<THE_REMOTE_FOLDER&>(*remote).setup("mirror", "", getCompanyVolume().get(), (local + "/").c_str(),
                                                        1, serverId);
        remote->save();
    }
    void TearDown() override
    {
        // The item and the forms, whose entries hold further items, are let go while the server
        // list is still installed; then the source is withdrawn and the base fixture taken down.
        remote = nullptr;
        releaseClientForms();
        serversInstalled.reset();
        DirectoryDiff::TearDown();
        ::unsetenv("TZ");
        ::tzset();
    }

    remote_test::TestService service;
    std::unique_ptr<RemoteServerList> servers;
    // Declared after "servers", so it is destroyed before the list that it hands out.
    std::optional<RemoteServerSourceInstaller> serversInstalled;
    ItemPointer remote;
};

TEST_P(RemoteDirectoryDiff, AddMakesARemoteFileDatedByTheLocalFilesModificationTime)
{
    // 1 July 2023 12:00 UTC, 08:00 in New York.
    constexpr time_t modified = 1688212800;
    for (const bool reserved : {false, true}) {
        SCOPED_TRACE(reserved ? "Add reserved" : "Add to repository");
        const std::string name = reserved ? "reserved.txt" : "added.txt";
        const std::string path = localFile(name, "remote bytes", modified);
        ::chmod(path.c_str(), 0644);
        TDirectoryDiffForm& form = directoryDiffForm();
        // Loads the remote folder directly; loaded() would compare the mapped one. The second pass
        // loads the same window again and finds the new file.
        ASSERT_GT(form.loadDifferences(*remote), 0);
        ASSERT_FALSE(remote->canCreate(ItemKind::file)) << "a remote folder takes remote files only";
        choose(form, name, reserved ? form.MenuAddReserved : form.MenuAdd);
        EXPECT_EQ(statusOf(form, name), "0 Item added");
        EXPECT_TRUE(user.seen.empty()) << user.seen.front();
        // The row as stored here: the dates in local time, the reservation.
        const std::string id = listOf("select id from item_tree where item_type = 27 and name = '" + name + "'");
        ASSERT_FALSE(id.empty());
        // A null counts as 0 here, so an item that was stored locally without an ID from the
        // server fails too.
        EXPECT_NE(columnOf(std::stoi(id), "coalesce(remote_id, 0)"), "0") << "made on the server";
        // 12:00 UTC less four hours of summer time. A date left in UTC would read 12:00, one
        // converted with the winter offset 07:00.
        EXPECT_EQ(columnOf(std::stoi(id), "createddate"), "2023-07-01T08:00:00.000");
        EXPECT_EQ(columnOf(std::stoi(id), "modifieddate"), "2023-07-01T08:00:00.000");
        EXPECT_EQ(columnOf(std::stoi(id), "coalesce(reservedby, 0)"), reserved ? "1" : "0");
        EXPECT_EQ(contentOf(path), "remote bytes");
        // As in a local repository, the plain add makes the file read-only and the reserved one
        // leaves it writable.
        EXPECT_EQ(modeOf(path), reserved ? 0644u : 0444u);
    }
}

// The tests of DirectoryDiff are not repeated for this fixture, although it derives from it: a
// TEST_P belongs to the suite it names.
INSTANTIATE_TEST_SUITE_P(SQLite, RemoteDirectoryDiff, ::testing::Values(Engine::sqlite), engineName);

} // namespace
