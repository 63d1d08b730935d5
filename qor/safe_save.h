#pragma once
// File copy, the staged copy published without replacing, and the safe-save protocol
// for files that must not be lost.
//
// Safe save, by mode (qor/safe_save_mode.h; name.new and name.backup: the whole name
// with ".new" or ".backup" appended):
//   0 safeSaveInPlace (and any value other than 1-3): write the name in place; commit
//     and roll back do nothing.
//   1 safeSaveNewFile: write name.new; commit puts it under the name in one atomic rename.
//   2 safeSaveBackupFirst: copy the file to name.backup first (nothing when there is
//     no file), write the name in place; commit keeps the backup; roll back restores
//     the file from it. Without a backup roll back leaves the file as it is: it cannot
//     tell a file that was not there at begin from a backup that went missing. The
//     output stream (qor/output_file_stream.h), which knows, removes a partial file it
//     made itself.
//   3 safeSaveNewFileKeepBackup: write name.new; commit keeps the old file as
//     name.backup and puts the new one under the name in one atomic rename.
// A name that is a symbolic link saves the file the link names, with name.new and
// name.backup beside that file; the link stays.
// The writer's order: beginSafeSave; openNewFileForWrite on the name it returned;
// write; close; then commitSafeSave or rollbackSafeSave, exactly once. Two writers of
// the same name must not overlap.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <sys/types.h>

#include "qor/directory.h"
#include "qor/safe_save_mode.h"
#include "qor/string.h"

namespace qor {

// Copies the bytes and gives the copy the source's last-write time (and as access
// time the later of its last-access and last-write times). The copy is written under
// a short temporary name (".XXXXXX.tmp") in the destination's folder and renamed over
// the destination only when complete, so a failed copy leaves an existing destination
// as it was. A link as destination is followed: the copy replaces the file it names.
// An existing destination keeps its permission bits, and its owner and group where
// the caller may give them; one the caller may not write is refused, as opening it
// for writing would be. Being a new file, the copy is not seen through other hard
// links to the old destination: they keep the old bytes.
// OpenReadError / ReadError name the source; OpenWriteError / WriteError the
// destination (also when its folder cannot be written to); DateError when the times
// cannot be set (the copied bytes stay); AllocError when the copy block cannot be had.
// Safe to run on several threads at once.
void copyFile(const STRING& source, const STRING& destination);

// copyFile without flushing the copy before it takes the destination's name, for
// many files that one flush of their file system makes durable afterwards
// (FlushGroup::flush): until then a crash may leave the destination empty, never
// missing, and never half old, half new.
void copyFileUnflushed(const STRING& source, const STRING& destination);

// What a copy checks of the bytes it copies, in the same pass: onBlock sees each block
// as it is read, and verify runs once every byte is in the copy, before the copy takes
// the destination's name. What either throws passes through, with the destination as
// it was and no copy left.
struct CopyCheck {
    std::function<void(const char* bytes, std::size_t count)> onBlock;
    std::function<void()> verify;
};
// copyFile with the check.
void copyFile(const STRING& source, const STRING& destination, const CopyCheck& check);
// copyFileUnflushed with the check.
void copyFileUnflushed(const STRING& source, const STRING& destination, const CopyCheck& check);

// A copy made aside and then published under names it never replaces, for files that
// several writers number at once: a name that another writer took (or anything else
// found there) is skipped, never overwritten.
class StagedCopy {
public:
    // Sees each block of the copy as it is read, so that a digest needs no second pass.
    using BlockObserver = std::function<void(const char* bytes, std::size_t count)>;

    // Copies source into a new file in folder, showing each block to onBlock, gives it
    // the source's times as copyFile does (as they were when the source was opened: it
    // is opened once, and described from that descriptor) and flushes it to disk. The
    // file has no name until it is published (a crash before leaves nothing); where
    // the file system cannot make such a file, it has a short temporary name
    // (".XXXXXX.tmp") in folder until the object goes. The copy has exactly the
    // permission bits mode from its creation on (the umask does not narrow them; a
    // mode without write bits still lets the copy be written); without mode, 0666
    // less the umask.
    // OpenReadError (a folder too) / ReadError name the source; OpenWriteError /
    // WriteError / DateError the folder. A failure leaves no file behind; what
    // onBlock throws passes through.
    StagedCopy(const STRING& source, const STRING& folder, const BlockObserver& onBlock = {},
               std::optional<mode_t> mode = std::nullopt);
    // Closes the copy, or removes its temporary name; published names stay.
    ~StagedCopy();
    StagedCopy(const StagedCopy&) = delete;
    StagedCopy& operator=(const StagedCopy&) = delete;

    // Gives the copy the name as one more link, in one step that fails when anything
    // (a dangling link too) has the name: false then, and nothing changed. The name's
    // folder must lie on the folder's file system. makeFolder (if given) makes it when
    // it may be missing: before the link, except in a flush group for a folder that
    // took a copy of the group before (there only when the link fails other than for a
    // taken name, which is then tried once more). The folder is flushed after the link
    // (in a group: with the group). WriteError naming name for any other failure, the name then
    // left free. A copy whose every published name was removed again cannot be
    // published any more: give it its next name before removing the last.
    bool publish(const STRING& name, const std::function<void()>& makeFolder = {});

    // The bytes copied.
    int64_t size() const { return copied; }
    // The source as it was when opened (findFile's entry of it): its dates, its size.
    const DirectoryEntry& source() const { return sourceEntry; }

private:
    DirectoryEntry sourceEntry;
    int unnamed = -1;      // the copy without a name, open while the object lives
    std::string temporary; // else its temporary name, a system path
    int64_t copied = 0;
};

// Defers the flushes of the staged copies that the calling thread makes and publishes
// while the group is open: a copy is then neither flushed when it is made nor its
// folder when it is published (and the group remembers the folders that took copies,
// see publish), until flush makes all of them durable at once with one
// flush of the file system that holds them (syncfs: never per file, it flushes what
// every program wrote there). For a walk that stores many files and commits their rows
// together, after flush has returned. Groups do not nest; the thread's copies flush
// one by one again once the group is gone.
class FlushGroup {
public:
    FlushGroup();
    ~FlushGroup();
    FlushGroup(const FlushGroup&) = delete;
    FlushGroup& operator=(const FlushGroup&) = delete;

    // Flushes the file system that holds the folder. WriteError naming the folder.
    static void flush(const STRING& folder);
    // Whether a group is open on the calling thread.
    static bool isOpen();
};

// The file that a save of name reaches: name itself, or the file a symbolic link
// there names (followed as opening it would, also to a file not there yet).
STRING savedFileName(const STRING& name);

// The name the writer must open: name.new in modes 1 and 3, else the name. Mode 2
// copies an existing file to name.backup first (and throws what the copy throws), or
// removes a stale name.backup when there is no file. The backup is a fresh file of
// its own with the file's owner and permission bits: a file or a link found under
// name.backup is replaced, never written through.
STRING beginSafeSave(const STRING& name, SafeSaveMode mode);

// Opens the name that beginSafeSave(name, mode) returned for writing and returns the
// descriptor (close-on-exec). In modes 1 and 3 that is name.new, which is created
// afresh: a stale file or link of that name is unlinked (a link, never its target) and
// the file is created exclusively without following a link, so that a link planted in
// a shared folder cannot redirect the write. When the file it will replace exists,
// name.new takes that file's permission bits, and its owner and group where the caller
// may give them. In the other modes the name itself is opened in place, created or
// emptied. OpenWriteError(name, errno) on failure.
int openNewFileForWrite(const STRING& nameToWrite, SafeSaveMode mode);

// After the writer closed the file successfully. Modes 1 and 3 flush the new file to
// disk, rename it over the name (in mode 3 after keeping the old file as
// name.backup: a second hard link to it, or a fresh copy as mode 2 makes one, never
// written through a link there) and flush the folder; there is never a moment with
// no file under the name. WriteError naming the file whose step failed; the new
// content then stays under name.new.
void commitSafeSave(const STRING& name, SafeSaveMode mode);

// Instead of the commit, after the file was closed. Modes 1 and 3 remove name.new;
// mode 2 restores the file from name.backup and removes the backup (name.backup is
// kept when the restore fails), leaves the file as it is when there is no backup,
// and removes name.new. Throws what the failing step throws.
void rollbackSafeSave(const STRING& name, SafeSaveMode mode);
// The same for destructors: never throws; false when a step failed.
bool rollbackSafeSave(const STRING& name, SafeSaveMode mode, const std::nothrow_t&) noexcept;

} // namespace qor
