/*
 * Installs the files of a group in two passes that share the versions read from the installed
 * files. prepareGroup compares and returns a mode, and copyGroupFiles then applies it entry by
 * entry through installFile; installGroup runs both in that order. A source file is recorded and
 * taken off the obsolete files even when it needs no copy, so an up-to-date group still enters the
 * record. The copies are flushed together once the group is through. collectDirectoryFiles stands
 * apart and lists a folder tree by absolute names, a form that pathsOf accepts.
 */
#include "Source/Installer/file_installation.h"

#include <QString>

#include <optional>

#include "Source/Installer/installer_error.h"
#include "Source/Installer/installer_texts.h"
#include "Source/Installer/setup_description.h"
#include "Source/Installer/setup_log.h"
#include "frond/version_info.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/file_security.h"
#include "qor/safe_save.h"

namespace installer {

namespace {

using qor::STRING;

// The database engine's configuration: its aliases, which a new installation must
// not take from an earlier one.
constexpr const char* engineConfiguration = "aliases.conf";

// What a path denotes (links followed) and its permission bits, from one look.
struct PathKind {
    int kind = qor::notFound;
    mode_t mode = 0;
};
// A stat that fails for whatever reason counts as not found, and so does a link whose target is
// gone, since links are followed. Whatever exists and is no folder counts as a file.
PathKind lookAt(const STRING& path)
{
    struct stat info{};
    if (qor::statFile(path, &info) != 0)
        return {};
    return {S_ISDIR(info.st_mode) ? qor::isFolder : qor::isFile, info.st_mode};
}

bool isDotEntry(const STRING& name) { return name == "." || name == ".."; }

// The two halves as one number, the most significant first; nothing without a version.
std::optional<uint64_t> versionOf(const STRING& path)
{
    uint32_t high = 0;
    uint32_t low = 0;
    if (!getFileVersion(path, high, low))
        return std::nullopt;
    return uint64_t{high} << 32 | low;
}

// A piece of a path with the path's character set: a name's bytes must reach the
// system as they came from it.
STRING pieceOf(const STRING& path, int start, int length)
{
    STRING piece = path.subString(start, length);
    piece.setCharSet(path.getCharSet());
    return piece;
}

STRING withSlash(const STRING& folder) { return folder.endsWith("/") ? folder : folder + "/"; }

} // namespace

bool getFileVersion(const STRING& path, uint32_t& mostSignificant, uint32_t& leastSignificant)
{
    const frond::ProgramVersionInfo info(QString::fromStdString(qor::systemName(path)));
    if (info.fileVersionText.isEmpty())
        return false;
    mostSignificant = uint32_t{info.major} << 16 | info.minor;
    leastSignificant = uint32_t{info.release} << 16 | info.build;
    return true;
}

void collectDirectoryFiles(qor::DirectoryList& files, const STRING& folder, const STRING& pattern)
{
    qor::DirectoryList entries;
    try {
        entries.findFiles(folder, pattern);
    } catch (const qor::LibraryException&) {
        return; // an unreadable folder adds nothing
    }
    for (auto* node = entries.getFirst(); node; node = qor::DirectoryList::getNext(node)) {
        if (isDotEntry(node->value.name))
            continue;
        qor::DirectoryEntry entry = node->value;
        entry.name = withSlash(folder) + node->value.name;
        files.addElement(entry);
        if (entry.isFolder && !qor::isSymbolicLink(entry.name))
            collectDirectoryFiles(files, entry.name, pattern);
    }
}

FileInstaller::FileInstaller(const STRING& setupFolder, SetupLog& log, InstalledItems& record, ObsoleteFiles& obsolete,
                             InstallProgress progress)
    : setupFolder(setupFolder), log(log), record(record), obsolete(obsolete), progress(std::move(progress))
{
}

STRING FileInstaller::groupFolder(const STRING& group) const
{
    return group == uninstallGroup ? setupFolder : withSlash(setupFolder) + group;
}

// Takes an entry named by its absolute path or relative to the group folder. For the folder
// "/s/DOC" and the destination "/opt/x", both "/s/DOC/a/b.txt" and "a/b.txt" give the relative
// name "a/b.txt" and the destination "/opt/x/a/b.txt". The prefix ends in '/', so "/s/DOCS/b.txt"
// is not taken for an entry of "/s/DOC". It is matched without regard to case, but the entry keeps
// its own spelling.
FileInstaller::EntryPaths FileInstaller::pathsOf(const STRING& entryName, const STRING& folder,
                                                 const STRING& destination) const
{
    const STRING prefix = withSlash(folder);
    const bool inFolder = entryName.beginsWithI(prefix.getText());
    EntryPaths paths;
    paths.relative = inFolder ? pieceOf(entryName, prefix.getLength(), entryName.getLength() - prefix.getLength())
                              : entryName;
    paths.source = inFolder ? entryName : prefix + entryName;
    paths.destination = withSlash(destination) + paths.relative;
    return paths;
}

int FileInstaller::installGroup(const STRING& group, const qor::DirectoryList& files, const STRING& destination)
{
    const int mode = prepareGroup(group, files, destination);
    copyGroupFiles(mode, group, files, destination);
    return mode;
}

int FileInstaller::prepareGroup(const STRING& group, const qor::DirectoryList& files, const STRING& destination)
{
    if (progress.status)
        progress.status(installerText(textChecking, group));
    const STRING folder = groupFolder(group);
    installedVersions.clear();
    int mode = groupUpToDate;
    for (auto* node = files.getFirst(); node; node = qor::DirectoryList::getNext(node)) {
        if (isDotEntry(node->value.name))
            continue;
        const EntryPaths paths = pathsOf(node->value.name, folder, destination);
        if (lookAt(paths.source).kind != qor::isFile)
            continue;
        if (lookAt(paths.destination).kind == qor::notFound) {
            // The pass goes on after a missing file, because a lower version found later outranks
            // it.
            mode = groupFileMissing;
            continue;
        }
        const std::optional<uint64_t> installed = versionOf(paths.destination);
        // A file without a version is kept here as well, as an empty value, so the copy pass does
        // not look for one again.
        installedVersions[paths.destination.getText()] = installed;
        if (!installed)
            continue;
        const std::optional<uint64_t> offered = versionOf(paths.source);
        // Returning at once leaves the later files' versions unread; installedVersionOf reads
        // those when it is asked for them.
        if (offered && *installed < *offered)
            return groupLowerVersion;
    }
    return mode;
}

void FileInstaller::copyGroupFiles(int mode, const STRING& group, const qor::DirectoryList& files,
                                   const STRING& destination)
{
    copiedAny = false;
    knownFolder = STRING();
    // Read once: the system tells it only through a file of its own.
    creationMask = qor::fileCreationMask();
    for (auto* node = files.getFirst(); node; node = qor::DirectoryList::getNext(node)) {
        const STRING& name = node->value.name;
        if (!isDotEntry(name)) {
            try {
                installFile(mode != groupUpToDate, name, group, destination);
            } catch (const InstallerError&) {
                // It already carries the text to show and must not be replaced by one that names
                // only the entry.
                throw;
            } catch (const qor::LibraryException&) {
                throw InstallerError(installerText(textErrorCreating, name));
            }
        }
        if (progress.step)
            progress.step();
    }
    // These versions describe the files before the copies and would be wrong from here on.
    installedVersions.clear();
    if (copiedAny)
        qor::FlushGroup::flush(destination);
}

void FileInstaller::installFile(bool copyWanted, const STRING& entryName, const STRING& group,
                                const STRING& destination)
{
    const STRING folder = groupFolder(group);
    SETUP_LOG(log, "iName=" + entryName);
    SETUP_LOG(log, "sourceOrig=" + group);
    SETUP_LOG(log, "sourcePath=" + folder);
    SETUP_LOG(log, "destinationPath=" + destination);
    const EntryPaths paths = pathsOf(entryName, folder, destination);
    SETUP_LOG(log, "name=" + paths.relative);
    SETUP_LOG(log, "source=" + paths.source);
    SETUP_LOG(log, "destination=" + paths.destination);
    const PathKind source = lookAt(paths.source);
    if (source.kind != qor::isFile)
        return;

    // This mode remains when no copy is wanted, for an existing aliases.conf, and for an installed
    // file whose version is not lower than the offered one; the entry is recorded all the same.
    const char* fileMode = fileModeSkipped;
    if (copyWanted) {
        if (!createDirectories(paths.destination, group))
            throw InstallerError(installerText(textErrorCreating, paths.destination));
        const bool installed = lookAt(paths.destination).kind != qor::notFound;
        // The relative name is compared, so this holds for the file directly in the destination,
        // not for one of that name in a folder below. A missing one is copied like any other file.
        if (!(installed && qor::CI_STRING(paths.relative) == engineConfiguration)) {
            if (progress.status)
                progress.status(installerText(textCopying, paths.destination));
            if (!installed) {
                copy(paths.source, paths.destination);
                // The copy of a new file is made 0666 less the umask: a program would
                // lose its executable bits.
                const mode_t wanted = (source.mode & 0777) & ~creationMask;
                // With the umask 022 a new copy has 0644: a source of 0755 needs the change, one
                // of 0644 does not. The mask 0777 above keeps set-user-ID and similar bits from
                // being carried over.
                if (wanted != (0666 & ~creationMask) && qor::setFileMode(paths.destination, wanted) != 0)
                    throw qor::StatWriteError(paths.destination, errno);
                fileMode = fileModeNew;
            } else {
                // Taken before the copy: the rename puts a new file under this name, and after it
                // the old owner and permission bits could no longer be read there.
                const qor::FileSecurity security(paths.destination);
                const std::optional<uint64_t> installedVersion = installedVersionOf(paths.destination);
                const std::optional<uint64_t> offeredVersion =
                    installedVersion ? versionOf(paths.source) : std::nullopt;
                if (installedVersion && offeredVersion) {
                    if (*installedVersion < *offeredVersion) {
                        const STRING backup = paths.destination + ".bak";
                        if (!createDirectories(backup, group))
                            throw InstallerError(installerText(textErrorCreating, backup));
                        // A second name, not a rename: the installed file stays in
                        // place until the copy replaces it. An earlier backup stays.
                        qor::linkFile(paths.destination, backup);
                        copy(paths.source, paths.destination);
                        fileMode = fileModeUpdateVersion;
                    }
                } else {
                    // No delete first: the copy replaces the file in one rename, so a
                    // failed copy leaves it whole.
                    copy(paths.source, paths.destination);
                    fileMode = fileModeUpdate;
                }
                security.write(paths.destination);
            }
        }
    }
    // Not reached when a copy throws: a file that could not be installed is neither recorded nor
    // taken off the obsolete files.
    record.addFile(paths.destination, fileMode, group);
    obsolete.remove(paths.destination);
}

std::optional<uint64_t> FileInstaller::installedVersionOf(const STRING& destination)
{
    const auto known = installedVersions.find(destination.getText());
    if (known == installedVersions.end())
        return versionOf(destination);
    const std::optional<uint64_t> version = known->second;
    // Each stored version serves once. After a copy it no longer fits the file, so a second entry
    // with the same destination is read afresh.
    installedVersions.erase(known);
    return version;
}

void FileInstaller::copy(const STRING& source, const STRING& destination)
{
    SETUP_LOG(log, STRING("Copy source to destination"));
    // Flushed with the whole group at its end: one flush per file would cost more
    // than the copies.
    qor::copyFileUnflushed(source, destination);
    copiedAny = true;
    SETUP_LOG(log, STRING("Copied source to destination"));
}

bool FileInstaller::createDirectories(const STRING& path, const STRING& group)
{
    // Most files go into a folder that is there: then so are its parents.
    const int last = path.searchCharBackwards('/');
    if (last <= 0)
        return true;
    const STRING parent = pieceOf(path, 0, last);
    // knownFolder saves the look at the disk for a run of files that go into one folder.
    if (parent == knownFolder || lookAt(parent).kind != qor::notFound) {
        knownFolder = parent;
        return true;
    }
    bool made = true;
    // The search starts at 1 to pass over the root, and each '/' ends one folder: "/opt/x/bin/a"
    // gives "/opt", "/opt/x" and "/opt/x/bin", but not "a" itself.
    for (int at = path.searchChar('/', 1); at > 0; at = path.searchChar('/', at + 1)) {
        const STRING folder = pieceOf(path, 0, at);
        if (qor::exists(folder) != qor::notFound)
            continue;
        record.addDirectory(folder, group);
        obsolete.remove(folder);
        try {
            qor::makeDirectory(folder);
        } catch (const qor::MakeDirectoryError&) {
            made = false;
        }
    }
    return made;
}

} // namespace installer
