// The folders of the path variables, the common application data folder and the
// common programs folder, all below the installing user's HOME.

#include <gtest/gtest.h>

#include <string>

#include "Source/Installer/install_places.h"
#include "Source/Installer/setup_description.h"
#include "tests/qor/support.h"

namespace {

using installer::resolveDestination;
using qor::STRING;
using qor_test::ScopedEnv;

// One row of the table; an empty expected text means that the variable is undefined on that
// machine.
struct PlaceCase {
    const char* variable;
    installer::PlaceTable places;
    const char* expected;
};

TEST(InstallPlaces, PathVariablesResolveBelowHome)
{
    const ScopedEnv home("HOME", "/h");
    const installer::AppInfo app{"Suite", "Maker", "2.1"};
    // Both program variables give the same folder on a 64-bit machine, while the 32-bit table
    // leaves $ProgramFiles64 undefined. The lower-case name gives nothing, so names are compared
    // with case, and a plain path such as "/tools" is not passed through but counts as undefined.
    const PlaceCase cases[] = {
        {"$ProgramFiles32", installer::placesOf64BitMachine, "/h/.local/opt/Maker/Suite"},
        {"$ProgramFiles64", installer::placesOf64BitMachine, "/h/.local/opt/Maker/Suite"},
        {"$ProgramFiles64", installer::placesOf32BitMachine, ""},
        {"$ProgramFiles32", installer::placesOf32BitMachine, "/h/.local/opt/Maker/Suite"},
        {"$VstPlugins32Bit", installer::placesOf64BitMachine, "/h/.vst3/Maker/Suite"},
        {"$VstPlugins64Bit", installer::placesOf64BitMachine, "/h/.vst3/Maker/Suite"},
        {"$VstPresets", installer::placesOf64BitMachine, "/h/.vst3/presets/Maker/Suite"},
        {"$programfiles32", installer::placesOf64BitMachine, ""},
        {"/tools", installer::placesOf64BitMachine, ""},
        {"", installer::placesOf64BitMachine, ""},
    };
    for (const PlaceCase& each : cases) {
        SCOPED_TRACE(each.variable);
        EXPECT_EQ(std::string(resolveDestination(app, each.variable, each.places).getText()), each.expected);
    }
    // Without a third argument the function takes its default table, which must know the 32-bit
    // variable too.
    EXPECT_EQ(std::string(resolveDestination(app, "$ProgramFiles32").getText()), "/h/.local/opt/Maker/Suite")
        << "this machine's table";
}

TEST(InstallPlaces, WithoutAnAbsoluteHomeNothingIsDefined)
{
    const installer::AppInfo app{"Suite", "Maker", "2.1"};
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // let the compiler deduce it.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        SCOPED_TRACE(value ? value : "(unset)");
        const ScopedEnv home("HOME", value);
        EXPECT_TRUE(resolveDestination(app, "$ProgramFiles32").isEmpty());
        EXPECT_TRUE(resolveDestination(app, "$VstPresets").isEmpty());
    }
}

TEST(InstallPlaces, CommonFoldersAreTheUsersDataFolder)
{
    const ScopedEnv home("HOME", "/h");
    // Unset first, because a value inherited from the environment would take the place of the
    // fallback below HOME.
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(installer::getCommonAppDataDir(), "/h/.local/share");
    EXPECT_EQ(installer::getCommonProgramsDir(), "/h/.local/share/applications");
    // The variable now wins over HOME, and its slash at the end is dropped: "/data/" gives
    // "/data", and the programs folder follows it.
    data.set("/data/");
    EXPECT_EQ(installer::getCommonAppDataDir(), "/data");
    EXPECT_EQ(installer::getCommonProgramsDir(), "/data/applications");
}

} // namespace
