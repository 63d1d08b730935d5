#pragma once
// The run's own folder of a database benchmark: a new temporary folder as the user's
// configuration, runtime and data folder, with the alias file written there, so that
// the alias file, the scripts and the personal key pair are the run's own.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace bench {

// Makes "/tmp/<prefix>-XXXXXX" and writes the alias file's groups, in which "%s"
// stands for the folder; exits when the folder cannot be made.
inline std::string runFolder(const char* prefix, std::string aliasGroups)
{
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const std::string folder = pattern;
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME"})
        ::setenv(variable, folder.c_str(), 1);
    std::filesystem::create_directories(folder + "/qor");
    for (std::size_t at = aliasGroups.find("%s"); at != std::string::npos; at = aliasGroups.find("%s", at))
        aliasGroups.replace(at, 2, folder);
    FILE* aliases = std::fopen((folder + "/qor/aliases.conf").c_str(), "w");
    std::fputs(aliasGroups.c_str(), aliases);
    std::fclose(aliases);
    return folder;
}

} // namespace bench
