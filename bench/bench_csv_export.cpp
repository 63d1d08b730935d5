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
#include "report_rows.h"
#include "run_program.h"

#include "Source/qvrViewer/export_data.h"
#include "Source/qvrViewer/qvr_viewer_form.h"

namespace {

constexpr const char* program = "bench_csv_export";
constexpr const char* statement = "SELECT id, name, price, day, note, amount FROM report_rows ORDER BY id";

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
    const bench::ReportFolder workspace("/tmp/bench-csv-export-XXXXXX");
    if (workspace.path.empty())
        return 1;
    const std::string& folder = workspace.path;
    const std::string& database = workspace.database;
    std::ofstream(folder + "/report.qvr") << "<sql_report><query><sql>" << statement
                                          << "</sql><params><param name=\"x\" label=\"Unused\"/></params></query>"
                                             "</sql_report>\n";

    sqlite3* db = nullptr;
    const bool made = sqlite3_open(database.c_str(), &db) == SQLITE_OK && bench::fillReportRows(db, rows, program);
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
    return status;
}
