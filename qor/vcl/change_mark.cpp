/*
 * Builds a text from the serial of the calling thread's connection and two values that one query
 * reads from the engine, so that equal texts mean an unchanged database.
 */
#include "qor/vcl/change_mark.h"

#include <QSqlDriver>

#include <atomic>
#include <string>

#include "qor/vcl/detail/thread_database.h"
#include "qor/vcl/query.h"

namespace qor::vcl {

STRING changeMark(const STRING& databaseName)
{
    const detail::ThreadDatabase& thread = detail::threadDatabase(databaseName);
    // Counters of a new connection could repeat those of an earlier one; the serial in front keeps
    // the two marks apart.
    std::string mark = std::to_string(thread.serial) + ":";
    const char* sql = nullptr;
    switch (thread.connection.driver()->dbmsType()) {
    case QSqlDriver::SQLite:
        // data_version moves when another connection commits; total_changes counts
        // this connection's own writes.
        sql = "select data_version, total_changes() from pragma_data_version";
        break;
    case QSqlDriver::PostgreSQL:
        // Equal snapshots see the same committed transactions.
        sql = "select pg_current_snapshot()::text, 0";
        break;
    default: {
        // Shared by all threads and raised on each call, so marks never match: "3:call 7" is
        // followed by "3:call 8".
        static std::atomic<uint64_t> calls{0};
        return STRING((mark + "call " + std::to_string(++calls)).c_str());
    }
    }
    Query read(databaseName, sql);
    read.open();
    if (read.next())
        mark += std::string(read.getText(0).getText()) + ":" + read.getText(1).getText();
    return STRING(mark.c_str());
}

} // namespace qor::vcl
