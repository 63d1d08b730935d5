#pragma once
// What the report viewer's benchmarks share: a folder of their own with the alias LEDRA
// on an SQLite file in it (the XDG folders set to it, the offscreen platform unless
// another is named), and the table report_rows of six columns filled through SQLite's
// C API.

#include <QtGlobal>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

// Runs the SQL; false, with the engine's words, when it fails.
inline bool runSql(sqlite3* db, const char* sql, const char* program)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s: %s\n", program, sql, message ? message : "");
    sqlite3_free(message);
    return false;
}

// report_rows (id, name, price, day, note, amount) with the rows 1 to rows.
inline bool fillReportRows(sqlite3* db, int rows, const char* program)
{
    if (!runSql(db, "CREATE TABLE report_rows (id INTEGER PRIMARY KEY, name VARCHAR(40), price DOUBLE, day DATE, "
                    "note VARCHAR(80), amount INTEGER)", program) ||
        !runSql(db, "BEGIN", program))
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
    return runSql(db, "COMMIT", program);
}

// The benchmark's folder under /tmp (name: its pattern, ending in XXXXXX), removed at
// the end, with the alias LEDRA on report.db in it; empty when it could not be made.
class ReportFolder {
public:
    explicit ReportFolder(std::string pattern)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!::mkdtemp(pattern.data()))
            return;
        path = pattern;
        std::filesystem::create_directories(path + "/config/qor");
        std::filesystem::create_directories(path + "/runtime");
        std::filesystem::permissions(path + "/runtime", std::filesystem::perms::owner_all);
        ::setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (path + "/runtime").c_str(), 1);
        database = path + "/report.db";
        std::ofstream(path + "/config/qor/aliases.conf") << "[LEDRA]\ndriver=QSQLITE\ndatabase=" << database << "\n";
    }
    ~ReportFolder()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    ReportFolder(const ReportFolder&) = delete;
    ReportFolder& operator=(const ReportFolder&) = delete;

    std::string path;
    std::string database;
};

} // namespace bench
