/*
 * Lists the differences between a folder and its local directory in a grid and lets the user
 * settle them row by row. loadDifferences fills entries and must run before the window is shown;
 * grid row i always stands for entries[i]. A right click selects a row, which sets the enabled
 * commands, and the chosen command reaches that entry through runCommand. A command reports
 * success by returning a status text, which runCommand stores in the entry before the grid is
 * written again from the list.
 */
#include "Source/Ledra/client/files/directory_diff_form.h"

#include <QAction>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cerrno>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/files/add_version_action.h"
#include "Source/Ledra/client/files/check_in_actions.h"
#include "Source/Ledra/client/files/diff_action.h"
#include "Source/Ledra/client/tree/trash_actions.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/remote/remote_items.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "frond/exception_box.h"
#include "frond/wait_cursor.h"
#include "qor/detail/os.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/vcl/qt_text.h"

namespace {

constexpr const char* captionPrefix = "Changes in ";
constexpr const char* removeFailedText = "File Delete Failed";

// The texts a finished command returns to runCommand; they become the status text of the handled
// row.
constexpr const char* fileRefreshedText = "File refreshed";
constexpr const char* fileDeletedText = "File deleted";
constexpr const char* itemDeletedText = "Item deleted";
constexpr const char* versionAddedText = "Version added";
constexpr const char* checkedInText = "Item checked in";
constexpr const char* itemAddedText = "Item added";

// The order must match columnTitles and columnWidths, which are indexed with these values, and the
// number of names must match columnCount.
enum Column { fileColumn, repositoryTimeColumn, repositorySizeColumn, localTimeColumn, localSizeColumn, statusColumn };

bool isRegularFile(const qor::STRING& path)
{
    // lstat looks at the link itself, so a symbolic link is not regular even when it names a
    // regular file. A path that cannot be examined gives false too.
    struct stat info;
    return qor::os::lstat(qor::systemName(path), &info) == 0 && S_ISREG(info.st_mode);
}

// Removes the directory entry itself: a link goes, what it names stays. Linux needs
// no write permission on a file to remove it, so no mode is changed on the way.
void removeDirectoryEntry(const qor::STRING& path)
{
    // unlink does not remove a directory on Linux, so a directory under this name stays and is
    // reported as a failure.
    if (qor::os::unlink(qor::systemName(path)) != 0)
        throw qor::IOerror(removeFailedText, path, errno);
}

// A working copy just stored becomes read-only, but only a regular file: through a
// link the mode of a file elsewhere would change.
void makeReadOnlyWhenRegular(const qor::STRING& path)
{
    if (isRegularFile(path))
        qor::setReadOnly(path, true);
}

// The local file that Add stores must still be there: a file deleted meanwhile would
// otherwise become an item without a version.
void requireLocalFile(const qor::STRING& path)
{
    struct stat info;
    if (qor::statFile(path, &info) != 0)
        throw qor::OpenReadError(path, errno);
    // The call above succeeded, so errno says nothing here; EISDIR stands for every kind of entry
    // that is not a regular file.
    if (!S_ISREG(info.st_mode))
        throw qor::OpenReadError(path, EISDIR);
}

// The instant of a local date-time (item_dates.h) in seconds since 1970, as the remote
// file items take their dates.
int64_t secondsOfItemDate(double days)
{
    const qor::vcl::LocalDateTime local = localDateTimeOfItemDate(days);
    // Without a time zone argument QDateTime reads the fields as local time, so the result depends
    // on the computer's zone: 1 January 1970, 01:00, gives 0 where local time was one hour ahead
    // of UTC.
    return QDateTime(QDate(local.year, local.month, local.day), QTime(local.hour, local.minute, local.second))
        .toSecsSinceEpoch();
}

QString sizeText(int64_t size) { return QString::number(static_cast<qint64>(size)); }

} // namespace

// Builds the grid and the popup once. Titles, fitted widths and rows come only with
// loadDifferences.
TDirectoryDiffForm::TDirectoryDiffForm(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    resize(860, 400);
    StringGrid = new QTableWidget(0, columnCount, this);
    StringGrid->verticalHeader()->hide();
    StringGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid->verticalHeader()->setDefaultSectionSize(rowHeight);
    StringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid->horizontalHeader()->setStretchLastSection(false);
    // Titles keep their font when a row is selected: the widths are fitted to it.
    StringGrid->horizontalHeader()->setHighlightSections(false);
    StringGrid->setShowGrid(true);
    // The cells only display: nothing reads them back, and fillGrid would overwrite an edited
    // text.
    StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Each command works on one entry, so no more than one row can be selected.
    StringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid->setWordWrap(false);
    // With this policy the grid emits customContextMenuRequested, with the position in viewport
    // coordinates, which rowAt and columnAt expect.
    StringGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(StringGrid);

    PopupMenu = new QMenu(this);
    MenuShowDiff = PopupMenu->addAction(QStringLiteral("Show Diff..."));
    PopupMenu->addSeparator();
    MenuAdd = PopupMenu->addAction(QStringLiteral("Add to repository"));
    MenuAddReserved = PopupMenu->addAction(QStringLiteral("Add reserved"));
    PopupMenu->addSeparator();
    MenuRemoveFromRepository = PopupMenu->addAction(QStringLiteral("Remove from Repository"));
    MenuRemoveFromFileSystem = PopupMenu->addAction(QStringLiteral("Remove From File System"));
    PopupMenu->addSeparator();
    MenuRefresh = PopupMenu->addAction(QStringLiteral("Refresh"));
    PopupMenu->addSeparator();
    MenuAddVersion = PopupMenu->addAction(QStringLiteral("Add Version..."));
    MenuCheckIn = PopupMenu->addAction(QStringLiteral("Check In..."));

    connect(StringGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { StringGridContextPopup(position); });
    // aboutToShow comes before the menu appears, so the enabled commands fit the row that
    // StringGridContextPopup has just selected.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
    connect(MenuShowDiff, &QAction::triggered, this, [this] { MenuShowDiffClick(); });
    connect(MenuAdd, &QAction::triggered, this, [this] { MenuAddClick(MenuAdd); });
    connect(MenuAddReserved, &QAction::triggered, this, [this] { MenuAddClick(MenuAddReserved); });
    connect(MenuRemoveFromRepository, &QAction::triggered, this, [this] { MenuRemoveFromRepositoryClick(); });
    connect(MenuRemoveFromFileSystem, &QAction::triggered, this, [this] { MenuRemoveFromFileSystemClick(); });
    connect(MenuRefresh, &QAction::triggered, this, [this] { MenuRefreshClick(); });
    connect(MenuAddVersion, &QAction::triggered, this, [this] { MenuAddVersionClick(); });
    connect(MenuCheckIn, &QAction::triggered, this, [this] { MenuCheckInClick(); });
}

// The grid and the popup are children of the dialog, and the actions are children of the popup, so
// Qt deletes them all.
TDirectoryDiffForm::~TDirectoryDiffForm() = default;

int TDirectoryDiffForm::loadDifferences(THE_ITEM& folder)
{
    // The list is emptied before the comparison fills it. Until the row count is set below, the
    // grid can have more rows than the list has entries, which the range check in selectedEntry
    // allows for.
    entries.clear();
    {
        // The inner scope ends the wait cursor before any window or message box opens, also when
        // the comparison throws.
        const frond::WaitCursor waiting;
        THE_ITEM::compareWithLocalDirectory(folder, entries);
    }
    if (entries.size() == 0)
        return 0;
    setWindowTitle(QString::fromLatin1(captionPrefix) + qor::vcl::toQString(getItemPath(folder)));
    // The cells of the last list are given the new texts (fillGrid sets every one),
    // not deleted and made again; only the selection goes, as with a new list.
    StringGrid->selectionModel()->clear();
    StringGrid->setColumnCount(columnCount);
    // Rows that remain keep their cell objects, new rows start without. Going from 5 to 8 entries,
    // rows 0 to 4 are rewritten and rows 5 to 7 get new cells in fillGrid.
    StringGrid->setRowCount(static_cast<int>(entries.size()));
    QStringList titles;
    for (int column = 0; column < columnCount; ++column) {
        titles << QString::fromLatin1(columnTitles[static_cast<std::size_t>(column)]);
        // The width is set anew for every list that has entries, so a width the user dragged lasts
        // only until the next one.
        StringGrid->setColumnWidth(column, fittedColumnWidth(column));
    }
    StringGrid->setHorizontalHeaderLabels(titles);
    fillGrid();
    // This has to follow the loop above, because the file column gets what the final widths of the
    // others leave.
    FormResize();
    return static_cast<int>(entries.size());
}

int TDirectoryDiffForm::fittedColumnWidth(int column) const
{
    const QFontMetrics header = StringGrid->horizontalHeader()->fontMetrics();
    const QFontMetrics cells = StringGrid->fontMetrics();
    // Room for the cell's margins and the header's sort mark.
    const int margin = 2 * cells.averageCharWidth() + 2;
    // Titles are measured in the header's font and the contents in the grid's font, as the two can
    // differ.
    int needed = header.horizontalAdvance(QString::fromLatin1(columnTitles[static_cast<std::size_t>(column)]));
    if (column == repositoryTimeColumn || column == localTimeColumn)
        for (const qor::STRING& text : widestItemDateTexts())
            needed = std::max(needed, cells.horizontalAdvance(qor::vcl::toQString(text)));
    if (column == repositorySizeColumn || column == localSizeColumn)
        needed = std::max(needed, cells.horizontalAdvance(QStringLiteral("99999999999")));
    // For example, with a size column of 80, a title 90 pixels wide, digits needing 77 and an
    // average character of 7, the margin is 2 * 7 + 2 = 16 and the result is max(80, 90 + 16) =
    // 106.
    return std::max(columnWidths[static_cast<std::size_t>(column)], needed + margin);
}

void TDirectoryDiffForm::fillGrid()
{
    const auto cell = [this](int row, int column, const QString& text) {
        // An existing cell only gets a new text; a new one is handed to the table, which then owns
        // it.
        if (QTableWidgetItem* item = StringGrid->item(row, column))
            item->setText(text);
        else
            StringGrid->setItem(row, column, new QTableWidgetItem(text));
    };
    // One repaint after the last row, not one per cell.
    StringGrid->setUpdatesEnabled(false);
    // The destructor turns repainting on again even if a conversion below throws; otherwise the
    // grid would stay frozen.
    const struct UpdatesAfter {
        QTableWidget* grid;
        ~UpdatesAfter() { grid->setUpdatesEnabled(true); }
    } updatesAfter{StringGrid};
    const ItemDateFormat dates;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const FolderCompareEntry& entry = entries[i];
        const int row = static_cast<int>(i);
        cell(row, fileColumn, qor::vcl::toQString(entry.name));
        // An entry can exist on one side only. The cells of the other side are set to an empty
        // text rather than skipped, because a reused cell would still show the last list's value.
        const bool inRepository = static_cast<bool>(entry.item);
        cell(row, repositoryTimeColumn,
             inRepository ? qor::vcl::toQString(dates.text(entry.repositoryTime)) : QString());
        cell(row, repositorySizeColumn, inRepository ? sizeText(entry.repositorySize) : QString());
        cell(row, localTimeColumn,
             entry.inLocalFileSystem ? qor::vcl::toQString(dates.text(entry.localTime)) : QString());
        cell(row, localSizeColumn, entry.inLocalFileSystem ? sizeText(entry.localSize) : QString());
        cell(row, statusColumn, qor::vcl::toQString(entry.statusText));
    }
}

void TDirectoryDiffForm::FormResize()
{
    // With a grid 860 wide and the other columns at their listed widths, 860 - 25 - (110 + 80 +
    // 110 + 80 + 120) leaves 335 for the file name.
    int width = StringGrid->width() - fileColumnMargin;
    for (int column = 1; column < columnCount; ++column)
        width -= StringGrid->columnWidth(column);
    // A narrow grid leaves less than nothing: 400 - 25 - 500 is -125, which becomes 0.
    StringGrid->setColumnWidth(fileColumn, std::max(width, 0));
}

bool TDirectoryDiffForm::StringGridContextPopup(const QPoint& position)
{
    const int row = StringGrid->rowAt(position.y());
    // rowAt gives -1 below the last row.
    if (row < 0 || row >= static_cast<int>(entries.size()))
        return false;
    // The row must be selected before the popup opens, since PopupMenuPopup and the commands go by
    // the selection and not by the click position.
    StringGrid->selectRow(row);
    // columnAt gives -1 to the right of the last column. Column 0 is taken then, because a cell
    // with column -1 is invalid and would leave no current row for selectedEntry.
    StringGrid->setCurrentCell(row, std::max(StringGrid->columnAt(position.x()), 0));
    // popup returns at once, so the command runs later, from the action's signal.
    PopupMenu->popup(StringGrid->viewport()->mapToGlobal(position));
    return true;
}

void TDirectoryDiffForm::PopupMenuPopup()
{
    const FolderCompareEntry* entry = selectedEntry();
    // Without an entry the status is -1 and the item null. The tests with != ask for the entry
    // first, since -1 could pass them; the others need an item as well.
    const int status = entry ? entry->statusCode : -1;
    THE_ITEM* item = entry ? entry->item.get() : nullptr;
    using namespace FolderCompareState;
    // Comparing lines takes a file that exists on both sides.
    MenuShowDiff->setEnabled(entry && status != folder && status != notLocal && status != notInRepository);
    const bool localOnly = entry && status == notInRepository;
    MenuAdd->setEnabled(localOnly);
    MenuAddReserved->setEnabled(localOnly);
    MenuRemoveFromFileSystem->setEnabled(localOnly);
    // Either action's consent is enough. It is asked here because the command itself calls
    // deleteItem directly and not through these actions.
    MenuRemoveFromRepository->setEnabled(status == notLocal && item &&
                                         (deleteAction().acceptItem(*item) || purgeAction().acceptItem(*item)));
    // Refresh stays available for a file missing locally, as writing the current version brings it
    // back.
    MenuRefresh->setEnabled(entry && status != folder && status != notInRepository);
    MenuAddVersion->setEnabled(status == newer && item && addVersionAction().acceptItem(*item));
    // Check In goes by the reservation and not by the status, so it can be offered alongside
    // Refresh or Add Version.
    MenuCheckIn->setEnabled(entry && entry->reserved && item && checkInAction().acceptItem(*item));
}

FolderCompareEntry* TDirectoryDiffForm::selectedEntry()
{
    const int row = StringGrid->currentRow();
    const QList<QTableWidgetSelectionRange> selected = StringGrid->selectedRanges();
    // Qt keeps the current cell apart from the selection, so a current row alone is not enough.
    // The pointer returned leads into entries and must not be kept once loadDifferences clears the
    // list.
    if (row < 0 || row >= static_cast<int>(entries.size()) || selected.isEmpty())
        return nullptr;
    return &entries.elementAt(static_cast<uint32_t>(row));
}

void TDirectoryDiffForm::runCommand(const std::function<const char*(FolderCompareEntry&)>& command)
{
    frond::runGuarded([&] {
        FolderCompareEntry* entry = selectedEntry();
        if (!entry)
            return;
        // The entry changes only after the command has returned a text. An exception skips the
        // lines below, and null means that nothing was settled, so in both cases the row keeps its
        // status.
        const char* handled = command(*entry);
        if (!handled)
            return;
        // This status disables both Add commands, both Remove commands and Add Version in
        // PopupMenuPopup, so a settled difference is not settled a second time.
        entry->statusCode = FolderCompareState::none;
        entry->statusText = handled;
        fillGrid();
    });
}

void TDirectoryDiffForm::MenuShowDiffClick()
{
    runCommand([](FolderCompareEntry& entry) -> const char* {
        if (entry.item)
            diffAction().perform(entry.item);
        // Looking at the differences settles nothing, so the row is never marked handled.
        return nullptr;
    });
}

void TDirectoryDiffForm::MenuRefreshClick()
{
    runCommand([](FolderCompareEntry& entry) -> const char* {
        // An entry without an item, or whose item holds no file, gives null here and is left
        // alone.
        auto* file = dynamic_cast<THE_FILE_BASE*>(entry.item.get());
        if (!file)
            return nullptr;
        // The version replaces a link rather than being written through it into the
        // file it names.
        if (qor::isSymbolicLink(entry.path))
            removeDirectoryEntry(entry.path);
        // Version 0 is the current one. The true asks for a read-only file, where the download
        // action passes false.
        file->writeVersionToFile(0, true, entry.path);
        return fileRefreshedText;
    });
}

void TDirectoryDiffForm::MenuRemoveFromFileSystemClick()
{
    runCommand([](FolderCompareEntry& entry) -> const char* {
        // The command is enabled only where the repository has no such item, so Refresh cannot
        // bring the removed file back.
        removeDirectoryEntry(entry.path);
        return fileDeletedText;
    });
}

void TDirectoryDiffForm::MenuRemoveFromRepositoryClick()
{
    runCommand([](FolderCompareEntry& entry) -> const char* {
        if (!entry.item)
            return nullptr;
        entry.item->deleteItem();
        return itemDeletedText;
    });
}

void TDirectoryDiffForm::MenuAddVersionClick()
{
    runCommand([](FolderCompareEntry& entry) -> const char* {
        // ActionResult::nothing counts as not done: the row keeps its status and the command can
        // be tried again. MenuCheckInClick follows the same rule.
        if (!entry.item || addVersionAction().perform(entry.item) == ActionResult::nothing)
            return nullptr;
        return versionAddedText;
    });
}

void TDirectoryDiffForm::MenuCheckInClick()
{
    runCommand([](FolderCompareEntry& entry) -> const char* {
        if (!entry.item || checkInAction().perform(entry.item) == ActionResult::nothing)
            return nullptr;
        return checkedInText;
    });
}

void TDirectoryDiffForm::MenuAddClick(QAction* sender)
{
    // Both Add commands share this handler, and the action that sent the signal tells them apart.
    const bool reserved = sender == MenuAddReserved;
    runCommand([this, reserved](FolderCompareEntry& entry) -> const char* {
        if (!entry.folder)
            return nullptr;
        return addToRepository(entry, reserved) ? itemAddedText : nullptr;
    });
}

bool TDirectoryDiffForm::addToRepository(const FolderCompareEntry& entry, bool reserved)
{
    THE_ITEM& folder = *entry.folder;
    // A reserved item gets an empty source, so no local content is stored for it. Otherwise the
    // name is appended without a separator, which relies on the folder's path ending in one:
    // "/work/docs/" and "a.txt" give "/work/docs/a.txt".
    const qor::STRING source = reserved ? qor::STRING() : folder.getPath(nullptr) + entry.name;
    // The check stands before any item is created, so a missing file leaves nothing behind in the
    // repository.
    if (!reserved)
        requireLocalFile(source);
    // The plain file is asked for first, so a folder that takes both kinds gets that one.
    if (folder.canCreate(ItemKind::file)) {
        const ItemPointer item = createItemOfType(ItemKind::file, 0);
        // The cast to a reference throws std::bad_cast if the factory delivers another type, which
        // ends the command before anything is saved.
        auto& file = dynamic_cast<THE_FILE&>(*item);
        file.setName(entry.name);
        file.description = qor::STRING();
        file.setParent(&folder, false);
        file.sourcePath = source;
        // A new item only takes the reservation's fields: the local file is neither
        // read nor replaced, and the save stores them.
        if (reserved)
            file.reserve(0);
        file.save();
    } else if (folder.canCreate(ItemKind::remoteFile)) {
        const ItemPointer item = createItemOfType(ItemKind::remoteFile, 0);
        auto& file = dynamic_cast<THE_REMOTE_FILE&>(*item);
        // The local file's modification time as the same instant: the remote items put
        // it into the service's form themselves.
        const int64_t modified = secondsOfItemDate(entry.localTime);
        file.setup(entry.name, qor::STRING(), &folder, source, qor::STRING(), 0, modified, modified);
        file.save();
        // Unlike the plain file above, the remote file is saved before it is reserved, and the
        // second save stores the reservation.
        if (reserved) {
            file.reserve(0);
            file.save();
        }
    } else {
        // The folder takes neither kind; MenuAddClick turns false into null, and the row stays as
        // it was.
        return false;
    }
    // This comes after the save, so a failed save leaves the local file's mode alone. A reserved
    // file is skipped because its user is still to work on it.
    if (!reserved)
        makeReadOnlyWhenRegular(entry.path);
    return true;
}

void TDirectoryDiffForm::FormShow()
{
    raise();
    activateWindow();
}

void TDirectoryDiffForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TDirectoryDiffForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Centring then would move the window away from where the user had put it.
    if (!event->spontaneous()) {
        centreOnMainWindow(*this);
        FormShow();
    }
}

TDirectoryDiffForm& directoryDiffForm() { return madeOnFirstUse<TDirectoryDiffForm>(); }
