#pragma once
// Taking an installation off again from its installed-items record: the record's
// tests, the database engine's use count, the menu entries handed back to the menu
// tool, and the walk from the last recorded item to the first, so that a folder is
// emptied before it goes. A file goes with unlink (a recorded link itself, never what
// it points to), a folder with rmdir (only an empty one). The database (DATA) never
// goes; the engine's files only when no other installation uses the engine.

#include <memory>
#include <vector>

#include "Source/Installer/setup_description.h"
#include "qor/string.h"
#include "qor/xml/node.h"

namespace installer {

struct UninstallRecord {
    std::unique_ptr<qor::xml::Document> document;
    const qor::xml::Element* files = nullptr;
    AppInfo app;
    bool needBde = false;
};

// Reads the record; 0, or the id of the text its test failed with: 103 (no element),
// 104 (no setup), 105 (no application), 108 (no uninstall), 109 (no files). The file
// layer's OpenReadError when it cannot be read.
int readUninstallRecord(const qor::STRING& path, UninstallRecord& record);

// Whether the machine scope's engine key can be written.
bool engineKeyWritable();

// Counts the engine's use down and gives the count that is left: "UseCount" n ≥ 1
// becomes n − 1, and at 1 the engine key goes. An absent, unreadable, zero or negative
// count writes nothing and gives -1, so that the engine's files stay.
int countEngineDown();

// Removes the items of the files element from the last to the first and gives the
// paths that could not be removed. DATA is passed over, and BDE while the count is not
// 0. The menu's entries go through "xdg-desktop-menu uninstall" first; one that the
// tool took away is no failure.
std::vector<qor::STRING> removeRecordedItems(const qor::xml::Element& files, int engineCount);

} // namespace installer
