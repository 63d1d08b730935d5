// The report viewer's Start on SQLite over a report of 200,000 rows of six columns
// (offscreen): from Start until the grid has painted its first screen, and until the
// grid's model holds every row with the grid scrolled to the end. The peer, in the same
// run: the same statement with the same value through SQLite's C API, every row
// stepped and each column read. Interleaved rounds; prints each side's median, minimum
// and maximum and the ratios, and stops when the two read a different number of rows.
//
// Usage: bench_report_query [rows (200000)]

#include <QApplication>
#include <QScrollBar>
#include <QSqlQueryModel>
#include <QTableView>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "report_rows.h"

#include "Source/qvrViewer/qvr_viewer_form.h"

namespace {

constexpr const char* program = "bench_report_query";
constexpr const char* statement = "SELECT id, name, price, day, note, amount FROM report_rows WHERE id > :fromId ORDER BY id";

// The peer: every row stepped, each column read as the driver reads it.
int peerRows(sqlite3* db)
{
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, statement, -1, &select, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: peer statement: %s\n", program, sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_bind_int(select, 1, 0);
    int rows = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        for (int column = 0; column < 6; ++column) {
            switch (sqlite3_column_type(select, column)) {
            case SQLITE_INTEGER:
                bytes += static_cast<std::size_t>(sqlite3_column_int64(select, column) & 1);
                break;
            case SQLITE_FLOAT:
                bytes += sqlite3_column_double(select, column) > 0;
                break;
            default:
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(select, column));
                (void)sqlite3_column_text(select, column);
            }
        }
        ++rows;
    }
    sqlite3_finalize(select);
    return bytes > 0 ? rows : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const bench::ReportFolder workspace("/tmp/bench-report-query-XXXXXX");
    if (workspace.path.empty())
        return 1;
    const std::string& folder = workspace.path;
    const std::string& database = workspace.database;
    std::ofstream(folder + "/report.qvr")
        << "<sql_report title=\"Rows\"><query><sql>" << "SELECT id, name, price, day, note, amount FROM report_rows "
        << "WHERE id &gt; :fromId ORDER BY id</sql><params><param name=\"fromId\" label=\"From\" type=\"int\" "
        << "value=\"0\"/></params></query></sql_report>\n";

    sqlite3* peerDb = nullptr;
    if (sqlite3_open(database.c_str(), &peerDb) != SQLITE_OK || !bench::fillReportRows(peerDb, rows, program)) {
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
        QTableView& grid = *form.DBGridMain;
        int peer = 0;
        const std::vector<bench::Side> sides = {
            {"first screen", "Start, the grid's first screen painted",
             [&] {
                 form.ButtonStartClick();
                 grid.viewport()->repaint();
             }},
            {"all rows", "Start, every row fetched into the model, the grid scrolled to the end and painted",
             [&] {
                 form.ButtonStartClick();
                 while (form.QueryMain->canFetchMore())
                     form.QueryMain->fetchMore();
                 grid.scrollToBottom();
                 grid.viewport()->repaint();
             }},
            {"SQLite C API", "the same statement and value through sqlite3_prepare_v2, every row stepped",
             [&] { peer = peerRows(peerDb); }},
        };
        const std::vector<bench::Stats> stats = bench::compare(sides);
        while (form.QueryMain->canFetchMore())
            form.QueryMain->fetchMore();
        if (form.QueryMain->rowCount() != rows || peer != rows) {
            std::fprintf(stderr, "%s: ours holds %d rows, the peer read %d, of %d\n", program,
                         form.QueryMain->rowCount(), peer, rows);
            status = 1;
        } else {
            bench::printLoadAverage();
            const std::string size = " (" + std::to_string(rows) + " rows of six columns)";
            const char* titles[] = {"Start until the grid's first screen", "Start until the model holds every row"};
            for (std::size_t ours : {0u, 1u})
                bench::printComparison((titles[ours] + size).c_str(), {sides[ours], sides[2]}, {stats[ours], stats[2]});
        }
        form.close();
    }
    sqlite3_close(peerDb);
    return status;
}
