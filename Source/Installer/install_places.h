#pragma once
// Where an installation goes on this system: the folders of the path variables a
// group's destination names, the common application data folder and the common
// programs folder, all inside the folders of the user who installs (nothing needs
// root, and the programs read that user's alias file).
//
// One table holds every path variable with its folder below $HOME; a variable the
// table lacks (or holds without a folder, $ProgramFiles64 on a 32-bit machine) is
// undefined, as is every variable without an absolute $HOME. Tests hand in tables of
// their own.

#include <span>

#include "qor/string.h"

namespace qor::vcl {
class Registry;
}

namespace installer {

struct AppInfo;

// Whether the open key of the registry can be written: its settings file, or, while
// there is none, the nearest folder on its way that exists.
bool keyWritable(const qor::vcl::Registry& key);

struct PathVariable {
    const char* name;       // as a group's destination writes it, compared with case
    const char* belowHome;  // the folder below $HOME; null: undefined on this machine
};

constexpr PathVariable placesOf64BitMachine[] = {
    {"$ProgramFiles32", ".local/opt"},
    {"$ProgramFiles64", ".local/opt"},
    {"$VstPlugins32Bit", ".vst3"},
    {"$VstPlugins64Bit", ".vst3"},
    {"$VstPresets", ".vst3/presets"},
};
constexpr PathVariable placesOf32BitMachine[] = {
    {"$ProgramFiles32", ".local/opt"},
    {"$ProgramFiles64", nullptr},
    {"$VstPlugins32Bit", ".vst3"},
    {"$VstPlugins64Bit", ".vst3"},
    {"$VstPresets", ".vst3/presets"},
};

using PlaceTable = std::span<const PathVariable>;
// The table of the machine this program was built for.
PlaceTable machinePlaces();

// The folder of the path variable with "/" author "/" title appended; empty when the
// variable is undefined (any other text, a literal path included).
qor::STRING resolveDestination(const AppInfo& app, const qor::STRING& variable,
                               PlaceTable places = machinePlaces());

// $XDG_DATA_HOME (an absolute one), else $HOME/.local/share; empty without either.
qor::STRING getCommonAppDataDir();
// The folder of the start menu's entries: getCommonAppDataDir()/applications, empty
// when that is.
qor::STRING getCommonProgramsDir();

} // namespace installer
