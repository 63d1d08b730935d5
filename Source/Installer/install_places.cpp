/*
 * Works out the folders an installation goes to and whether a registry key can be written. A path
 * variable is looked up in a place table and its folder is joined to the user's home; unless the
 * caller hands in a table, the pointer size of the build picks it. An empty string means that no
 * folder is known.
 */
#include "Source/Installer/install_places.h"

#include <cstdlib>

#include "Source/Installer/setup_description.h"
#include "qor/file.h"
#include "qor/vcl/registry.h"

namespace installer {

namespace {

// An environment variable that holds an absolute path, without its trailing '/'.
qor::STRING absoluteFolderOf(const char* variable)
{
    const char* value = std::getenv(variable);
    if (!value || value[0] != '/')
        return qor::STRING();
    qor::STRING folder(value);
    while (folder.getLength() > 1 && folder.endsWith("/"))
        folder.setLength(folder.getLength() - 1);
    return folder;
}

} // namespace

bool keyWritable(const qor::vcl::Registry& key)
{
    qor::STRING path = key.fileName();
    if (path.isEmpty())
        return false;
    // Climbs to the nearest ancestor that exists: with /home/u/a/b missing and /home/u/a missing
    // too, /home/u is judged. A path that reaches the root without a hit, or has no slash, counts
    // as not writable.
    while (qor::exists(path) == qor::notFound) {
        const int slash = path.searchCharBackwards('/');
        if (slash <= 0)
            return false;
        path = path.leftString(slash);
    }
    return qor::mayWrite(path);
}

PlaceTable machinePlaces()
{
    if constexpr (sizeof(void*) == 4)
        return placesOf32BitMachine;
    return placesOf64BitMachine;
}

qor::STRING resolveDestination(const AppInfo& app, const qor::STRING& variable, PlaceTable places)
{
    const qor::STRING home = absoluteFolderOf("HOME");
    if (home.isEmpty())
        return qor::STRING();
    for (const PathVariable& place : places) {
        if (!(variable == place.name))
            continue;
        if (!place.belowHome)
            return qor::STRING();
        return home + "/" + place.belowHome + "/" + app.author + "/" + app.title;
    }
    return qor::STRING();
}

qor::STRING getCommonAppDataDir() { return qor::getAppDataFolder(); }

qor::STRING getCommonProgramsDir()
{
    const qor::STRING data = getCommonAppDataDir();
    return data.isEmpty() ? data : data + "/applications";
}

} // namespace installer
