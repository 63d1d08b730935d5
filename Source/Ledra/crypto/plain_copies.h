#pragma once
// Where decrypted documents and containers in passing lie when no folder of the user
// is named: below the user's private temporary folder, never in a shared one.
//   - plain-<pid>/ holds the plain copies this process wrote (mode 0700); it goes
//     when the process ends, and the first use removes those of processes gone.
//   - A scratch folder, made exclusively for one operation, holds a container on its
//     way into or out of the storage folder and goes with the operation.

#include "qor/string.h"

// The path of this process's plain-copy folder with a trailing '/', made on first use.
// qor::MakeDirectoryError when it cannot be made or something else has its name.
qor::STRING plainCopyFolder();

// Removes the plain-copy folders of processes that no longer run.
void removeStalePlainCopyFolders();

// A fresh folder of mode 0700 in the private temporary folder, removed with
// everything in it when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder's path with a trailing '/'.
    const qor::STRING& path() const { return folder; }

private:
    qor::STRING folder;
};
