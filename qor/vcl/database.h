#pragma once
// A database opened under a name of its own ("ledraDB" for the alias LEDRA), and the
// calling thread's connection to it. Qt's connections belong to the thread that
// opened them: the thread that opens the database uses that connection; any other
// thread gets a clone of it on first use, opened in that thread. A guard that each
// thread holds (thread-local) closes the thread's clones and removes them from Qt's
// registry when the thread ends, after all its queries are gone; a worker that must
// have them gone when its job ends holds a WorkerConnectionGuard.
//
// Every connection is prepared the same way when it opens: SQLite waits for a
// writer's lock (busy timeout) instead of answering "database is locked" at once and
// runs in WAL mode, so readers and one writer work side by side; a PostgreSQL session
// takes the process's time zone.

#include <QSqlDatabase>

#include "qor/string.h"
#include "qor/vcl/db_connector.h"

namespace qor::vcl {

// How long a SQLite connection waits for another connection's write lock.
constexpr int sqliteBusyTimeoutMs = 30000;

class Database {
public:
    Database(const STRING& aliasName, const STRING& databaseName);
    // Closes the database when it is open.
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const STRING& databaseName() const { return name; }
    // The alias and, once the login dialog has asked, the user and password.
    DBconnector connector;

    // Opens the database in the calling thread, which owns this connection from then
    // on. false with the failure's words when it does not open: the driver's own
    // text (empty when it gave none), or the message of an alias that cannot be used.
    // Opening an open database does nothing. DatabaseError "Database Name In Use"
    // when another open database has the same name.
    virtual bool tryOpen(STRING& failure);
    // The same; DatabaseError "Database Open Failed" with the failure's words.
    void open();
    // Closes the connection, on the thread that opened it once its queries there are
    // gone (Qt's rule for removing a connection). Clones that other threads hold are
    // closed by those threads when they next ask for the database (which is then
    // refused) or when they end.
    void close();
    bool isOpen() const { return opened; }

private:
    STRING name;
    bool opened = false;
    QSqlDatabase connection;
};

// The calling thread's connection to the database of that name: the one the thread
// opened, else the thread's own clone, made on first use (and made anew after the
// database was closed and opened again). DatabaseError "Database Not Open" when no
// open database has the name; "Database Open Failed" when the clone does not open.
QSqlDatabase threadConnection(const STRING& databaseName);

// Held by a worker for the whole of its job: when it goes, the clones that the calling
// thread made are closed and removed from Qt's registry at once, not only when the
// system thread ends, so that whoever learns of the job's end finds them gone. The
// thread's queries and transaction scopes must be gone first; a connection the thread
// opened itself stays open.
class WorkerConnectionGuard {
public:
    WorkerConnectionGuard() = default;
    ~WorkerConnectionGuard();
    WorkerConnectionGuard(const WorkerConnectionGuard&) = delete;
    WorkerConnectionGuard& operator=(const WorkerConnectionGuard&) = delete;
};

} // namespace qor::vcl
