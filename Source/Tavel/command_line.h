#pragma once
// The editor's command line: one file, in double quotes when its path holds blanks.

#include <QStringList>

#include "qor/string.h"

// The path the arguments name: all of them joined by one blank (an unquoted path with
// blanks arrives as several words), without a leading double quote and without the
// last character when that is one. Empty for none.
qor::STRING commandLinePath(const QStringList& arguments);
