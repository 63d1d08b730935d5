#pragma once
// Database aliases: a name that stands for a driver and a database. They live in
// the alias file $XDG_CONFIG_HOME/qor/aliases.conf (XDG_CONFIG_HOME defaults to
// ~/.config), an INI file with one group per alias:
//
//   [LEDRA]
//   driver=QPSQL
//   database=ledra
//   host=db.example.org
//   port=5432
//   user=ledra
//
// driver is QSQLITE or QPSQL; database the SQLite file or the PostgreSQL database;
// host, port and user serve PostgreSQL, and where they are empty its driver takes
// the local socket, its default port and the login name. The file never holds a
// password: a password key is not read. A value holding a ',' must be quoted
// ("a,b"). Without the file the one alias is LEDRA, SQLite in
// $XDG_DATA_HOME/ledra/ledra.db; a file that exists is authoritative (only the
// program's own aliases, ProgramAlias below, come before it).

#include "qor/string.h"

namespace qor::vcl {

struct Alias {
    STRING name;
    STRING driver; // "QSQLITE" or "QPSQL"
    STRING database;
    STRING host;
    int port = -1; // -1: the driver's default
    STRING user;
};

// The per-user configuration folder: $XDG_CONFIG_HOME when it is absolute, else
// ~/.config; empty when neither is known. Never ends with '/'.
STRING userConfigFolder();

// The alias file's path; empty when neither XDG_CONFIG_HOME nor HOME is known.
STRING aliasFilePath();

// The alias of that name (the group's name as written). Without an alias file,
// LEDRA is the SQLite default and its folder is made (mode 0700) when missing.
// DatabaseError: "Unknown Alias: " and the name; "Bad Alias: " and the name for a
// driver other than QSQLITE and QPSQL, a missing database, a port that is no number
// from 1 to 65535, or an unquoted ','; "Bad Alias File: " and the path for a file
// that cannot be read as INI.
// An alias found before the alias file while it is defined: one that the program
// defines for itself, such as the database it makes under a temporary name before the
// database exists under its own.
Alias findAlias(const STRING& aliasName);

// ---- The alias file's own entries, as the installer keeps them ----

// Whether the alias file has a group of that name (an alias used only by default, or
// defined by the program, is not in it). DatabaseError "Bad Alias File" when the file
// exists but cannot be read as INI.
bool aliasInFile(const STRING& aliasName);
// The folder of the alias's database as the file gives it: for a QSQLITE alias the
// folder of its database file, empty for any other driver, a database without a
// folder, or an alias the file lacks. The errors of aliasInFile.
STRING aliasPhysicalPath(const STRING& aliasName);
// Adds the alias to the alias file, or replaces its group there; the other groups and
// lines stay as they are. The file and its folder are made when missing, the file is
// put in place through the safe save. DatabaseError "Bad Alias" for a name or value
// that the file cannot hold (empty, or with a line break, '[' or ']' in the name);
// the file layer's errors (OpenReadError, OpenWriteError, WriteError) naming it.
void writeAlias(const Alias& alias);
// Takes the alias's group out of the alias file; nothing for one the file lacks.
// The file layer's errors as for writeAlias.
void deleteAlias(const STRING& aliasName);

// Defines the alias for the object's lifetime (the name must not be defined twice at
// once); findAlias finds it on every thread.
class ProgramAlias {
public:
    explicit ProgramAlias(const Alias& alias);
    ~ProgramAlias();
    ProgramAlias(const ProgramAlias&) = delete;
    ProgramAlias& operator=(const ProgramAlias&) = delete;

private:
    STRING name;
};

} // namespace qor::vcl
