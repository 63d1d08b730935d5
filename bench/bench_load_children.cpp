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
// With LEDRA_TEST_PGPORT naming a PostgreSQL cluster that lets the superuser postgres
// in over loopback (tools/test.sh's), it then lists 10,000 children (or the number
// given) on PostgreSQL as a member's own role, who has an entry on every child: with the
// row security of LEDRA_SECURITY.SQL in place, and in the same run without it (the
// tables' owner switches it off and on again, untimed, before each run), and prints the
// ratio of the two. Its database and role are removed at the end.
//
// Usage: bench_load_children [children]

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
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

// The tables under row security, as LEDRA_SECURITY.SQL names them.
const std::vector<const char*> securedTables = {"item_tree", "i_acls", "i_files", "i_file_vers", "i_storage",
                                                "c_attr_values", "i_exif_data", "i_local_folder", "user_tab",
                                                "u_member", "u_rights", "config"};

// Runs a statement as the cluster's superuser in that database; the program ends on a
// failure.
void administer(const char* port, const std::string& database, const std::string& statement)
{
    const QString name = QStringLiteral("bench-load-children-admin");
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        admin.setHostName(QStringLiteral("127.0.0.1"));
        admin.setPort(std::atoi(port));
        admin.setUserName(QStringLiteral("postgres"));
        admin.setDatabaseName(QString::fromStdString(database));
        if (!admin.open()) {
            std::fprintf(stderr, "bench_load_children: %s\n", admin.lastError().text().toUtf8().constData());
            std::exit(1);
        }
        QSqlQuery query(admin);
        if (!query.exec(QString::fromStdString(statement)))
            bench::failed("bench_load_children", statement.c_str(), query);
        query.clear();
        admin.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The member's listing of that many children with and without row security.
void listOnPostgres(const char* port, int children)
{
    const std::string suffix = std::to_string(::getpid());
    const std::string database = "bench_load_children_" + suffix;
    const std::string role = "bench_load_children_member_" + suffix;
    administer(port, "postgres", "CREATE DATABASE " + database);
    administer(port, "postgres", "CREATE ROLE " + role + " LOGIN");
    const std::string server = std::string("driver=QPSQL\ndatabase=") + database + "\nhost=127.0.0.1\nport=" + port;
    const std::string folder =
        bench::runFolder("bench-load-children-pg", "[LEDRA]\n" + server + "\nuser=postgres\n[MEMBER]\n" + server +
                                                     "\nuser=" + role + "\n");
    {
        qor::vcl::DBconnector connector;
        connector.aliasName = "LEDRA";
        qor_test::createLedraRepository(connector, qor::vcl::sqlDialectPostgres);
        qor_test::registerStandInKinds();
        administer(port, database, "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + role);
        administer(port, database,
                   "INSERT INTO user_tab ( id, type, username, permissions ) VALUES ( 1, 0, '" + role + "', 1 )");
        {
            qor::vcl::Database owner{"LEDRA", TLedraDataModule::databaseName};
            owner.open();
            bench::fillChildren(
                "bench_load_children", children, [](int id) { return QStringLiteral("item %1.txt").arg(id); },
                [](int) { return 0; });
            owner.close();
        }
        administer(port, database, "ANALYZE");
        qor::vcl::Database member{"MEMBER", TLedraDataModule::databaseName};
        member.open();
        qor::vcl::currentUser.id = 1;
        qor::vcl::currentUser.userName = role.c_str();
        qor::vcl::currentUser.permissions = qor::vcl::loginEnabled;
        ItemPointer parent = loadItem(bench::parentId);
        const auto rowSecurity = [&](const char* state) {
            for (const char* table : securedTables)
                administer(port, database, std::string("ALTER TABLE ") + table + " " + state + " ROW LEVEL SECURITY");
        };
        const auto forget = [&] {
            parent->clearChildren();
            resetItemCache(nullptr);
        };
        long withPolicies = 0;
        long withoutPolicies = 0;
        const std::vector<bench::Side> sides = {
            {"row security", "loadChildren as the member's role, the policies in place",
             [&] { withPolicies = static_cast<long>(parent->loadChildren().size()); },
             [&] {
                 forget();
                 rowSecurity("ENABLE");
             }},
            {"no row security", "the same with the tables' row security switched off",
             [&] { withoutPolicies = static_cast<long>(parent->loadChildren().size()); },
             [&] {
                 forget();
                 rowSecurity("DISABLE");
             }},
        };
        const std::vector<bench::Stats> stats = bench::compare(sides);
        rowSecurity("ENABLE");
        bench::expectSame(withPolicies, withoutPolicies, "children listed");
        bench::expectSame(withPolicies, children, "children stored");
        bench::printComparison(
            ("listing " + std::to_string(children) + " children on PostgreSQL as a member's role").c_str(), sides,
            stats);
        forget();
        parent = nullptr;
        releaseLoadedItems();
        member.close();
    }
    std::filesystem::remove_all(folder);
    administer(port, "postgres", "DROP DATABASE " + database + " WITH (FORCE)");
    administer(port, "postgres", "DROP ROLE " + role);
}

} // namespace

int main(int argc, char** argv)
{
    bench::printLoadAverage();
    const char* port = std::getenv("LEDRA_TEST_PGPORT");
    if (argc > 1) {
        listAt(std::atoi(argv[1]));
        if (port && *port)
            listOnPostgres(port, std::atoi(argv[1]));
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
    if (port && *port)
        listOnPostgres(port, 10000);
    return 0;
}
