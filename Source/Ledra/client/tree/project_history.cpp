#include "Source/Ledra/client/tree/project_history.h"

#include <unordered_set>
#include <vector>

#include "Source/Ledra/client/core/byte_order.h"
#include "Source/Ledra/client/tree/project_history_statements.h"
#include "Source/Ledra/repository/folders/folder.h"
#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/vcl/query.h"

using qor::STRING;

namespace {

// The columns of ProjectHistorySql::projectVersionsSql, in its order.
namespace Column {
constexpr int itemId = 0;
constexpr int name = 1;
constexpr int version = 2;
constexpr int mimeType = 3;
constexpr int fileName = 4;
constexpr int fileSize = 5;
constexpr int modified = 6;
constexpr int created = 7;
constexpr int locked = 8;
constexpr int description = 9;
constexpr int storageId = 10;
constexpr int userName = 11;
} // namespace Column

// No stored file has this id: the pass keeps the last line whatever its id.
constexpr int32_t noStorageId = -1;

template <typename T>
int descending(const T& a, const T& b)
{
    return (a < b) - (b < a);
}

} // namespace

void collectFolderVersions(THE_ITEM& folder, VersionLines& lines)
{
    const STRING prefix = getItemPath(folder) + "\\";
    const ItemList& children = folder.loadChildren();
    std::unordered_set<int32_t> listed;
    for (uint32_t i = 0; i < children.size(); ++i)
        listed.insert(children[i]->ID);

    qor::vcl::Query rows(repositoryDatabaseName, ProjectHistorySql::projectVersionsSql);
    rows.setInteger("theFolderID", folder.ID);
    rows.open();
    while (rows.next()) {
        if (!listed.contains(rows.getInteger(Column::itemId)))
            continue;
        VERSIONS& line = lines.elementAt(lines.size());
        line.name = prefix + rows.getText(Column::name);
        line.version = rows.getInteger(Column::version);
        line.storageId = rows.getInteger(Column::storageId);
        line.mimeType = rows.getText(Column::mimeType);
        line.fileName = rows.getText(Column::fileName);
        line.size = rows.getLargeInteger(Column::fileSize);
        line.created = itemDateOf(rows.getLocalDateTime(Column::created));
        line.modified = itemDateOf(rows.getLocalDateTime(Column::modified));
        line.locked = rows.getInteger(Column::locked) != 0;
        line.description = rows.getText(Column::description);
        line.userName = rows.getText(Column::userName);
    }
    rows.close();

    // The children are held by a list of their own: the walk below loads theirs.
    const ItemList folders = children;
    for (uint32_t i = 0; i < folders.size(); ++i)
        if (auto* child = dynamic_cast<THE_FOLDER*>(folders[i].get()))
            collectFolderVersions(*child, lines);
}

int compareHistoryVersions(const VERSIONS* a, const VERSIONS* b, std::intptr_t)
{
    if (const int order = descending(a->storageId, b->storageId))
        return order;
    if (const int order = descending(a->created, b->created))
        return order;
    return -compareBytes(a->name.getText(), b->name.getText());
}

void sortHistoryVersions(VersionLines& lines)
{
    if (lines.size() > 1)
        lines.sortRange(0, lines.size() - 1, compareHistoryVersions);
}

void keepOneLinePerStoredFile(VersionLines& lines)
{
    const uint32_t count = lines.size();
    std::vector<bool> kept(count);
    int32_t lastKept = noStorageId;
    for (uint32_t i = count; i > 0; --i) {
        const int32_t storageId = lines[i - 1].storageId;
        if (storageId != lastKept) {
            kept[i - 1] = true;
            lastKept = storageId;
        }
    }
    VersionLines remaining;
    for (uint32_t i = 0; i < count; ++i)
        if (kept[i])
            remaining.elementAt(remaining.size()) = lines[i];
    lines = remaining;
}

VersionLines collectProjectHistory(THE_ITEM& folder)
{
    VersionLines lines;
    collectFolderVersions(folder, lines);
    sortHistoryVersions(lines);
    keepOneLinePerStoredFile(lines);
    return lines;
}
