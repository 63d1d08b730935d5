// Sorting a folder of 10,000 loaded children on SQLite: THE_ITEM::sortChildren (the
// library's quicksort through compareChildren) by Name and by Assigned To, each
// against std::sort of the same children; for Assigned To the peer fetches every
// user name once beforehand, while compareChildren looks both names up (through the
// user cache) at each comparison. Prints both medians and their ratios.
//
// Usage: bench_sort_children [children]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <strings.h>
#include <vector>

#include "bench_children.h"
#include "bench_timing.h"

#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/users.h"

namespace {

constexpr const char* program = "bench_sort_children";
constexpr int users = 50;

void addUsers()
{
    QSqlQuery insert(qor::vcl::threadConnection(TLedraDataModule::databaseName));
    if (!insert.prepare(QStringLiteral("INSERT INTO user_tab (ID, TYPE, USERNAME, PERMISSIONS) VALUES (?, 0, ?, 1)")))
        bench::failed(program, "prepare", insert);
    for (int id = 1; id <= users; ++id) {
        insert.addBindValue(id);
        // Names whose order is not the order of the ids.
        insert.addBindValue(QStringLiteral("user %1").arg((id * 37) % 101, 3, 10, QLatin1Char('0')));
        if (!insert.exec())
            bench::failed(program, "insert user", insert);
    }
}

// The children in one fixed order that is neither the names' nor the ids'.
ItemList scrambled(const ItemList& children)
{
    std::vector<ItemPointer> items;
    for (uint32_t i = 0; i < children.size(); ++i)
        items.push_back(children[i]);
    std::sort(items.begin(), items.end(),
              [](const ItemPointer& a, const ItemPointer& b) { return (a->ID * 7919) % 10007 < (b->ID * 7919) % 10007; });
    ItemList list;
    for (const ItemPointer& item : items)
        list.elementAt(list.size()) = item;
    return list;
}

int foldedCompare(const qor::STRING& a, const qor::STRING& b) { return ::strcasecmp(a.getText(), b.getText()); }

long samePlaces(const ItemList& ours, const std::vector<THE_ITEM*>& peer)
{
    long same = 0;
    for (uint32_t i = 0; i < ours.size(); ++i)
        same += ours[i].get() == peer[i];
    return same;
}

} // namespace

int main(int argc, char** argv)
{
    const int children = argc > 1 ? std::atoi(argv[1]) : 10000;
    const bench::ItemRepository repository("bench-sort-children");
    addUsers();
    bench::fillChildren(
        program, children, [](int id) { return QStringLiteral("item %1.txt").arg((id * 7) % 100003); },
        [](int id) { return id % (users + 1); }); // 0: nobody
    qor::vcl::loadUserById(TLedraDataModule::databaseName, 1, qor::vcl::currentUser);

    ItemPointer parent = loadItem(bench::parentId);
    const ItemList start = scrambled(parent->loadChildren());
    bench::expectSame(static_cast<long>(start.size()), children, "children loaded");

    // The user names fetched once, by id.
    std::vector<qor::STRING> names(users + 1);
    for (uint32_t i = 0; i < start.size(); ++i)
        names[static_cast<std::size_t>(start[i]->ASSIGNED_TO)] = getAssignedUserName(*start[i]);

    std::vector<THE_ITEM*> peer;
    const auto peerSort = [&](auto less) {
        peer.clear();
        for (uint32_t i = 0; i < start.size(); ++i)
            peer.push_back(start[i].get());
        std::sort(peer.begin(), peer.end(), less);
    };
    const auto byName = [](THE_ITEM* a, THE_ITEM* b) {
        return foldedCompare(a->getDisplayName(), b->getDisplayName()) < 0;
    };
    const auto byAssigned = [&](THE_ITEM* a, THE_ITEM* b) {
        const int order = foldedCompare(names[static_cast<std::size_t>(a->ASSIGNED_TO)],
                                        names[static_cast<std::size_t>(b->ASSIGNED_TO)]);
        return order != 0 ? order < 0 : foldedCompare(a->getDisplayName(), b->getDisplayName()) < 0;
    };
    const auto oursSort = [&](int column) {
        parent->children = start;
        parent->sortColumn = column;
        parent->sortChildren();
    };

    std::printf("%-44s %-44s %9s %9s %6s\n", "routine", "peer", "ours", "peer", "ratio");
    std::printf("%-44s %-44s %9s %9s %6s\n", "", "", "s", "s", "");
    const struct {
        const char* routine;
        const char* peerName;
        int column;
        std::function<void()> peerRun;
    } cases[] = {
        {"sortChildren by Name", "std::sort by the folded display name", ColumnKind::name, [&] { peerSort(byName); }},
        {"sortChildren by Assigned To", "std::sort, user names fetched once", ColumnKind::assignedTo,
         [&] { peerSort(byAssigned); }},
    };
    for (const auto& c : cases) {
        const bench::Times times = bench::medians([&] { oursSort(c.column); }, c.peerRun);
        bench::expectSame(samePlaces(parent->children, peer), children, "children in the same places");
        std::printf("%-44s %-44s %9.4f %9.4f %6.2f\n",
                    (std::string(c.routine) + " (" + std::to_string(children) + ")").c_str(), c.peerName, times.ours,
                    times.peer, times.ours / times.peer);
    }

    parent = nullptr;
    return 0;
}
