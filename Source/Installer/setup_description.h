#pragma once
// The installation description setup.xml of the setup folder: the application, its
// groups of files with their path variables, the database engine's settings and the
// start menu's folder, read and tested before anything is installed.
//
// The setup folder holds setup.xml, one folder per group named like the group
// (PROGRAM for the main group), BDE and DATA, and the uninstall.* files. A group
// installs every file below its folder; its file elements count the work and make the
// group known. A file's source takes '/' and '\' as separators; one starting with
// '/' stands for itself, any other is read against the setup folder.

#include <memory>

#include "qor/array.h"
#include "qor/sorted_array.h"
#include "qor/string.h"
#include "qor/xml/node.h"

namespace installer {

// The groups the record names besides the description's own.
constexpr const char* programGroup = "PROGRAM";
constexpr const char* bdeGroup = "BDE";
constexpr const char* dataGroup = "DATA";
constexpr const char* startMenuGroup = "STARTMENU";
constexpr const char* uninstallGroup = ".";

struct AppInfo {
    qor::STRING title;
    qor::STRING author;
    qor::STRING version;

    // title, a blank, version: what the messages call the application.
    qor::STRING displayName() const { return title + " " + version; }
};

struct GroupInfo {
    qor::STRING destination;            // the path variable as written
    qor::Array<qor::CI_STRING> files;   // absolute sources of its file elements, in order
};

// By group name, case-sensitive (STRING::compare); a lookup creates a missing group.
using GroupMap = qor::PairMap<qor::STRING, GroupInfo>;

// Appends the sources of the element's file children to the group's files (creating
// the group for each one); a file without source is skipped.
void readGroupFiles(GroupMap& groups, const qor::STRING& descriptionPath, const qor::xml::Element& element,
                    const qor::STRING& group);
// The PROGRAM group from source's own file children, then every group child in
// document order: a later group of the same name replaces the destination and adds
// its files.
void readSourceGroups(GroupMap& groups, const qor::xml::Element& source, const qor::STRING& descriptionPath);

// The absolute path of a file element's source.
qor::STRING sourcePath(const qor::STRING& descriptionPath, const qor::STRING& source);

// Whether a parsed document holds any element: the parser yields a document for any
// bytes, and one without an element was no XML.
bool holdsAnElement(const qor::xml::Element& document);

// "SOFTWARE\" author "\" title: the installation's key of the machine registry.
qor::STRING appRegistryKey(const AppInfo& app);

struct SetupDescription {
    std::unique_ptr<qor::xml::Document> document;
    qor::xml::XmlContainer* setup = nullptr; // becomes the installed-items record
    AppInfo app;
    GroupMap groups;
    bool hasBde = false;      // the database engine and the database are installed
    qor::STRING aliasName;
    qor::STRING bdeResource;
    int dbVersion = 0;
    bool hasIcons = false;
    qor::STRING iconsGroup;   // the start menu's folder
};

// Reads and tests the description. The failures, each an InstallerError with the
// text of its box unless named otherwise, in this order: OpenReadError when the file
// cannot be read; text 103 for a file without any element; the parser's first problem;
// no setup element (104), no application (105), no source; with bde: no AliasName
// (107), no dbVersion, no RESOURCE (113), then BadNumericFormatError for a dbVersion
// that is not decimal; last text 112 with the path of a file element's source that
// is no file, so that nothing is copied from a description naming one.
SetupDescription readSetupDescription(const qor::STRING& path);

} // namespace installer
