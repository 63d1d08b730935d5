#pragma once
// The report viewer's command line: the words it counts, the login of the first word
// (alias, user name and password), and the password hidden in the program's own
// argument memory, so that the process list does not show it while the viewer runs.

#include <QStringList>

#include "qor/string.h"

// The login of the first word: "user/password@alias", or only the alias.
struct ReportLogin {
    qor::STRING alias;
    qor::STRING userName;
    qor::STRING password;
};

// The words of the command line: the arguments after the program's name, each one word
// as the shell or the client handed it, without the empty ones.
QStringList commandWords(const QStringList& arguments);

// The word split at its first "@": the text before it is the user part and the text
// after it, up to a further "@", the alias; without "@", or with nothing after it, the
// text before it is the alias and there is no user part. The user name is the user part
// up to its first "/", the password the text after that "/" up to a further "/". Each
// piece loses its leading and trailing blanks.
ReportLogin splitLogin(const qor::STRING& word);

// Overwrites, in the argument memory of the process (what /proc/<pid>/cmdline shows),
// every byte of the first non-empty argument after the program's name that lies between
// its first "/" and its first "@" with 'x'; an argument without both is left alone.
// Call it once the arguments have been copied.
void hidePassword(int argc, char** argv);
