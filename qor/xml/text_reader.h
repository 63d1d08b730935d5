#pragma once
// The character source of the markup readers: one character at a time from a byte
// stream, with line and column counts, UTF-8 decoding into Windows-1252 when the
// encoding is "UTF-8", and the list of problems the readers found.

#include <istream>

#include "qor/array.h"
#include "qor/string.h"

namespace qor {

class TextReader {
public:
    // Opens the file and owns the stream; OpenReadError naming the file when it cannot
    // or when it is a folder.
    explicit TextReader(const STRING& fileName);
    // Reads a stream that stays the caller's; the name serves the messages only.
    TextReader(std::istream& input, const STRING& fileName);
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;
    ~TextReader();

    // The next character; 0 at the end of the input.
    char getNextChar();
    // The first character outside the library's white space; 0 at the end.
    char skipBlanks();
    // The characters up to the delimiter or the end; the delimiter is consumed.
    STRING readUntil(char delimiter);
    // Each problem as the file name (a blank without one), the entry and a line feed.
    STRING getErrors() const;

    // Good while the input has met neither its end nor a failure.
    bool isGood() const { return stream->good(); }

    // The readers use these directly.
    CI_STRING encoding;          // only "UTF-8" (any case) changes the reading
    bool ownsStream = false;
    bool unconvertible = false;  // a decoded character had no Windows-1252 byte
    std::istream* stream;
    Array<STRING> errors;        // "line.column: message", in the order found
    STRING fileName;
    int line = 1;
    int column = 0;
};

} // namespace qor
