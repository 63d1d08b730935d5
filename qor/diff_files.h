#pragma once
// Line comparison of two text files. Only a small record per line is held while the
// lines are matched; texts are read again from the files whenever they are needed.

#include <cstdint>
#include <string>

#include "qor/string.h"

namespace qor {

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
    ~RFILE() { close(); }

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
    friend class LineMatcher;

    // Reads the next line into `line`; returns atEnd() afterwards.
    bool readLineBytes();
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
    std::string line;        // the line last read by readLineBytes
};

// One line of a compared file.
struct DiffLine {
    int32_t line;        // from 0 in file order
    int32_t partner;     // the paired line of the other file, -1 while unpaired
    uint32_t hash;
    uint32_t occurrences; // lines of the same file with this hash
    // A second hash of the line as it is compared, so that lines whose hashes collide
    // are told apart without reading their texts again; equal lines have equal ones.
    uint32_t fingerprint;
    int64_t offset;      // of the line's first byte in its file
};

// Reads until count bytes have come or the file ends: the number read, -1 on a read error.
int readAll(int handle, int count, char* buffer);

// Every line of both files once, in file order, each as a mark, its text and LF: "  " for a
// line in both files (the first file's text), "-<" only in the first, "+>" only in the second.
// Throws OpenReadError, ReadError or AllocError.
STRING diffFiles(const STRING& file1, const STRING& file2);

namespace detail {
// The hash by which lines are matched before their texts are compared: each character
// weighed by its position, a run of white space between words adding one, white space
// at the end ignored.
uint32_t diffLineHash(const char* text, std::size_t length);
// The line's fingerprint: FNV-1a over its indentation width and its compared part,
// every white-space character taken as a blank.
uint32_t diffLineFingerprint(const char* text, std::size_t length);
} // namespace detail

} // namespace qor
