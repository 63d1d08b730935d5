#pragma once
// setup.log: one line for each step and file of an installation, flushed after each,
// so that the file shows how far an interrupted installation came. Every line starts
// with the source file and line of the statement that writes it, without a separator
// between them, then ": " and the text.

#include <cstdio>

#include "qor/file.h"
#include "qor/string.h"

namespace installer {

class SetupLog {
public:
    // Creates the log new, replacing an earlier one. OpenWriteError naming it when it
    // cannot be made.
    explicit SetupLog(const qor::STRING& path);

    // One line. WriteError naming the log when it cannot be written.
    void write(const char* sourceFile, int sourceLine, const qor::STRING& text);

    const qor::STRING& path() const { return name; }

private:
    qor::STRING name;
    qor::FilePointer file;
};

} // namespace installer

// A line of the log, marked with the statement that writes it.
#define SETUP_LOG(log, text) (log).write(__FILE__, __LINE__, (text))
