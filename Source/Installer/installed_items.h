#pragma once
// The installed-items record: the description's setup element with one last child
// uninstall, whose child files lists, in the order of the work, every file of a group
// (destination, fileMode, source), every folder the installer made (path, source) and
// every shortcut (destination, source STARTMENU). It is written as setup.xml into the
// installation folder, from which Uninstall removes the installation and a later
// Setup learns what the new version no longer holds.

#include "qor/array.h"
#include "qor/string.h"
#include "qor/xml/node.h"

namespace installer {

class SetupLog;

// The file modes of the record.
constexpr const char* fileModeNew = "new";                     // there was none; copied
constexpr const char* fileModeUpdate = "update";               // replaced: a side has no version
constexpr const char* fileModeUpdateVersion = "updateVersion"; // replaced by a higher version
constexpr const char* fileModeSkipped = "skipped";             // not copied

class InstalledItems {
public:
    // Appends uninstall and its files to the setup element, which stays the caller's.
    explicit InstalledItems(qor::xml::XmlContainer& setup);

    void addFile(const qor::STRING& destination, const char* fileMode, const qor::STRING& group);
    void addDirectory(const qor::STRING& path, const qor::STRING& group);

    qor::xml::XmlContainer& files() const { return *filesElement; }
    // Drops the uninstall element with everything recorded and appends an empty one:
    // an installation started again records each file once.
    void startAnew();
    // Drops the entries after the first count ones: a step that failed records nothing.
    void dropAfter(uint32_t count);

    // The setup element as a stand-alone document with the standard header, through
    // the safe save: a new file renamed over the old one. OpenWriteError, WriteError
    // naming the record.
    void write(const qor::STRING& recordPath) const;

private:
    qor::xml::XmlContainer& setup;
    qor::xml::XmlContainer* filesElement;
};

// Files of an earlier installation not installed again (yet), in the order read.
class ObsoleteFiles {
public:
    void add(const qor::STRING& path) { paths.elementAt(paths.size()) = path; }
    // Takes out the last entry equal to the path (with case).
    void remove(const qor::STRING& path);
    const qor::Array<qor::STRING>& list() const { return paths; }

private:
    qor::Array<qor::STRING> paths;
};

// The destinations of the file elements of an earlier record whose source is neither
// DATA nor BDE (folders and what the engine and the database groups installed are
// never obsolete). Nothing for a record that is missing or lacks setup, uninstall or
// files; a record that is no XML (the parser finds problems, or no element) counts
// as none, with a line in the log. OpenReadError when the record cannot be read.
void readInstalledItems(const qor::STRING& recordPath, ObsoleteFiles& obsolete, SetupLog& log);

} // namespace installer
