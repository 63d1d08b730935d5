/*
 * Lists a file's stored versions through a Qt table model and passes each operation on them to the
 * file object. The constructor turns the user's rights into the offers and prepares filter and
 * sort order; load then runs the select. Deleting, purging, opening and restoring take row numbers
 * of the model as last loaded and translate them into IDs, storage IDs or version numbers for the
 * file.
 */
#include "Source/Ledra/repository/files/version_list.h"

#include <QSqlRecord>
#include <QSqlTableModel>

#include <utility>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "frond/open_file.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/database.h"

namespace {

constexpr const char* versionsTableName = "i_file_vers"; // as PostgreSQL folds the name

} // namespace

FileVersionList::FileVersionList(THE_FILE& file) : file(file), rights(file.loadPermissions())
{
    const bool modifies = (rights & ItemPermission::modify) != 0;
    offered.inserts = file.canAddVersion();
    offered.deletes = (rights & ItemPermission::deleteVersion) != 0;
    offered.edits = modifies;
    offered.locks = modifies;
    offered.makesCurrent = true;
    offered.details = true;
    offered.refreshes = true;
    rows = std::make_unique<QSqlTableModel>(nullptr, qor::vcl::threadConnection(TLedraDataModule::databaseName));
    rows->setTable(QString::fromLatin1(versionsTableName));
    // With manual submit the model keeps edits to itself until it is told to submit them, so
    // moving to another row writes nothing by itself.
    rows->setEditStrategy(QSqlTableModel::OnManualSubmit);
    // Without See Contents the versions are not handed out.
    rows->setFilter((rights & ItemPermission::seeContents) ? QStringLiteral("FILE_ID=%1").arg(file.fileId)
                                                           : QStringLiteral("1=0"));
    // Looking up the column needs the table set above. Purging depends on this descending order,
    // as it counts the kept rows from the top.
    rows->setSort(columnOf("VERSION"), Qt::DescendingOrder);
}

FileVersionList::~FileVersionList() = default;

QAbstractItemModel& FileVersionList::model() { return *rows; }

int FileVersionList::columnOf(const char* field) const { return rows->fieldIndex(QString::fromLatin1(field)); }

int FileVersionList::keyColumn() const { return columnOf("ID"); }

int FileVersionList::versionColumn() const { return columnOf("VERSION"); }

int FileVersionList::descriptionColumn() const { return columnOf("DESCRIPTION"); }

bool FileVersionList::locked(int row) const { return value(row, columnOf("LOCKED")).toInt() != 0; }

void FileVersionList::load() { rows->select(); }

bool FileVersionList::deletable(int row) const
{
    return rows->rowCount() >= 2 && offered.deletes && !locked(row);
}

void FileVersionList::remove(int row)
{
    // Does not ask deletable itself; the caller has to do so before.
    file.deleteVersion(key(row), value(row, columnOf("STORAGE_ID")).toInt(), true);
}

void FileVersionList::purge(int keep)
{
    if (!purges())
        return;
    // The rows from the newest down; the first ones stay.
    std::vector<std::pair<int32_t, int32_t>> doomed;
    // Row numbers start at 0, so keep 2 over versions 5, 4, 3, 2, 1 starts at version 3; if 2 is
    // locked, 3 and 1 are deleted. The IDs are gathered before the first delete, so the deletes no
    // longer depend on row positions.
    for (int row = keep; row < rows->rowCount(); ++row) {
        const QSqlRecord version = rows->record(row);
        if (version.value(QStringLiteral("LOCKED")).toInt() == 0)
            doomed.emplace_back(version.value(QStringLiteral("ID")).toInt(),
                                version.value(QStringLiteral("STORAGE_ID")).toInt());
    }
    for (const auto& [id, storage] : doomed)
        file.deleteVersion(id, storage, true);
}

bool FileVersionList::open(int row)
{
    // The version is first written out to a file, whose path goes to the application. A failure on
    // the way leaves as an exception, not as false.
    openWithDefaultApplication(file.writeVersionToFile(version(row), false, qor::STRING()));
    return true;
}

bool FileVersionList::makeCurrent(int row)
{
    const int32_t chosen = version(row);
    file.loadCurrentVersion();
    // Choosing the version that is already current adds nothing. Without a current version there
    // is nothing to compare, and the chosen one is added.
    if (file.currentVersion && file.currentVersion->version == chosen)
        return false;
    file.addVersionFromStorage(chosen);
    return true;
}
