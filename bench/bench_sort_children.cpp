// Sorting a folder of 10,000 loaded children on SQLite: THE_ITEM::sortChildren (the
// library's quicksort on keys worked out once per child: the folded names ranked, each
// user's name fetched once) by Name and by Assigned To, each against std::sort of the
// same children; for Assigned To the peer fetches every user name once beforehand. The lists to sort are set up before each run, untimed;
// the two sides run in interleaved rounds. Prints the median, minimum and maximum of each
// and the ratios.
//
// Without an argument it sorts folders of 1,000, 10,000 and 100,000 children, each in a
// repository of its own, and prints the growth of each tenfold step.
//
// Usage: bench_sort_children [children]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// One folder of that many children: the figures, and the medians of sortChildren by
// each column.
std::vector<double> sortAt(int children)
{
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

    // The lists to sort are set up before each run, untimed: only the sorts are timed.
    std::vector<THE_ITEM*> peer;
    const auto peerStart = [&] {
        peer.clear();
        for (uint32_t i = 0; i < start.size(); ++i)
            peer.push_back(start[i].get());
    };
    const auto byName = [](THE_ITEM* a, THE_ITEM* b) {
        return foldedCompare(a->getDisplayName(), b->getDisplayName()) < 0;
    };
    const auto byAssigned = [&](THE_ITEM* a, THE_ITEM* b) {
        const int order = foldedCompare(names[static_cast<std::size_t>(a->ASSIGNED_TO)],
                                        names[static_cast<std::size_t>(b->ASSIGNED_TO)]);
        return order != 0 ? order < 0 : foldedCompare(a->getDisplayName(), b->getDisplayName()) < 0;
    };
    const auto oursStart = [&](int column) {
        return [&, column] {
            parent->children = start;
            parent->sortColumn = column;
        };
    };

    std::vector<double> medians;
    const struct {
        const char* title;
        std::vector<bench::Side> sides;
    } cases[] = {
        {"by Name",
         {{"sortChildren", "the library's quicksort on the ranks of the folded names", [&] { parent->sortChildren(); },
           oursStart(ColumnKind::name)},
          {"std::sort", "by the folded display name", [&] { std::sort(peer.begin(), peer.end(), byName); },
           peerStart}}},
        {"by Assigned To",
         {{"sortChildren", "each user's name fetched once, then the quicksort on ranks",
           [&] { parent->sortChildren(); }, oursStart(ColumnKind::assignedTo)},
          {"std::sort", "the user names fetched once beforehand, then the display name",
           [&] { std::sort(peer.begin(), peer.end(), byAssigned); }, peerStart}}},
    };
    for (const auto& c : cases) {
        const std::vector<bench::Stats> stats = bench::compare(c.sides);
        bench::expectSame(samePlaces(parent->children, peer), children, "children in the same places");
        bench::printComparison(("sorting " + std::to_string(children) + " children " + c.title).c_str(), c.sides,
                               stats);
        medians.push_back(stats[0].median);
    }

    parent = nullptr;
    return medians;
}

} // namespace

int main(int argc, char** argv)
{
    bench::printLoadAverage();
    if (argc > 1) {
        sortAt(std::atoi(argv[1]));
        return 0;
    }
    std::vector<double> before;
    for (const int children : {1000, 10000, 100000}) {
        const std::vector<double> medians = sortAt(children);
        if (!before.empty())
            std::printf("  growth of sortChildren from %d to %d children: by Name %.3g, by Assigned To %.3g\n",
                        children / 10, children, medians[0] / before[0], medians[1] / before[1]);
        before = medians;
    }
    return 0;
}
