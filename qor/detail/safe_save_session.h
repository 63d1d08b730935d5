#pragma once
// For the library's own use: one save by the safe-save protocol (qor/safe_save.h) as one
// object, from its begin to its commit or roll back. beginSafeSave, openNewFileForWrite,
// commitSafeSave, rollbackSafeSave and the output file stream are thin users of it.

#include <new>
#include <optional>
#include <string>
#include <sys/types.h>

#include "qor/safe_save_mode.h"
#include "qor/string.h"

namespace qor::detail {

class SafeSaveSession {
public:
    // Resolves the name through a link (savedFileName); nothing happens on disk yet.
    SafeSaveSession(const STRING& name, SafeSaveMode mode);
    SafeSaveSession(const SafeSaveSession&) = delete;
    SafeSaveSession& operator=(const SafeSaveSession&) = delete;

    // The file the save reaches (savedFileName), and the name the writer opens:
    // name.new in modes 1 and 3, else the file's name.
    const STRING& fileName() const { return name; }
    STRING nameToWrite() const;

    // What beginSafeSave does (mode 2's backup), noting whether a file was there.
    void begin();
    // Opens nameToWrite() for writing (openNewFileForWrite); in mode 2 over no file it
    // notes the identity of the file it made.
    int open();
    // What commitSafeSave and rollbackSafeSave do. Rolling back also removes the file
    // that open() made in mode 2 over no file, unless another file has taken its name
    // since; the nothrow form does that also when a step before failed.
    void commit();
    void rollback();
    bool rollback(const std::nothrow_t&) noexcept;

    // openNewFileForWrite for a name to write given on its own.
    static int openToWrite(const STRING& nameToWrite, SafeSaveMode mode);

private:
    struct FileId {
        dev_t device;
        ino_t inode;
    };

    void restore();
    void removeCreatedFile() noexcept;

    SafeSaveMode mode;
    // The file the save reaches, and its system name.
    STRING name;
    std::string file;
    bool fileWasThere = false;
    std::optional<FileId> createdFile;
};

} // namespace qor::detail
