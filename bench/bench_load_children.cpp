// Listing a folder of 10,000 children on SQLite: THE_ITEM::loadChildren (the user's
// permissions on all children read by one query, then an object per row through its
// factory, filled from the row, and cached), then, in the same run, the same loading
// query read into plain structs, the two in interleaved rounds (what a run made is
// released before the next, untimed). Prints the median, minimum and maximum of each and
// the overhead, loadChildren over the plain read: the plain read is a cost reference,
// not a peer; the overhead shows what the permission query and the item objects cost.
//
// Without an argument it lists folders of 1,000, 10,000 and 100,000 children, each in a
// repository of its own, and prints the growth of each tenfold step.
//
// Usage: bench_load_children [children]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_children.h"
#include "bench_timing.h"

#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_statements.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"

namespace {

// One row of the loading query, as a program without item objects would keep it.
struct PlainRow {
    int id = 0;
    int parentId = 0;
    int volumeId = 0;
    int permissionId = 0;
    int itemType = 0;
    int ordering = 0;
    int numLinks = 0;
    std::string name;
    std::string description;
    qor::vcl::LocalDateTime created;
    qor::vcl::LocalDateTime modified;
};

std::vector<PlainRow> readPlain()
{
    qor::vcl::Query select(TLedraDataModule::databaseName,
                           (qor::STRING(ItemSql::loadItems) + ItemSql::byParent).getText());
    select.setInteger("theParent", bench::parentId);
    select.open();
    std::vector<PlainRow> rows;
    while (select.next()) {
        PlainRow row;
        row.id = select.getInteger("ID");
        row.parentId = select.getInteger("PARENTID");
        row.volumeId = select.getInteger("VOLUME_ID");
        row.permissionId = select.getInteger("PERMISSION_ID");
        row.itemType = select.getInteger("ITEM_TYPE");
        row.ordering = select.getInteger("ORDERING");
        row.numLinks = select.getInteger("NUM_LINKS");
        row.name = select.getText("NAME").getText();
        row.description = select.getText("DESCRIPTION").getText();
        row.created = select.getLocalDateTime("CREATEDDATE");
        row.modified = select.getLocalDateTime("MODIFIEDDATE");
        rows.push_back(std::move(row));
    }
    return rows;
}

// One folder of that many children: the figures, and the median of loadChildren.
double listAt(int children)
{
    const bench::ItemRepository repository("bench-load-children");
    // An ordinary user: the children's permissions are read.
    qor::vcl::currentUser.id = 1;
    qor::vcl::currentUser.userName = "bench";
    qor::vcl::currentUser.permissions = qor::vcl::loginEnabled;
    bench::fillChildren(
        "bench_load_children", children, [](int id) { return QStringLiteral("item %1.txt").arg(id); },
        [](int) { return 0; });

    ItemPointer parent = loadItem(bench::parentId);
    long listed = 0;
    std::vector<PlainRow> plain;
    // What each run made is released before the next (untimed), so that neither side
    // pays for freeing the last run's rows.
    const std::vector<bench::Side> sides = {
        {"loadChildren", "one permission query for all children, an item per row through its factory, cached, sorted",
         [&] { listed = static_cast<long>(parent->loadChildren().size()); },
         [&] {
             parent->clearChildren();
             resetItemCache(nullptr);
         }},
        {"plain structs", "the same loading query read into plain structs: no permission query, no cache",
         [&] { plain = readPlain(); }, [&] { plain.clear(); }},
    };
    const std::vector<bench::Stats> stats = bench::compare(sides);
    bench::expectSame(listed, static_cast<long>(plain.size()), "children listed");
    bench::expectSame(listed, children, "children stored");
    // The plain read is a cost reference, not a peer: the figure is what the item
    // objects, their permission queries and the cache add.
    bench::printComparison(("listing " + std::to_string(children) + " children on SQLite").c_str(), sides, stats,
                           "overhead");
    parent = nullptr;
    return stats[0].median;
}

} // namespace

int main(int argc, char** argv)
{
    bench::printLoadAverage();
    if (argc > 1) {
        listAt(std::atoi(argv[1]));
        return 0;
    }
    double before = 0;
    for (const int children : {1000, 10000, 100000}) {
        const double median = listAt(children);
        if (before > 0)
            std::printf("  growth of loadChildren from %d to %d children: %.3g\n", children / 10, children,
                        median / before);
        before = median;
    }
    return 0;
}
