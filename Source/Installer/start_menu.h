#pragma once
// The menu entries of an installation: one desktop entry per icon and one for the
// uninstaller, in a submenu named by the start-menu field. The entries are written
// into a staging folder below the installation folder and handed to the desktop's
// own menu tool (xdg-desktop-menu, per user), which puts them where the menus look
// and writes the merged menu. Everything the tool puts on is recorded, so that
// Uninstall takes it off again; a failure stops the installation and records none
// of the entries.

#include <vector>

#include "Source/Installer/file_installation.h"
#include "Source/Installer/icon_programs.h"
#include "Source/Installer/installed_items.h"
#include "Source/Installer/setup_description.h"
#include "qor/string.h"
#include "qor/xml/node.h"

namespace installer {

// What every entry's and the menu's file name starts with (the tool wants a vendor).
constexpr const char* menuVendor = "qor-";

// One argument of an Exec= line: in double quotes when it holds a reserved character,
// with '"', '`', '$' and '\' escaped inside them; '%' doubled either way.
qor::STRING quoteExecArgument(const qor::STRING& argument);
// A value as the entry file writes it: '\', line breaks, tabs and a leading blank escaped.
qor::STRING escapeEntryValue(const qor::STRING& value);

// Writes the desktop entry of a program to the link path (Name= its file name without
// "qor-" and ".desktop"). False when the file cannot be written.
bool createShellLink(const qor::STRING& target, const std::vector<qor::STRING>& arguments,
                     const qor::STRING& linkPath, const qor::STRING& workingFolder, const qor::STRING& iconLocation);

// The submenu's name: the last part of the start-menu field.
qor::STRING menuNameOf(const qor::STRING& startMenuField);

// The user's menu folders as the tool uses them.
qor::STRING menuEntriesFolder();     // $XDG_DATA_HOME/applications
qor::STRING menuDirectoriesFolder(); // $XDG_DATA_HOME/desktop-directories
qor::STRING mergedMenusFolder();     // $XDG_CONFIG_HOME/menus/applications-merged
qor::STRING legacyEntriesFolder();   // $HOME/.gnome/apps, where the tool copies entries too
// The merged menu the tool writes for the submenu in the user's mode.
qor::STRING mergedMenuPath(const qor::STRING& menuName);

struct StartMenuPlaces {
    qor::STRING startMenu;    // the window's field
    IconFolders folders;      // installation and engine folder
};

// The staging folder of the entries below the installation folder.
qor::STRING menuStagingFolder(const qor::STRING& installation);

// Makes the entries of the icons (null: none) and the uninstaller's, installs them with
// the tool and records them; the main and upgrade program as findIconPrograms gives
// them. InstallerError text 112 with the path of a folder or entry that cannot be
// made, or of the merged menu when the tool fails; then nothing of the menu stays
// recorded.
IconPrograms installStartMenu(const qor::xml::Element* icons, const AppInfo& app, const GroupMap& groups,
                              const StartMenuPlaces& places, FileInstaller& files, InstalledItems& record,
                              ObsoleteFiles& obsolete);

// The tool's command: "install" or "uninstall", --mode user, the files. False when it
// could not be started or did not end with 0.
// In folder when one is given (the tool splits its file arguments at blanks, so it gets
// bare names there).
bool runMenuTool(const char* verb, const std::vector<qor::STRING>& files, const qor::STRING& folder = qor::STRING());

} // namespace installer
