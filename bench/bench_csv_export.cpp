// The report viewer's CSV export on SQLite over 200,000 rows of six columns
// (exportDataSetCsv from the report's statement to the file, as the export's worker
// runs it) against the sqlite3 shell's CSV output of the same statement in the same
// run (sqlite3 -csv -header, its output into a file). Interleaved rounds; prints each
// side's median, minimum and maximum and the ratio, and stops when the two files hold
// a different number of lines.
//
// Usage: bench_csv_export [rows (200000)]

#include <QApplication>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "run_program.h"

#include "Source/qvrViewer/export_data.h"
#include "Source/qvrViewer/qvr_viewer_form.h"

namespace {

constexpr const char* program = "bench_csv_export";
constexpr const char* statement = "SELECT id, name, price, day, note, amount FROM report_rows ORDER BY id";

bool run(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s: %s\n", program, sql, message ? message : "");
    sqlite3_free(message);
    return false;
}

bool fill(sqlite3* db, int rows)
{
    if (!run(db, "CREATE TABLE report_rows (id INTEGER PRIMARY KEY, name VARCHAR(40), price DOUBLE, day DATE, "
                 "note VARCHAR(80), amount INTEGER)") ||
        !run(db, "BEGIN"))
        return false;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO report_rows VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (int i = 1; i <= rows; ++i) {
        const std::string name = "item " + std::to_string(i);
        char day[16];
        std::snprintf(day, sizeof day, "20%02d-%02d-%02d", i % 30, i % 12 + 1, i % 28 + 1);
        const std::string note = "a note of some length for row " + std::to_string(i);
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, i * 0.25);
        sqlite3_bind_text(insert, 4, day, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, note.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 6, i % 1000);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "%s: insert: %s\n", program, sqlite3_errmsg(db));
            return false;
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return run(db, "COMMIT");
}

long linesOf(const std::string& path)
{
    std::ifstream file(path);
    long lines = 0;
    for (std::string line; std::getline(file, line);)
        ++lines;
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    char pattern[] = "/tmp/bench-csv-export-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    std::filesystem::create_directories(folder + "/config/qor");
    std::filesystem::create_directories(folder + "/runtime");
    std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
    const std::string database = folder + "/report.db";
    std::ofstream(folder + "/config/qor/aliases.conf") << "[LEDRA]\ndriver=QSQLITE\ndatabase=" << database << "\n";
    std::ofstream(folder + "/report.qvr") << "<sql_report><query><sql>" << statement
                                          << "</sql><params><param name=\"x\" label=\"Unused\"/></params></query>"
                                             "</sql_report>\n";

    sqlite3* db = nullptr;
    const bool made = sqlite3_open(database.c_str(), &db) == SQLITE_OK && fill(db, rows);
    sqlite3_close(db);
    if (!made) {
        std::fprintf(stderr, "%s: cannot make the database\n", program);
        return 1;
    }

    QApplication application(argc, argv);
    int status = 0;
    {
        TqvrViewerForm form({QStringLiteral("LEDRA"), QString::fromStdString(folder + "/report.qvr")});
        form.endProgram = [](int) { std::fprintf(stderr, "%s: the report could not be read\n", program); };
        form.show();
        QApplication::processEvents();
        form.ButtonStartClick(); // the connection, as an export's Start opens it
        const std::string ours = folder + "/export.csv";
        const std::string peer = folder + "/sqlite3.csv";
        bool peerRan = true;
        const std::vector<bench::Side> sides = {
            {"exportDataSetCsv", "the statement run anew, every row written as the CSV export writes it",
             [&] {
                 ExportDataSet dataSet(form.DatabaseMain.databaseName(), statement, {});
                 exportDataSetCsv(dataSet, ours.c_str(), true, {});
             }},
            {"sqlite3 -csv -header", "the sqlite3 shell over the same file and statement, its output into a file",
             [&] { peerRan = bench::runProgram({"sqlite3", "-csv", "-header", database, ".output " + peer, statement}) && peerRan; }},
        };
        const std::vector<bench::Stats> stats = bench::compare(sides);
        const long ourLines = linesOf(ours);
        const long peerLines = linesOf(peer);
        if (!peerRan || ourLines != rows + 1 || peerLines != rows + 1) {
            std::fprintf(stderr, "%s: ours wrote %ld lines, sqlite3 %ld (%s), of %d rows and a header\n", program,
                         ourLines, peerLines, peerRan ? "ran" : "failed", rows);
            status = 1;
        } else {
            bench::printLoadAverage();
            bench::printComparison(("CSV export of " + std::to_string(rows) + " rows of six columns").c_str(), sides,
                                   stats);
        }
        form.close();
    }
    std::filesystem::remove_all(folder);
    return status;
}
