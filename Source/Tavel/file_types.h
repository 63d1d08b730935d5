#pragma once
// The editor's entry "Edit XML" in the desktop's menu for XML, XSL and XSD files.

#include "qor/string.h"

// Registers the program for the three types, keeping the rest of their registration:
// what a file opens with by a double-click stays as it was. Failures are not reported;
// the desktop then goes without the entry.
void registerFileTypes(const qor::STRING& programPath);
