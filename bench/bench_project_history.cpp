// The history of a folder tree on SQLite, a System Administrator logged in: a tree of
// 1,000 folders in three levels (10, 90, 900) below the chosen folder, each holding 10
// files of 3 versions (30,000 versions; every fifth file's third version uses the
// stored file of its first again, every tenth version's creator is a user that is
// gone, every seventh version is locked), and ten times that (100 folders at the first
// level: 10,000 folders, 300,000 versions), each in a repository of its own. Ours: what
// the project history window does, collectProjectHistory (one recursive statement for
// the tree, the sort, one line per stored file) and the lines into the window's model. The peer,
// in the same run: one WITH RECURSIVE statement through the SQLite C API giving the
// same lines (the folder walk, the join with I_FILE_VERS and user_tab, one line per
// storage id by a window function), read into plain structs. The item cache and the
// model are emptied before each of our runs, outside the timing, as the window's
// closing empties its list. Interleaved rounds; prints each side's
// median, minimum and maximum and the ratio at each size, then the ratios side by side
// with the growth from 1x to 10x, and stops when the two lists differ.
//
// Usage: bench_project_history [--base-only]   (--base-only: the 1,000 folders alone)

#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_children.h"
#include "bench_timing.h"

#include "Source/Ledra/client/tree/project_history_form.h"
#include "Source/Ledra/client/tree/project_history.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "qor/vcl/users.h"

namespace {

constexpr const char* program = "bench_project_history";
constexpr int rootId = 1;
constexpr int filesPerFolder = 10;
constexpr int versionsPerFile = 3;
constexpr int benchUser = 1;
constexpr int goneUser = 2;

// One line as both sides give it: the texts the window shows.
struct Line {
    std::string name;
    std::string version;
    std::string size;
    std::string user;
    std::string locked;
    std::string description;
    bool operator==(const Line&) const = default;
};

// The peer's statement: the folders below the root with their paths below it, then
// every version of every item in the root or in one of them, the earliest created line
// of each stored file (on equal dates the smallest name), most recently stored first.
constexpr const char* peerSql = R"(
WITH RECURSIVE folders(id, path) AS (
    SELECT id, name FROM item_tree WHERE parentid = ?1 AND item_type = 0
    UNION ALL
    SELECT it.id, f.path || '\' || it.name FROM item_tree it JOIN folders f ON it.parentid = f.id
    WHERE it.item_type = 0
),
places(id, path) AS (
    SELECT ?1, NULL
    UNION ALL
    SELECT id, path FROM folders
),
versions AS (
    SELECT CASE WHEN p.path IS NULL THEN it.name ELSE p.path || '\' || it.name END AS name,
           fv.version, fv.storage_id, fv.filesize, fv.createddate, fv.locked, fv.description, u.username
    FROM places p
    JOIN item_tree it ON it.parentid = p.id
    JOIN i_file_vers fv ON fv.file_id = it.file_id
    LEFT OUTER JOIN user_tab u ON u.id = fv.createdby
),
ranked AS (
    SELECT *, row_number() OVER (PARTITION BY storage_id ORDER BY createddate, name) AS rank FROM versions
)
SELECT name, version, filesize, username, locked, description FROM ranked WHERE rank = 1
ORDER BY storage_id DESC
)";

void exec(QSqlQuery& query, const char* what)
{
    if (!query.exec())
        bench::failed(program, what, query);
}

// A moment that many seconds after 1 May 2024, 08:00.
QString stamp(int seconds)
{
    const int minutes = seconds / 60;
    const int hours = 8 + minutes / 60;
    return QStringLiteral("2024-05-%1T%2:%3:%4.000")
        .arg(1 + hours / 24, 2, 10, QLatin1Char('0'))
        .arg(hours % 24, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

constexpr int perLevel = 10;

// The tree below the root, written straight into the database: firstLevel folders at
// the first level, each with perLevel - 1 below it holding perLevel each; the number
// of versions.
int fillTree(int firstLevel)
{
    QSqlDatabase db = qor::vcl::threadConnection(TLedraDataModule::databaseName);
    QSqlQuery user(db);
    user.prepare(QStringLiteral("insert into user_tab ( id, type, username, permissions ) values ( ?, ?, 'bench', ?)"));
    user.addBindValue(benchUser);
    user.addBindValue(qor::vcl::userType);
    user.addBindValue(qor::vcl::loginEnabled | qor::vcl::systemAdministration);
    exec(user, "insert user");

    db.transaction();
    QSqlQuery item(db);
    QSqlQuery record(db);
    QSqlQuery version(db);
    item.prepare(QStringLiteral("insert into item_tree ( id, parentid, copyid, permission_id, volume_id, item_type, "
                                "name, createdby, createddate, modifieddate, file_id ) values ( ?, ?, 0, 0, 1, ?, ?, "
                                "1, '2024-05-01T08:00:00.000', '2024-05-02T09:30:00.000', ? )"));
    record.prepare(QStringLiteral("insert into i_files ( id, usagecount, version ) values ( ?, 1, ? )"));
    version.prepare(QStringLiteral(
        "insert into i_file_vers ( id, file_id, version, mime_type, filename, filesize, createdby, createddate, "
        "modifieddate, filecreateddate, filemodifieddate, locked, storage_id, description ) values ( ?, ?, ?, "
        "'text/plain', ?, ?, ?, ?, ?, ?, ?, ?, ?, ? )"));
    int nextId = rootId;
    int nextFile = 0;
    int nextVersion = 0;
    const auto addItem = [&](int parent, int kind, const QString& name, int fileId) {
        const int id = nextId++;
        item.addBindValue(id);
        item.addBindValue(parent);
        item.addBindValue(kind);
        item.addBindValue(name);
        item.addBindValue(fileId);
        exec(item, "insert item");
        return id;
    };
    const auto addFiles = [&](int folder) {
        for (int f = 0; f < filesPerFolder; ++f) {
            const int fileId = ++nextFile;
            record.addBindValue(fileId);
            record.addBindValue(versionsPerFile);
            exec(record, "insert file record");
            addItem(folder, ItemKind::file, QStringLiteral("file %1.txt").arg(f), fileId);
            int firstStorage = 0;
            for (int v = 1; v <= versionsPerFile; ++v) {
                const int id = ++nextVersion;
                const bool reused = v == versionsPerFile && fileId % 5 == 0;
                const int storage = reused ? firstStorage : id;
                if (v == 1)
                    firstStorage = id;
                const QString created = stamp(id);
                for (const QVariant& value :
                     {QVariant(id), QVariant(fileId), QVariant(v), QVariant(QStringLiteral("file.txt")),
                      QVariant(qlonglong{1000} * id), QVariant(id % 10 == 0 ? goneUser : benchUser), QVariant(created),
                      QVariant(created), QVariant(created), QVariant(created), QVariant(id % 7 == 0 ? 1 : 0),
                      QVariant(storage), QVariant(QStringLiteral("Change %1 of file %2").arg(v).arg(fileId))})
                    version.addBindValue(value);
                exec(version, "insert version");
            }
        }
    };
    addItem(-1, ItemKind::folder, QStringLiteral("Root"), 0);
    for (int a = 0; a < firstLevel; ++a) {
        const int first = addItem(rootId, ItemKind::folder, QStringLiteral("L1 %1").arg(a), 0);
        addFiles(first);
        for (int b = 0; b + 1 < perLevel; ++b) {
            const int second = addItem(first, ItemKind::folder, QStringLiteral("L2 %1").arg(b), 0);
            addFiles(second);
            for (int c = 0; c < perLevel; ++c)
                addFiles(addItem(second, ItemKind::folder, QStringLiteral("L3 %1").arg(c), 0));
        }
    }
    db.commit();
    return nextVersion;
}

std::vector<Line> modelLines(const QStandardItemModel& model)
{
    using Field = TProjectHistoryForm::Field;
    std::vector<Line> lines;
    const auto text = [&](int row, Field field) { return model.index(row, field).data().toString().toStdString(); };
    for (int row = 0; row < model.rowCount(); ++row)
        lines.push_back({text(row, Field::NAME), text(row, Field::VERSION), text(row, Field::FILESIZE),
                         text(row, Field::USERNAME), text(row, Field::LOCKED), text(row, Field::DESCRIPTION)});
    return lines;
}

std::string column(sqlite3_stmt* statement, int index)
{
    const unsigned char* text = sqlite3_column_text(statement, index);
    return text ? reinterpret_cast<const char*>(text) : "";
}

std::vector<Line> peerLines(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, peerSql, -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: peer statement: %s\n", program, sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_bind_int(statement, 1, rootId);
    std::vector<Line> lines;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
        lines.push_back({column(statement, 0), column(statement, 1), column(statement, 2), column(statement, 3),
                         column(statement, 4), column(statement, 5)});
    if (step != SQLITE_DONE) {
        std::fprintf(stderr, "%s: peer step: %s\n", program, sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_finalize(statement);
    return lines;
}

// The comparison on a tree of firstLevel folders at the first level.
bench::Times historyAt(int firstLevel)
{
    const bench::ItemRepository repository("bench-project-history");
    // The display paths come from the data module's path cache.
    const TLedraDataModule module;
    const int versions = fillTree(firstLevel);
    qor::vcl::currentUser.id = benchUser;
    qor::vcl::currentUser.userName = "bench";
    qor::vcl::currentUser.permissions = qor::vcl::loginEnabled | qor::vcl::systemAdministration;

    sqlite3* peerDb = nullptr;
    if (sqlite3_open_v2((repository.folder + "/ledra.db").c_str(), &peerDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: cannot open the database for the peer\n", program);
        std::exit(1);
    }

    ItemPointer root = loadItem(rootId);
    const int prefixLength = getItemPath(*root).getLength() + 1;
    QStandardItemModel model(0, TProjectHistoryForm::fieldCount);
    std::vector<Line> peer;
    // The item cache is emptied before each of our runs (untimed), so that every run
    // loads the tree as a first opening of the window does, and so is the model, as
    // the window's closing empties its list.
    const std::vector<bench::Side> sides = {
        {"ours", "the window's collection: one recursive statement with the rights test, the sort and pass",
         [&] {
             root = loadItem(rootId);
             fillProjectHistoryModel(model, collectProjectHistory(*root), prefixLength);
         },
         [&] {
             root = nullptr;
             resetItemCache(nullptr);
             model.removeRows(0, model.rowCount());
         }},
        {"WITH RECURSIVE", "one statement through SQLite's C API: the folder walk, the joins, one line per stored file",
         [&] { peer = peerLines(peerDb); }},
    };
    const std::vector<bench::Stats> stats = bench::compare(sides);
    const std::vector<Line> ours = modelLines(model);
    bench::expectSame(static_cast<long>(ours.size()), static_cast<long>(peer.size()), "lines");
    for (std::size_t i = 0; i < ours.size(); ++i)
        if (!(ours[i] == peer[i])) {
            std::fprintf(stderr, "%s: line %zu differs: ours \"%s\" %s, peer \"%s\" %s\n", program, i,
                         ours[i].name.c_str(), ours[i].version.c_str(), peer[i].name.c_str(), peer[i].version.c_str());
            std::exit(1);
        }
    sqlite3_close(peerDb);

    const std::string title = "project history into the model (" + std::to_string(versions) + " versions, " +
                              std::to_string(ours.size()) + " lines)";
    bench::printComparison(title.c_str(), sides, stats);
    root = nullptr;
    return {stats[0], stats[1]};
}

} // namespace

int main(int argc, char** argv)
{
    const bool baseOnly = argc > 1 && std::string(argv[1]) == "--base-only";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    bench::printLoadAverage();
    const bench::Times small = historyAt(perLevel);
    if (baseOnly)
        return 0;
    const bench::Times large = historyAt(10 * perLevel);
    std::printf("ratio ours/WITH RECURSIVE: %.3g at 1,000 folders, %.3g at 10,000; growth from 1x to 10x: ours %.3g, "
                "WITH RECURSIVE %.3g\n",
                small.ratio(), large.ratio(), large.ours.median / small.ours.median,
                large.peer.median / small.peer.median);
    return 0;
}
