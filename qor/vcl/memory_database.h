#pragma once
// A private SQLite database in memory, for a window's rows that live only while it
// shows them (an in-memory client data set): nothing goes to disk, its connection has
// a name of its own, and everything is gone with the object. It belongs to the thread
// that made it.

#include <QSqlDatabase>
#include <QString>

#include <initializer_list>

namespace qor::vcl {

class MemoryDatabase {
public:
    // Opens the database and runs the statements that make its tables. DatabaseError
    // "Database Open Failed" or "Database Query Failed" with the driver's words.
    explicit MemoryDatabase(std::initializer_list<const char*> createStatements);
    // The models made on the connection must be gone first.
    ~MemoryDatabase();
    MemoryDatabase(const MemoryDatabase&) = delete;
    MemoryDatabase& operator=(const MemoryDatabase&) = delete;

    QSqlDatabase connection() const { return QSqlDatabase::database(name, false); }

private:
    QString name;
};

} // namespace qor::vcl
