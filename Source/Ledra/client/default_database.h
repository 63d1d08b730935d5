#pragma once
// The embedded default: without an alias file the alias LEDRA is the SQLite file
// $XDG_DATA_HOME/ledra/ledra.db (qor/vcl/alias.h), and a SQLite repository keeps its
// stored files in $XDG_DATA_HOME/ledra/storage/. A fresh machine has neither; the
// client makes them on its first start, standing in for the installer.

#include "qor/string.h"

class TConfigDataModule;

// The schema description that makes the database, beside the program.
constexpr const char* schemaDescriptionFile = "LEDRA.XML";

// When there is no alias file and the default database's file does not exist: makes
// it with createSchema from the schema description under a temporary name beside it
// and renames it into place only once it is complete, never over a file that
// appeared meanwhile (another first start made it: that one is used then). Returns
// the empty text, or the failure's text with no file left behind. Does nothing in
// every other case.
qor::STRING makeDefaultDatabase(const qor::STRING& schemaFile);

// Whether the alias names a SQLite database. DatabaseError when it cannot be used.
bool isEmbeddedDatabase(const qor::STRING& aliasName);

// $XDG_DATA_HOME/ledra/storage/ (with the final '/').
qor::STRING defaultStorageFolder();

// Makes the default storage folder (mode 0700) when it is missing, stores it as the
// entry externalStorage and sets the storage root. MakeDirectoryError when it cannot
// be made; DatabaseError when it cannot be stored.
void useDefaultStorage(TConfigDataModule& config);
