// The keyword search on SQLite over 100,000 items below two volume roots: folders and
// files of one to three versions, EXIF rows for a fifth of them, values of two
// categories for a tenth, and one access row per item as a save writes it (for the
// bench user, one of his two groups, or another user whose items he does not see).
// Four searches: a selective keyword, an empty keyword in one volume, a camera search
// with F-number and ISO ranges, and two attribute conditions. Ours: what the search
// window does without its widgets: buildSearch, the values bound, the query model
// fetched to its end and the Path column of its first 50 rows. The peer, in the same
// run: the same statement with the same values through the SQLite C API, every row
// stepped. The path cache is emptied before each of our runs, outside the timing.
// Interleaved rounds; prints each side's median, minimum and maximum and the ratio, and
// stops when the two found different ids.
//
// Usage: bench_keyword_search [items (100000)]

#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "bench_children.h"
#include "bench_timing.h"

#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_path_cache.h"
#include "Source/Ledra/search/keyword_search.h"
#include "Source/Ledra/client/search/search_form.h"
#include "qor/vcl/models.h"
#include "qor/vcl/users.h"

namespace {

// Fills a repository with rows worked out from the item id, then runs each search through the Qt
// query model and through the bare SQLite API. main opens the repository and the module, fill
// writes and commits the rows, and the read-only peer connection is opened after that. searches
// hands out criteria that carry the bench user and his groups, and both sides turn them into a
// statement with buildSearch. The ids left by the last run of either side are sorted and compared
// before that search's figures are printed, so a printed ratio stands for equal results.
constexpr const char* program = "bench_keyword_search";
constexpr int benchUser = 1;
constexpr int otherUser = 3;
// Groups are rows of user_tab like the users, so 10 and 11 share one number range with the users 1
// and 3.
constexpr int groupA = 10;
constexpr int groupB = 11;
// The roots are rows of item_tree, which is why fill numbers its other items from 3.
constexpr int publicRoot = 1;
constexpr int archiveRoot = 2;
constexpr int pathRows = 50;

void exec(QSqlQuery& query, const char* what)
{
    if (!query.exec())
        bench::failed(program, what, query);
}

// Runs a fixed statement without bound values. The SQL text itself is the label handed on after a
// failure, so one failed setup row can be told from the next.
void run(const QSqlDatabase& db, const char* sql)
{
    QSqlQuery query(db);
    if (!query.exec(QString::fromLatin1(sql)))
        bench::failed(program, sql, query);
}

// Binds the values in order to a prepared statement.
void insert(QSqlQuery& query, std::initializer_list<QVariant> values, const char* what)
{
    // addBindValue fills the placeholders by position, so the list must follow the order of the
    // question marks. Qt starts again at the first placeholder after an exec, which lets fill
    // reuse one prepared statement for many rows.
    for (const QVariant& value : values)
        query.addBindValue(value);
    exec(query, what);
}

const char* const makers[] = {"Canon", "Nikon", "Sony", "Fujifilm"};
const char* const colours[] = {"red", "green", "blue", "reddish", "grey"};

// The properties of an item follow from remainders of its id, so the same count gives the same
// rows and hits can be worked out by hand. Item 60, for example, is a file (60 % 10 is 0) with one
// version (60 % 3 is 0), an EXIF row (60 % 5 is 0) with F-number 1.4 * 5 = 7, and belongs to the
// bench user.
void fill(int items)
{
    const QSqlDatabase db = qor::vcl::threadConnection(TLedraDataModule::databaseName);
    run(db, "insert into user_tab ( id, type, username, permissions ) values ( 1, 0, 'bench', 1 )");
    run(db, "insert into user_tab ( id, type, username, permissions ) values ( 3, 0, 'other', 1 )");
    run(db, "insert into user_tab ( id, type, username ) values ( 10, 1, 'group a' )");
    run(db, "insert into user_tab ( id, type, username ) values ( 11, 1, 'group b' )");
    run(db, "insert into categories ( id, name, max_attr_id ) values ( 1, 'Photo', 2 )");
    run(db, "insert into categories ( id, name, max_attr_id ) values ( 2, 'Document', 2 )");
    // The first column numbers the definitions across both categories, 1 to 4, while attr_id
    // starts again at 1 within each category. The value rows written further down use the first
    // number.
    run(db, "insert into c_attr_defs ( id, category_id, category_version, attr_id, name, type, order_nr, required, "
            "min_count, max_count ) values ( 1, 1, 1, 1, 'Colour', 0, 0, 0, 0, 1 )");
    run(db, "insert into c_attr_defs ( id, category_id, category_version, attr_id, name, type, order_nr, required, "
            "min_count, max_count ) values ( 2, 1, 1, 2, 'Rating', 4, 1, 0, 0, 1 )");
    run(db, "insert into c_attr_defs ( id, category_id, category_version, attr_id, name, type, order_nr, required, "
            "min_count, max_count ) values ( 3, 2, 1, 1, 'Author', 0, 0, 0, 0, 1 )");
    run(db, "insert into c_attr_defs ( id, category_id, category_version, attr_id, name, type, order_nr, required, "
            "min_count, max_count ) values ( 4, 2, 1, 2, 'Pages', 4, 1, 0, 0, 1 )");

    // transaction() is not const, so it needs a second handle. A copied QSqlDatabase refers to the
    // same connection, which puts the queries made on db inside the transaction too.
    QSqlDatabase writer = db;
    // Without one transaction around the loop SQLite would commit after each insert, hundreds of
    // thousands of times at the default size.
    writer.transaction();
    QSqlQuery item(db);
    QSqlQuery version(db);
    QSqlQuery exif(db);
    QSqlQuery value(db);
    QSqlQuery acl(db);
    item.prepare(QStringLiteral("insert into item_tree ( id, parentid, copyid, permission_id, volume_id, item_type, "
                                "name, description, createdby, createddate, modifieddate, file_id ) values ( ?, ?, 0, 0, "
                                "?, ?, ?, ?, 1, '2024-05-01T08:00:00.000', '2024-05-02T09:30:00.000', ? )"));
    version.prepare(QStringLiteral(
        "insert into i_file_vers ( id, file_id, version, mime_type, filename, filesize, createdby, createddate, "
        "modifieddate, filecreateddate, filemodifieddate, locked, storage_id, description ) values ( ?, ?, ?, "
        "'image/jpeg', 'file.jpg', 1000, 1, '2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000', "
        "'2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000', 0, ?, ? )"));
    exif.prepare(QStringLiteral("insert into i_exif_data ( item_id, version, manufacturer, camera, iso_speed, fnumber, "
                                "exposure_time, focal_length, usercomment ) values ( ?, 1, ?, ?, ?, ?, ?, ?, ? )"));
    value.prepare(QStringLiteral("insert into c_attr_values ( id, item_id, item_version, attr_id, order_nr, "
                                 "string_value, integer_value ) values ( ?, ?, 1, ?, 0, ?, ? )"));
    acl.prepare(QStringLiteral("insert into i_acls ( item_id, user_id, permissions ) values ( ?, ?, ? )"));
    // A null QVariant is stored as SQL NULL; it stands for a missing description and for the value
    // column that does not apply.
    const QVariant none;
    // A root has parent 0 and names itself as its volume.
    insert(item, {publicRoot, 0, publicRoot, ItemKind::folder, QStringLiteral("Public"), none, 0}, "root");
    insert(item, {archiveRoot, 0, archiveRoot, ItemKind::folder, QStringLiteral("Archive"), none, 0}, "root");
    for (const int root : {publicRoot, archiveRoot})
        insert(acl, {root, benchUser, -1}, "root access");
    int versionId = 0;
    int valueId = 0;
    // Id 3 is a folder, so this start value is replaced before the first file reads it.
    int folder = publicRoot;
    for (int id = 3; id < items + 3; ++id) {
        const int volume = id % 2 == 0 ? publicRoot : archiveRoot;
        // One id in ten is a folder, and the nine ids after it become files in it: folder 13 holds
        // the files 14 to 22.
        const bool isFolder = id % 10 == 3;
        const int parent = isFolder ? volume : folder;
        if (isFolder) {
            insert(item, {id, parent, volume, ItemKind::folder, QStringLiteral("folder %1").arg(id), none, 0}, "folder");
            folder = id;
        } else {
            insert(item,
                   {id, parent, volume, ItemKind::file, QStringLiteral("file %1.jpg").arg(id),
                    id % 4 == 0 ? QVariant(QStringLiteral("notes on item %1").arg(id)) : none, id},
                   "file");
            // File 4 gets two versions, file 5 three and file 6 one. versionId runs on across the
            // files and doubles as storage_id, so no two versions share a number.
            for (int v = 1; v <= 1 + id % 3; ++v) {
                ++versionId;
                insert(version, {versionId, id, v, versionId, QStringLiteral("change %1 of %2").arg(v).arg(id)},
                       "version");
            }
            // The id is a multiple of 5 here, so the shift comes down to id % 3 and ISO is 100,
            // 200 or 400. The F-number runs from 1.4 to 11.2 in steps of 1.4, of which 2.8, 4.2
            // and 5.6 lie within the camera search's limits.
            if (id % 5 == 0)
                insert(exif,
                       {id, QString::fromLatin1(makers[id % 4]), QStringLiteral("model %1").arg(id % 7),
                        100 << (id % 5 + id % 3), 1.4 * (1 + id % 8), 1.0 / (30 << (id % 4)), 18 + id % 180,
                        id % 3 == 0 ? QVariant(QStringLiteral("holiday %1").arg(id)) : none},
                       "exif");
            if (id % 10 == 4) {
                // Ids 4, 24 and 44 are photos, 14 and 34 documents. Either kind gets one text row
                // and one integer row, under the definition ids 1 and 2 or 3 and 4.
                const bool photo = id % 20 == 4;
                insert(value, {++valueId, id, photo ? 1 : 3, QString::fromLatin1(colours[id / 20 % 5]), none}, "value");
                insert(value, {++valueId, id, photo ? 2 : 4, none, id / 20 % 7}, "value");
            }
        }
        // As a save writes it: the creator's full entry; here a third of the items
        // belong to the bench user, a third to one of his groups, a third to another.
        const int owner = id % 3 == 0 ? benchUser : id % 3 == 1 ? groupA + id % 2 : otherUser;
        // Item 6 goes to user 1, item 4 to group 10, item 7 to group 11 and item 5 to user 3.
        insert(acl, {id, owner, -1}, "access");
    }
    // Another connection cannot see the rows before this commit; the peer's is opened later.
    writer.commit();
}

struct Search {
    const char* name;
    SearchCriteria criteria;
};

// Each search starts as a copy of user, so the access check for the user and his two groups is
// part of what both sides pay for.
std::vector<Search> searches()
{
    SearchCriteria user;
    user.userId = benchUser;
    user.groupIds = {groupA, groupB};
    std::vector<Search> list;
    SearchCriteria keyword = user;
    // With the default count one stored comment contains this text, "holiday 42420": 42420 is
    // divisible by 5 and by 3, and 4242 itself has no EXIF row. Below 42418 items there is none.
    keyword.keyword = QStringLiteral("holiday 4242");
    list.push_back({"a selective keyword", keyword});
    SearchCriteria volume = user;
    volume.volumeRootId = publicRoot;
    list.push_back({"an empty keyword in Public", volume});
    SearchCriteria camera = user;
    camera.minFnumber = QStringLiteral("2");
    camera.maxFnumber = QStringLiteral("5.6");
    camera.minIso = QStringLiteral("100");
    camera.maxIso = QStringLiteral("400");
    list.push_back({"camera: F-number and ISO ranges", camera});
    SearchCriteria attributes = user;
    // Item 604 carries both values: 604 / 20 is 30, 30 % 5 = 0 picks red and 30 % 7 = 2 gives the
    // rating 2. Its owner is group 10, as 604 % 3 is 1.
    attributes.attributes = {{1, 1, stringAttribute, QStringLiteral("red%")}, {1, 2, integerAttribute, QStringLiteral("2")}};
    list.push_back({"two attribute conditions", attributes});
    return list;
}

// Prepares, binds, steps and finalizes on each call, so the peer's time includes preparing the
// statement, as ours includes building and binding it. The ids come back in the statement's order.
std::vector<int> peerIds(sqlite3* db, const SearchStatement& statement)
{
    const QByteArray sql = statement.sql().toLatin1();
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &query, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: peer statement: %s\n", program, sqlite3_errmsg(db));
        std::exit(1);
    }
    for (const SearchParameter& parameter : statement.parameters) {
        // SQLite's parameter names include the leading colon, which the search parameters leave
        // out.
        const int index = sqlite3_bind_parameter_index(query, (":" + parameter.name).c_str());
        if (const auto* text = std::get_if<QString>(&parameter.value)) {
            const QByteArray bytes = text->toUtf8();
            // bytes ends with this block, before the first step, so SQLITE_TRANSIENT is needed to
            // make SQLite take its own copy.
            sqlite3_bind_text(query, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        } else if (const auto* integer = std::get_if<int32_t>(&parameter.value)) {
            sqlite3_bind_int(query, index, *integer);
        } else if (const auto* number = std::get_if<double>(&parameter.value)) {
            sqlite3_bind_double(query, index, *number);
        } else {
            // What is left is a LocalDateTime; std::get throws if the variant ever gains another
            // type. The date is bound as text.
            const QByteArray bytes =
                qor::vcl::localDateTimeText(std::get<qor::vcl::LocalDateTime>(parameter.value)).toLatin1();
            sqlite3_bind_text(query, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        }
    }
    std::vector<int> ids;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(query)) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int(query, 0));
    // The loop also ends on an error, and without this test a partial list would pass for the
    // result.
    if (step != SQLITE_DONE) {
        std::fprintf(stderr, "%s: peer step: %s\n", program, sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_finalize(query);
    return ids;
}

} // namespace

int main(int argc, char** argv)
{
    const int items = argc > 1 ? std::atoi(argv[1]) : 100000;
    // Qt reads the variable while the application object is built, so it is set before that; a
    // platform the caller chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const bench::ItemRepository repository("bench-keyword-search");
    const TLedraDataModule module;
    fill(items);

    sqlite3* peerDb = nullptr;
    // Opened after fill has committed, and read-only, so the peer cannot change the data under our
    // side.
    if (sqlite3_open_v2((repository.folder + "/ledra.db").c_str(), &peerDb, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "%s: cannot open the database for the peer\n", program);
        return 1;
    }
    bench::printLoadAverage();
    for (const Search& search : searches()) {
        SearchResultModel model;
        std::vector<int> peer;
        std::size_t pathLength = 0;
        const std::vector<bench::Side> sides = {
            {"ours", "buildSearch, the values bound, the query model to its end, the first 50 rows' paths",
             [&] {
                 const SearchStatement statement = buildSearch(search.criteria, SearchEngine::sqlite);
                 const QByteArray sql = statement.sql().toLatin1();
                 qor::vcl::fillQueryModel(model, TLedraDataModule::databaseName, sql.constData(),
                                          searchValues(statement));
                 // A search may find fewer than 50 rows, so the model's count limits the loop.
                 for (int row = 0; row < std::min(pathRows, model.rowCount()); ++row)
                     pathLength += model.index(row, SearchResultModel::path).data().toString().size();
             },
             [] { clearPathCache(); }},
            {"SQLite C API", "the same statement and values through sqlite3_prepare_v2, every row stepped",
             [&] { peer = peerIds(peerDb, buildSearch(search.criteria, SearchEngine::sqlite)); }},
        };
        // The lambdas write to model and peer by reference, so both still hold their last run's
        // rows afterwards.
        const std::vector<bench::Stats> stats = bench::compare(sides);
        std::vector<int> ours;
        for (int row = 0; row < model.rowCount(); ++row)
            ours.push_back(model.idAt(row));
        // Sorting takes the row order out of the comparison, while an id found twice by one side
        // and once by the other still counts as a difference.
        std::sort(ours.begin(), ours.end());
        std::sort(peer.begin(), peer.end());
        if (ours != peer) {
            std::fprintf(stderr, "%s: %s: ours found %zu ids, the peer %zu, not the same\n", program, search.name,
                         ours.size(), peer.size());
            return 1;
        }
        // Two empty lists are equal and pass the test above, but a search without hits would time
        // next to nothing.
        if (ours.empty()) {
            std::fprintf(stderr, "%s: %s found nothing\n", program, search.name);
            return 1;
        }
        const std::string title = std::string(search.name) + " (" + std::to_string(items) + " items, " +
                                  std::to_string(ours.size()) + " found)";
        bench::printComparison(title.c_str(), sides, stats);
    }
    sqlite3_close(peerDb);
    return 0;
}
