#pragma once
// Opening a database through an alias (qor/vcl/alias.h). Every connection gets a
// name of its own in Qt's per-process registry, so two connections of one alias can
// be open at once; a connection belongs to the thread that opened it.

#include <QSqlDatabase>

#include <ostream>

#include "qor/string.h"

namespace qor::vcl {

class DBconnector {
public:
    STRING aliasName;
    // What the login dialog last returned for this alias; empty when nothing is known.
    STRING userName;
    STRING password;

    // Opens a new connection for the alias, named aliasName "theDatabase#" and a
    // number unique in the process. A non-empty userName replaces the alias's user,
    // a non-empty password is handed to the driver (it is never written anywhere).
    // exclusive: SQLite takes locking_mode=EXCLUSIVE and its exclusive lock at once,
    // so no other connection can write (in the default journal mode, nor read) until
    // this one closes; a server database ignores it. Without a password a server that
    // asks for one refuses the connection: there is no prompt at this level. DatabaseError when the alias cannot be used or the
    // database does not open (a locked SQLite file included); nothing stays open then.
    QSqlDatabase connect(bool exclusive) const;

    // Opens a new connection as connect(false) does, but a database that does not open
    // is no exception: the handle is then invalid and failure holds the driver's own
    // words (empty when it gave none), and nothing stays open. DatabaseError when the
    // alias cannot be used.
    QSqlDatabase tryConnect(STRING& failure) const;

    // The user that connect logs in as: userName, else the alias's user, else (as the
    // PostgreSQL driver does) the login name of the process's owner. DatabaseError
    // when the alias cannot be used.
    STRING loginUserName() const;
};

// The login name of the process's owner (its effective user, from the user
// database, never $USER); empty when the system does not know it.
STRING processLoginName();

// The alias a connection of connect was opened for (the part of its name before
// "theDatabase#"); empty for a connection named otherwise.
STRING aliasOfConnection(const QSqlDatabase& connection);

// Describes the connection for a log: its parameters as lines NAME=VALUE ("DRIVER
// NAME", "DATABASE NAME", "SERVER NAME", "PORT", "USER NAME", those that are set),
// never the password; then, for a connection of an alias, "Name: " the alias,
// "Physical: " the database file or the server and "Type: " the driver, a line each.
void describeDatabase(const QSqlDatabase& connection, std::ostream& stream);

// Closes the connection, drops the handle and removes its name from Qt's registry.
// Copies of the handle held elsewhere stop working. An invalid handle is left alone.
void closeConnection(QSqlDatabase& connection);

} // namespace qor::vcl
