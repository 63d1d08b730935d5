#pragma once
// The program's one command without windows, "Ledra --create-database [alias]": makes
// the repository's tables, with its dbVersion, in the database of the alias (LEDRA
// without one) from the schema description beside the program, through createSchema.
// An administrator runs it once for a server database (README.md, several users);
// the database itself must exist, and one that has any of the tables already is left
// as it was.

// The option that asks for the command, as the first argument.
constexpr const char* createDatabaseOption = "--create-database";
constexpr const char* createDatabaseUsage = "Usage: Ledra --create-database [alias]";

// Whether the command line asks for the command.
bool asksToCreateDatabase(int argc, char** argv);

// Runs the command; its exit status: 0 when the tables were made (a line on stdout
// says where), 1 when they were not (the failure's text on stderr), 2 for a command
// line with more than one alias (the usage on stderr).
int runCreateDatabase(int argc, char** argv);
