#pragma once
// One SELECT read forward once, for the long reads of a window that shows many rows:
// on SQLite the statement is stepped on the handle that Qt's driver opened, each value
// read as the engine holds it, without a QVariant between; on the other engines the
// rows come through Query (query.h). The values read as Query reads them: a NULL as 0
// or the empty text, texts as STRING takes a file name's bytes, date-times as local
// date-times to the millisecond or, as Query gives them, with the offset of their date.
//
// The rows are read as they are asked for: nothing may be written on the thread's
// connection while the statement is open (until next() gave false or the object
// went). Parameters are integers, bound by name (":theName"), never put into the text.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor/string.h"
#include "qor/vcl/query.h"

namespace qor::vcl {

class ForwardRows {
public:
    // The statement on the calling thread's connection to the named database.
    // DatabaseError when the database is not open.
    ForwardRows(const STRING& databaseName, const char* sql);
    ~ForwardRows();
    ForwardRows(const ForwardRows&) = delete;
    ForwardRows& operator=(const ForwardRows&) = delete;

    // DatabaseError "Unknown Parameter" for a name the text lacks.
    void setInteger(const char* parameter, int32_t value);
    // Runs the statement; DatabaseError with the engine's text when it fails, or when
    // a parameter of the text was not set.
    void open();
    // After open: reads every row now, so that the read is over (and the connection
    // may write) before the first row is used; next() then walks them. The values
    // read as the statement's would.
    void readAhead();
    // The next row; false at the end. DatabaseError when the read fails part way.
    bool next();

    // The column of the name, without regard to ASCII case; DatabaseError "Unknown
    // Field" for a name the result lacks.
    int position(const char* column) const;

    bool isNull(int column) const;
    int32_t getInteger(int column) const;
    int64_t getLargeInteger(int column) const;
    STRING getText(int column) const;
    LocalDateTime getLocalDateTime(int column) const;
    // As Query::getDateTime: the local date-time with the offset of its date; a NULL
    // as 1970-01-01 00:00:00 UTC.
    DateTime getDateTime(int column) const;
    // A NULL as 0; InvalidConversionError for a value that is no number.
    double getFloat(int column) const;

private:
    struct Sqlite;
    STRING database;
    std::unique_ptr<Sqlite> sqlite; // on SQLite
    std::unique_ptr<Query> query;   // elsewhere
    mutable std::unordered_map<int64_t, int32_t> dayOffsets; // by day number
    // The result's column names (SQLite), and the names asked for by where their text
    // stood with the column found: a row's reader asks for the same few names again
    // and again, each time from the same literal.
    mutable std::vector<std::string> columnNames;
    struct AskedName {
        const char* text;
        std::string copy; // the text as it was asked
        int at;
    };
    mutable std::vector<AskedName> askedNames;
    mutable std::size_t nextAsked = 0; // where the search for the next name starts
};

} // namespace qor::vcl
