#pragma once
// basic_ofstream: the library's output file stream.

#include <memory>
#include <ostream>
#include <streambuf>

#include "qor/string.h"

namespace qor {

namespace detail {
class SafeSaveSession;
} // namespace detail

// The library's output file stream: writes the target through the safe-save protocol
// (qor/safe_save.h) in the given mode. close() commits the save only when every write
// and the close itself succeeded; otherwise it rolls the save back and throws. A stream
// destroyed without close() rolls the save back and never throws. In mode 2 over no
// file, rolling back removes the file the stream made (unless another file has taken
// its name since); rollbackSafeSave alone leaves it.
//
// Like the standard file stream, the constructor does not throw when the file cannot
// be opened: the caller checks the stream's state (getOpenError() gives the cause).
// beginSafeSave's own failure (mode 2's backup copy) is thrown from the constructor.
template <class CharT>
class basic_ofstream : public std::basic_ostream<CharT> {
public:
    basic_ofstream(const STRING& targetName, int safeSaveMode);
    basic_ofstream(const basic_ofstream&) = delete;
    basic_ofstream& operator=(const basic_ofstream&) = delete;
    ~basic_ofstream() override;

    // Closes the file, then commits. WriteError naming the target when a write or the
    // close failed (the save is rolled back first); commitSafeSave's failures as it
    // throws them. Nothing happens on a stream closed already.
    void close();

    bool is_open() const;
    int getOpenError() const { return openError; }
    int getSafeSaveMode() const { return safeSaveMode; }
    // Set from opening until the save is committed or rolled back.
    const STRING& getTargetName() const { return targetName; }

private:
    // Closes the file; false when it or a write before failed, with errno for the cause.
    bool closeFile(int& error);

    int safeSaveMode;
    STRING targetName;
    // The save this stream writes, from its begin to its commit or roll back.
    std::unique_ptr<detail::SafeSaveSession> session;
    // The file's buffer over the descriptor that the save opened; what it is stays in
    // the source file.
    std::unique_ptr<std::basic_streambuf<CharT>> file;
    int openError = 0;
};

extern template class basic_ofstream<char>;

} // namespace qor
