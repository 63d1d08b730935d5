#pragma once
// The installer's string table, shared by Setup and Uninstall: every text the user
// sees, by its id. "%s" is filled with a display name, a group name or a path.

#include "qor/string.h"

namespace installer {

struct InstallerText {
    int id;
    const char* text;
};

constexpr InstallerText installerTexts[] = {
    {100, "Error"},
    {101, "You do not have permissions, to install."},
    {102, "You do not have permissions, to uninstall."},
    {103, "Failed to read setup.xml"},
    {104, "Wrong format (missing setup) of setup.xml"},
    {105, "Wrong format (missing application) of setup.xml"},
    {107, "Wrong format (missing alias) of setup.xml"},
    {108, "Wrong format (missing uninstall) of setup.xml"},
    {109, "Wrong format (missing files) of setup.xml"},
    {110, "Failed to create alias"},
    {111, "Failed to init BDE"},
    {112, "Error creating %s"},
    {113, "Wrong format (missing resource) of setup.xml"},
    {114, "Undefined destination path. Did you try to install a 64-Bit Application on a 32-Bit System?"},
    {115, "Error creating logfile"},
    {200, "Install"},
    {201, "This will install %s on Your hard disk. Do You want to continue?"},
    {202, "Checking %s"},
    {203, "Copying %s"},
    {204, "Configuring BDE"},
    {205, "Creating Short Cuts"},
    {206, "Finished"},
    {207, "%s is now installed on Your hard disk."},
    {208, "Do You want to start it now?"},
    {300, "Uninstall"},
    {301, "This will remove %s from Your hard disk. Do You want to continue?"},
    {302, "%s removed from Your hard disk."},
    {303, "Close"},
    {304, "This will remove\r\n%s\r\nfrom Your hard disk."},
};

// The ids the code names.
constexpr int textErrorCaption = 100;
constexpr int textNoPermission = 101;
constexpr int textCannotReadDescription = 103;
constexpr int textMissingSetup = 104;
constexpr int textMissingApplication = 105;
constexpr int textMissingAlias = 107;
constexpr int textAliasNotCreated = 110;
constexpr int textEngineNotReady = 111;
constexpr int textErrorCreating = 112;
constexpr int textMissingResource = 113;
constexpr int textUndefinedDestination = 114;
constexpr int textCannotCreateLog = 115;
constexpr int textChecking = 202;
constexpr int textCopying = 203;
constexpr int textInstallCaption = 200;
constexpr int textConfirm = 201;
constexpr int textConfiguringEngine = 204;
constexpr int textCreatingShortCuts = 205;
constexpr int textFinished = 206;
constexpr int textInstalled = 207;
constexpr int textStartNow = 208;
constexpr int textNoUninstallPermission = 102;
constexpr int textMissingUninstall = 108;
constexpr int textMissingFiles = 109;
constexpr int textUninstallCaption = 300;
constexpr int textConfirmRemoval = 301;
constexpr int textRemoved = 302;
constexpr int textClose = 303;
constexpr int textWillRemove = 304;

// The description's two faults that the table has no id for.
constexpr const char* missingSourceText = "Wrong format (missing source) of setup.xml";
constexpr const char* missingDbVersionText = "Wrong format (missing dbVersion) of setup.xml";

// The text of the id; empty for an id the table lacks.
qor::STRING installerText(int id);
// The text of the id with its "%s" replaced by the argument.
qor::STRING installerText(int id, const qor::STRING& argument);

} // namespace installer
