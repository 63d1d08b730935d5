#pragma once
// Installing the files of a group: a comparison pass decides whether the group needs
// copying at all, then a copy pass handles each file and records it. A missing file
// is copied; an existing one is replaced only by a higher file version, or whenever
// one side has no version; one replaced for its version keeps its old bytes under
// the name with ".bak" appended. The installed file is never missing in between: the
// copy takes its name in one rename, the backup is a second name of the old file. A
// replaced file keeps its permission bits, owner and group; a new one takes the
// source's permission bits less the umask (programs stay executable). Every folder
// the installer makes is recorded, parents first, so that Uninstall can remove it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <sys/types.h>

#include "Source/Installer/installed_items.h"
#include "qor/directory.h"
#include "qor/string.h"

namespace installer {

class SetupLog;

// What the comparison pass found (installGroup's and prepareGroup's result).
constexpr int groupUpToDate = 0;     // nothing needs copying
constexpr int groupFileMissing = 1;  // a destination file is missing
constexpr int groupLowerVersion = 2; // an installed file has a lower file version

// A program's file version, major·65536 + minor and release·65536 + build, read from
// the version block its build compiled in, without running it. False for a file
// without the block (a script, a program built without one, any other file).
bool getFileVersion(const qor::STRING& path, uint32_t& mostSignificant, uint32_t& leastSignificant);

// Adds every entry below the folder, in any depth, under its absolute path ("." and
// ".." left out), the folders too; an empty pattern takes every entry. A symbolic
// link to a folder is listed but not entered (one to a folder above would never
// end); a folder that cannot be read is passed over.
void collectDirectoryFiles(qor::DirectoryList& files, const qor::STRING& folder, const qor::STRING& pattern);

// What the window shows while a group is installed; either may be empty.
struct InstallProgress {
    std::function<void(const qor::STRING& text)> status; // "Checking ...", "Copying ..."
    std::function<void()> step;                          // once per entry of a list
};

class FileInstaller {
public:
    // The group folders lie in the setup folder (the group "." is the setup folder
    // itself). The log, the record and the obsolete files stay the caller's.
    FileInstaller(const qor::STRING& setupFolder, SetupLog& log, InstalledItems& record, ObsoleteFiles& obsolete,
                  InstallProgress progress = {});

    // prepareGroup, then copyGroupFiles with its mode; returns the mode.
    int installGroup(const qor::STRING& group, const qor::DirectoryList& files, const qor::STRING& destination);
    // The comparison pass: groupLowerVersion at the first installed file with a lower
    // version than its source, else groupFileMissing when a destination file is
    // missing, else groupUpToDate.
    int prepareGroup(const qor::STRING& group, const qor::DirectoryList& files, const qor::STRING& destination);
    // installFile for every entry but "." and "..", copying unless the mode is
    // groupUpToDate; the progress steps for every entry. A library error inside
    // becomes InstallerError "Error creating <entry>". The copies are made durable
    // together, by one flush of the destination's file system at the end
    // (WriteError naming the destination when it fails).
    void copyGroupFiles(int mode, const qor::STRING& group, const qor::DirectoryList& files,
                        const qor::STRING& destination);
    // One entry: logged; nothing more for one that is no file in the setup folder;
    // else copied as wanted and recorded with its file mode. An existing aliases.conf,
    // the database engine's alias file, is never replaced.
    void installFile(bool copyWanted, const qor::STRING& entryName, const qor::STRING& group,
                     const qor::STRING& destination);
    // Makes the missing folders on the way to the path (its last part is a file name),
    // recording each before it is made, parents first. False when making one failed;
    // the others are still made.
    bool createDirectories(const qor::STRING& path, const qor::STRING& group);

    // The group's folder in the setup folder.
    qor::STRING groupFolder(const qor::STRING& group) const;

private:
    struct EntryPaths {
        qor::STRING relative;
        qor::STRING source;
        qor::STRING destination;
    };
    EntryPaths pathsOf(const qor::STRING& entryName, const qor::STRING& folder, const qor::STRING& destination) const;
    void copy(const qor::STRING& source, const qor::STRING& destination);
    // The version the comparison pass read for the installed file, else read now.
    std::optional<uint64_t> installedVersionOf(const qor::STRING& destination);

    qor::STRING setupFolder;
    SetupLog& log;
    InstalledItems& record;
    ObsoleteFiles& obsolete;
    InstallProgress progress;
    bool copiedAny = false; // in the group being copied
    mode_t creationMask = 0; // the umask, while a group is copied
    qor::STRING knownFolder; // the folder the last file went into, there then
    // The installed files' versions as the comparison pass found them, by path: each
    // is read once per group.
    std::unordered_map<std::string, std::optional<uint64_t>> installedVersions;
};

} // namespace installer
