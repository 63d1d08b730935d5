#include "Source/Ledra/client/tree/project_history.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Source/Ledra/client/core/byte_order.h"
#include "Source/Ledra/client/tree/project_history_statements.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/folders/folder.h"
#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/vcl/forward_rows.h"
#include "qor/vcl/users.h"

using qor::STRING;

namespace {

// The columns of the tree statement, in its order.
namespace TreeColumn {
constexpr int folderId = 0;
constexpr int path = 1;
constexpr int name = 2;
constexpr int version = 3;
constexpr int mimeType = 4;
constexpr int fileName = 5;
constexpr int fileSize = 6;
constexpr int modified = 7;
constexpr int created = 8;
constexpr int locked = 9;
constexpr int description = 10;
constexpr int storageId = 11;
constexpr int userName = 12;
} // namespace TreeColumn

// No stored file has this id: the pass keeps the last line whatever its id.
constexpr int32_t noStorageId = -1;

template <typename T>
int descending(const T& a, const T& b)
{
    return (a < b) - (b < a);
}

} // namespace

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
    const uint32_t count = lines.size();
    if (count < 2)
        return;
    // The library's quicksort over small slots that compare as compareHistoryVersions
    // compares the lines: the same comparisons give the same order, ties included,
    // without copying a line at every exchange. The lines then move into that order.
    struct Slot {
        int32_t storageId;
        double created;
        const char* name;
        uint32_t index;
    };
    std::vector<Slot> slots(count);
    for (uint32_t i = 0; i < count; ++i)
        slots[i] = {lines[i].storageId, lines[i].created, lines[i].name.getText(), i};
    auto compare = [](const Slot* a, const Slot* b) {
        if (const int order = descending(a->storageId, b->storageId))
            return order;
        if (const int order = descending(a->created, b->created))
            return order;
        return -compareBytes(a->name, b->name);
    };
    qor::quickSortRange(slots.data(), 0, count - 1, compare);
    std::vector<VERSIONS> held;
    held.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        held.push_back(std::move(lines.elementAt(i)));
    for (uint32_t i = 0; i < count; ++i)
        lines.elementAt(i) = std::move(held[slots[i].index]);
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
    // The lines kept moved up in place, the rest dropped from the end.
    uint32_t place = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (kept[i]) {
            if (place != i)
                lines.elementAt(place) = std::move(lines.elementAt(i));
            ++place;
        }
    for (uint32_t last = count; last > place; --last)
        lines.removeElementAt(last - 1);
}

namespace {

// The kinds as the walk meets them, asked of an object of each registered kind.
struct WalkKinds {
    std::vector<int> loaded;  // every kind with a factory: the rows that load
    std::vector<int> folders; // THE_FOLDER and its kinds that hold children: entered
    std::vector<int> files;   // THE_FILE and its kinds: a reservation narrows the rights
};

WalkKinds walkKinds()
{
    WalkKinds kinds;
    const FactoryList& factories = factoryRegistry();
    for (uint32_t i = 0; i < factories.size(); ++i) {
        const int kind = factories[i]->getItemType();
        const ItemPointer probe = createItemOfType(kind, 0);
        if (!probe || std::find(kinds.loaded.begin(), kinds.loaded.end(), kind) != kinds.loaded.end())
            continue;
        kinds.loaded.push_back(kind);
        if (dynamic_cast<THE_FOLDER*>(probe.get()) && (probe->kindFlags & ItemKindFlags::container))
            kinds.folders.push_back(kind);
        if (dynamic_cast<THE_FILE*>(probe.get()))
            kinds.files.push_back(kind);
    }
    return kinds;
}

// The tree statement with its lists and, unless the user is a System Administrator,
// its rights tests, and the values to bind, by name.
class TreeStatement {
public:
    explicit TreeStatement(const WalkKinds& kinds)
        : administrator((qor::vcl::currentUser.permissions & qor::vcl::systemAdministration) != 0)
    {
        if (!administrator)
            groups = groupIdsOfList(qor::vcl::currentUser.groups);
        sql = ProjectHistorySql::treeVersionsBegin;
        sql += list(kinds.folders);
        sql += ")";
        sql += mayBeSeen(false, kinds);
        sql += ProjectHistorySql::treeVersionsMiddle;
        sql += list(kinds.loaded);
        sql += ")";
        sql += mayBeSeen(true, kinds);
    }

    void bind(qor::vcl::ForwardRows& query, int32_t root) const
    {
        query.setInteger("theRoot", root);
        query.setInteger("theRootAgain", root);
        for (const auto& [name, value] : values)
            query.setInteger(name.c_str(), value);
    }

    std::string sql;

private:
    const bool administrator;
    std::vector<int32_t> groups;
    std::vector<std::pair<std::string, int32_t>> values;

    // A parameter of its own for the value.
    std::string parameter(int32_t value)
    {
        std::string name = "v" + std::to_string(values.size());
        values.emplace_back(name, value);
        return ":" + name;
    }
    std::string list(const std::vector<int>& numbers)
    {
        std::string text;
        for (const int number : numbers)
            text += (text.empty() ? "" : ", ") + parameter(number);
        return text.empty() ? "null" : text;
    }
    // An entry of the user or one of his groups on the row's permission item (its
    // PERMISSION_ID, else its own id) that grants any of the bits.
    std::string entryGranting(const char* bits)
    {
        std::string test = " exists (select 1 from i_acls a where a.item_id = case when it.permission_id <> 0 then "
                           "it.permission_id else it.id end and (a.permissions & " +
                           std::string(bits) + ") <> 0 and (a.user_id = " + parameter(qor::vcl::currentUser.id);
        if (!groups.empty()) {
            std::string ids;
            for (const int32_t group : groups)
                ids += (ids.empty() ? "" : ", ") + parameter(group);
            test += " or a.user_id in (" + ids + ")";
        }
        return test + "))";
    }
    // What the load of the children leaves out: a row that grants the user no right
    // at all, and a file reserved by another user that does not let him see its
    // contents.
    std::string mayBeSeen(bool items, const WalkKinds& kinds)
    {
        if (administrator)
            return std::string();
        std::string test = " and" + entryGranting("-1");
        if (items && !kinds.files.empty())
            test += " and (it.item_type not in (" + list(kinds.files) + ") or coalesce(it.reservedby, 0) in (0, " +
                    parameter(qor::vcl::currentUser.id) + ") or" +
                    entryGranting(std::to_string(ItemPermission::seeContents).c_str()) + ")";
        return test;
    }
};

// The order of a folder's lines among the others: its path below the root with ASCII
// letters folded and each "\" before every character, so that the folders come in
// the order of a walk that enters each folder's sub-folders by name.
std::string walkOrderKey(const STRING& path)
{
    std::string key(path.getText());
    for (char& c : key)
        c = c == '\\' ? '\x01' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return key;
}

} // namespace

VersionLines collectProjectHistory(THE_ITEM& folder)
{
    VersionLines lines;
    // The folder's children load only where it holds any.
    if ((folder.kindFlags & ItemKindFlags::container) != 0) {
        TreeStatement statement(walkKinds());
        qor::vcl::ForwardRows rows(repositoryDatabaseName, statement.sql.c_str());
        statement.bind(rows, folder.ID);
        rows.open();
        const STRING prefix = getItemPath(folder) + "\\";
        // The rows of each folder together, the folders in the order of the walk, each
        // folder's rows most recently modified first, as the walk's query per folder
        // gave them.
        struct Place {
            STRING prefix;
            std::string key;
            std::vector<VERSIONS> lines;
        };
        std::unordered_map<int32_t, Place> places;
        while (rows.next()) {
            const int32_t folderId = rows.getInteger(TreeColumn::folderId);
            auto found = places.find(folderId);
            if (found == places.end()) {
                const STRING path = rows.getText(TreeColumn::path);
                found = places.emplace(folderId, Place{prefix + path, walkOrderKey(path), {}}).first;
            }
            VERSIONS& line = found->second.lines.emplace_back();
            line.name = found->second.prefix + rows.getText(TreeColumn::name);
            line.version = rows.getInteger(TreeColumn::version);
            line.storageId = rows.getInteger(TreeColumn::storageId);
            line.mimeType = rows.getText(TreeColumn::mimeType);
            line.fileName = rows.getText(TreeColumn::fileName);
            line.size = rows.getLargeInteger(TreeColumn::fileSize);
            line.created = itemDateOf(rows.getLocalDateTime(TreeColumn::created));
            line.modified = itemDateOf(rows.getLocalDateTime(TreeColumn::modified));
            line.locked = rows.getInteger(TreeColumn::locked) != 0;
            line.description = rows.getText(TreeColumn::description);
            line.userName = rows.getText(TreeColumn::userName);
        }
        std::vector<std::pair<const std::string*, int32_t>> order;
        order.reserve(places.size());
        for (const auto& [id, place] : places)
            order.emplace_back(&place.key, id);
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            const int byPath = std::strcmp(a.first->c_str(), b.first->c_str());
            return byPath != 0 ? byPath < 0 : a.second < b.second;
        });
        std::size_t total = 0;
        for (const auto& [id, place] : places)
            total += place.lines.size();
        lines.setCapacity(static_cast<uint32_t>(total), true);
        for (const auto& [key, id] : order) {
            std::vector<VERSIONS>& own = places[id].lines;
            std::stable_sort(own.begin(), own.end(),
                             [](const VERSIONS& a, const VERSIONS& b) { return a.modified > b.modified; });
            for (VERSIONS& line : own)
                lines.elementAt(lines.size()) = std::move(line);
        }
    }
    sortHistoryVersions(lines);
    keepOneLinePerStoredFile(lines);
    return lines;
}
