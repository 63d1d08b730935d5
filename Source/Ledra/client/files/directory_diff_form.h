#pragma once
// TDirectoryDiffForm, "Changes in " a mirrored folder: one row per difference between
// the folder tree and its local directories (THE_ITEM::compareWithLocalDirectory,
// folders/folder_compare.h), in the comparison's order, with the repository's and the
// local file's time and size and the status. The popup on a row settles it: add the
// local file to the repository (stored as version 1, or reserved without a version),
// remove it locally or from the repository, write the current version over it, add a
// version, check it in, or show its line differences. A command that succeeds marks
// its row handled (status 0) with its text; one that fails shows its text in the
// exception box and leaves the row as it was.
//
// Local files are touched only as the directory entries they are: a symbolic link is
// removed, never followed, and modes change only on regular files, so that nothing
// outside the folder changes.
//
// The client's one window (directoryDiffForm()) is reused for every comparison.

#include <QDialog>

#include <array>
#include <functional>

#include "Source/Ledra/repository/folders/folder_compare.h"

class QAction;
class QMenu;
class QPoint;
class QResizeEvent;
class QShowEvent;
class QTableWidget;

class TDirectoryDiffForm : public QDialog {
public:
    static constexpr int columnCount = 6;
    // The widths the columns start with, each widened where the run's fonts need more
    // for its title, a date or a size of 64 bits (fittedColumnWidth); the first then
    // follows the window (FormResize).
    static constexpr std::array<int, columnCount> columnWidths = {100, 110, 80, 110, 80, 120};
    static constexpr std::array<const char*, columnCount> columnTitles = {
        "File", "Repository Time", "Repository Size", "Local Time", "Local Size", "Status"};
    static constexpr int rowHeight = 20;
    // What the file column leaves free at the right: room for the vertical scroll bar.
    static constexpr int fileColumnMargin = 25;

    explicit TDirectoryDiffForm(QWidget* parent = nullptr);
    ~TDirectoryDiffForm() override;

    // One element per grid row, in the comparison's order.
    FolderCompareList entries;

    QTableWidget* StringGrid;
    QMenu* PopupMenu;
    QAction* MenuShowDiff;
    QAction* MenuAdd;
    QAction* MenuAddReserved;
    QAction* MenuRemoveFromRepository;
    QAction* MenuRemoveFromFileSystem;
    QAction* MenuRefresh;
    QAction* MenuAddVersion;
    QAction* MenuCheckIn;

    // Compares the folder with its local directories, with the wait cursor; the number
    // of entries. With none, the window is left as it was. Otherwise the caption
    // "Changes in " and the folder's display path, one row per entry, and the file
    // column fitted (FormResize). The comparison's failures pass through.
    int loadDifferences(THE_ITEM& folder);
    // Writes every entry into its row: name; the repository's time and size when the
    // entry has an item; the local time and size when the local file exists; status.
    void fillGrid();
    // The file column takes the grid's width less fileColumnMargin and the other
    // columns; they keep theirs.
    void FormResize();
    // A right click at the position (the grid's viewport): on a row of an entry that
    // row is selected and the popup opens there; below the last row nothing opens.
    // True when the popup opened.
    bool StringGridContextPopup(const QPoint& position);
    // Enables the commands for the selected row's entry.
    void PopupMenuPopup();

    // The commands on the selected row's entry, each inside frond::runGuarded.
    void MenuShowDiffClick();
    void MenuRefreshClick();
    void MenuRemoveFromFileSystemClick();
    void MenuRemoveFromRepositoryClick();
    void MenuAddVersionClick();
    void MenuCheckInClick();
    // "Add to repository" (the local file stored as version 1, then read-only) and "Add
    // reserved" (reserved by the user on this computer, without a version): a file when
    // the entry's folder takes one, else a remote file, else nothing.
    void MenuAddClick(QAction* sender);

    // Brings the window to the front and activates it.
    void FormShow();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // The width a column starts with: its width above, or what its title, the widest
    // date text (the time columns) or an 11-digit size (the size columns) needs with
    // the cell's margins in the run's fonts, whichever is more.
    int fittedColumnWidth(int column) const;

private:
    // The selected row's entry; null when no entry's row is selected.
    FolderCompareEntry* selectedEntry();
    // Runs the command on the selected entry; when it returns a text, the row is
    // handled: status 0 and that text.
    void runCommand(const std::function<const char*(FolderCompareEntry&)>& command);
    // Whether an item was made.
    bool addToRepository(const FolderCompareEntry& entry, bool reserved);
};

// The client's window, made on first use.
TDirectoryDiffForm& directoryDiffForm();
