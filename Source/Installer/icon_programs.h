#pragma once
// The programs the icons of the description name: each icon's target is a group name,
// a separator ('\' or '/') and the program's path below that group's folder. The one
// marked main is offered at the end of an installation, the one marked dbUpd upgrades
// the database; the last marked one counts.

#include <functional>

#include "Source/Installer/setup_description.h"
#include "qor/string.h"
#include "qor/xml/node.h"

namespace installer {

struct IconFolders {
    qor::STRING installation; // PROGRAM's folder, without a trailing '/'
    qor::STRING engine;       // BDE's folder, likewise
};

struct IconPrograms {
    qor::STRING mainProgram;
    qor::STRING mainFolder;    // the program's group folder with a trailing '/'
    qor::STRING upgradeProgram;
    qor::STRING upgradeFolder;
};

// Whether an icon's main or dbUpd attribute marks it: "yes" or "true" in any case.
bool marksIcon(const qor::STRING& value);

// The icon's folder and program: PROGRAM the installation folder, BDE the engine
// folder, any other group its resolved destination (empty for a group the description
// lacks); a target without a separator lies in the installation folder. False for an
// icon without title or target.
bool iconTarget(const qor::xml::Element& icon, const AppInfo& app,
                const GroupMap& groups, const IconFolders& folders,
                qor::STRING& program, qor::STRING& folder);

// Hears of each icon that names a program, in document order.
using IconVisitor =
    std::function<void(const qor::xml::Element& icon, const qor::STRING& program, const qor::STRING& folder)>;

// The main and the upgrade program of the icons element's icon children.
IconPrograms findIconPrograms(const qor::xml::Element& icons, const AppInfo& app,
                              const GroupMap& groups, const IconFolders& folders,
                              const IconVisitor& visit = {});

} // namespace installer
