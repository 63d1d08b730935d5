#pragma once
// A log that only grows: a text file opened for appending, for the unattended jobs
// whose logs lie in folders that other programs may also write.

#include <sys/types.h>

#include <memory>
#include <ostream>
#include <streambuf>

#include "qor/string.h"

namespace qor {

// An output stream that appends to the file of that name, made with the permission
// bits of mode (less the umask) when missing. A symbolic link at the name is never
// followed, and only a regular file is written (a pipe is not waited on, nor a device
// opened). Every insertion reaches the file before it returns, so that a failure of
// the writer later loses no line written before.
//
// Like the standard file stream, the constructor does not throw when the file cannot
// be opened: the stream is bad then, what is written goes nowhere, and getOpenError()
// gives the cause.
class AppendingFile : public std::ostream {
public:
    AppendingFile(const STRING& name, mode_t mode);
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;
    ~AppendingFile() override;

    bool is_open() const;
    int getOpenError() const { return openError; }
    // Closes the file; false when it or a write before failed. Nothing happens, and
    // true comes back, for a stream that is not open.
    bool close();

private:
    std::unique_ptr<std::streambuf> file;
    int openError = 0;
};

} // namespace qor
