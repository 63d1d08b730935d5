#pragma once
// RFILE: the buffered line reader of the file comparison (qor/diff_files.h).

#include <cstdint>
#include <string>
#include <string_view>

#include "qor/string.h"

namespace qor {

namespace detail {
class LineMatcher;
} // namespace detail

// A buffered reader of one file that splits it into lines by the first line end it meets.
class RFILE {
public:
    static constexpr int bufferSize = 10240;

    // How lines end in the file; fixed by the first line end read after open().
    enum LineEnd : int32_t {
        unknownLineEnd = -1,
        crLineEnd = 0,
        lfLineEnd = 1,
        crLfLineEnd = 2,
        lfCrLineEnd = 3,
    };

    RFILE() = default;
    RFILE(const RFILE&) = delete;
    RFILE& operator=(const RFILE&) = delete;
    ~RFILE();

    // Closes a file held before; throws OpenReadError when the file cannot be opened.
    void open(const STRING& name);
    void close();

    // The next byte as a signed 8-bit value, not consumed; -1 with the end flag set when
    // no data is left (a byte 0xFF is -1 too: the end flag tells them apart).
    // Throws ReadError when the file cannot be read.
    int readChar();
    // The next line without its line end. A line ended by a line end counts even when
    // empty; at the end of the data the result is empty and atEnd() is true.
    STRING readLine();

    bool atEnd() const { return endFlag; }
    int32_t getLineEnd() const { return lineEnd; }

private:
    friend class detail::LineMatcher;

    // The next line's bytes, valid until the next read: in the buffer when the line lies
    // there up to a line end told without a refill, else collected in `line`.
    std::string_view nextLine();
    // Where the next unread byte lies in the file.
    int64_t tell() const { return bufferStart + position; }
    // Makes offset the next byte to read, keeping the buffer when it holds that byte.
    void seek(int64_t offset);
    // Fills the buffer from the file's current position, which is bufferStart.
    void fill();
    // Consumes the next byte when it is c.
    bool nextIs(char c);
    // After a line-end byte whose kind alone is `alone` and, followed by `other`, `paired`:
    // whether it ends the line (fixing the kind on the first line end).
    bool endsLine(char other, int32_t alone, int32_t paired);

    bool endFlag = true;
    int handle = -1;
    int32_t position = 0;
    int32_t count = 0;
    int32_t lineEnd = unknownLineEnd;
    char buffer[bufferSize];
    int64_t bufferStart = 0; // file offset of buffer[0]
    std::string line;        // a line that nextLine could not leave in the buffer
    bool lineHigh = false;   // the line last read holds a byte of 0x80 or more
    // The buffer of the line readLine returned last, of which the reader keeps a share:
    // once the caller has let its STRING go, the next line is written into it instead of
    // a block taken from the heap and given back for every line.
    STRING::Buffer* returned = nullptr;
    std::size_t returnedRoom = 0; // the bytes of its block
    void dropReturned();
};

// Reads until count bytes have come or the file ends: the number read, -1 on a read error.
int readAll(int handle, int count, char* buffer);

} // namespace qor
