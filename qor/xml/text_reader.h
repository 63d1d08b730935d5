#pragma once
// The character source of the markup readers: one character at a time from a byte
// input, with line and column counts, UTF-8 decoding into Windows-1252 when the
// encoding is "UTF-8", and the list of problems the readers found.
//
// The input is taken into memory whole when it is first read (a file at construction),
// so that the readers can also take runs of characters at once: readUpTo, readUntilChar
// and readUntilMark count lines and columns exactly as reading the same characters one
// by one would.

#include <cstddef>
#include <cstring>
#include <istream>
#include <string>
#include <string_view>

#include "qor/array.h"
#include "qor/charset.h"
#include "qor/detail/byte_scan.h"
#include "qor/string.h"

namespace qor {

// A set of bytes, for the scans of the readers.
class ByteSet {
public:
    // The bytes of chars; with cWhiteSpace also tab, LF, VT, FF, CR and blank (not 0xA0);
    // with nul also the byte 0.
    constexpr explicit ByteSet(const char* chars, bool cWhiteSpace = false, bool nul = false) : member{}
    {
        for (; *chars; ++chars)
            member[static_cast<unsigned char>(*chars)] = true;
        if (cWhiteSpace)
            for (char c : {'\t', '\n', '\v', '\f', '\r', ' '})
                member[static_cast<unsigned char>(c)] = true;
        member[0] = nul;
        int count = 0;
        for (int c = 0; c < 256; ++c)
            if (member[c]) {
                ++count;
                only = c;
            }
        if (count != 1)
            only = -1;
    }
    constexpr bool contains(char c) const { return member[static_cast<unsigned char>(c)]; }
    // The one byte of a set of one, else -1: such a set is searched for with memchr.
    constexpr int single() const { return only; }

private:
    bool member[256];
    int only = -1;
};

namespace detail {
// The line feeds that a scan passed: how many, and where the last one was.
struct LineFeeds {
    int count = 0;
    const char* last = nullptr;

    void add(const char* at)
    {
        ++count;
        last = at;
    }
    void note(const char* at)
    {
        if (*at == '\n')
            add(at);
    }
};

// The first stop byte from p on (or end), scanned in blocks for it and for line feeds at
// once; the line feeds before it are counted in feeds.
inline const char* passCountingLineFeeds(const char* p, const char* end, char stop, LineFeeds& feeds)
{
    while ((p = findFirstOf(p, end, stop, '\n')) != end && *p != stop)
        feeds.add(p++);
    return p;
}
} // namespace detail

class TextReader {
public:
    // Opens the file and reads it whole; OpenReadError naming the file when it cannot be
    // opened or is not a regular file (a folder, a pipe or a device would never end or
    // never start).
    explicit TextReader(const STRING& fileName);
    // Reads a stream that stays the caller's, whole, when the first character is needed;
    // the name serves the messages only.
    TextReader(std::istream& input, const STRING& fileName);
    // Reads the text, taken over whole; the name serves the messages only.
    TextReader(std::string&& text, const STRING& fileName);
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;
    ~TextReader();

    // The next character; 0 at the end of the input (and for a NUL byte).
    char getNextChar();
    // The character that getNextChar or skipBlanks returned last goes back into the input
    // and its count is taken back; nothing happens when that read met the end.
    void putBack();
    // The first character outside the library's white space; 0 at the end.
    char skipBlanks();
    // Passes the library's white space as skipBlanks does, leaving the character after it
    // unread (as skipBlanks and putBack would).
    void skipWhiteSpace();
    // The characters up to the delimiter or the end; the delimiter is consumed. NUL
    // bytes are left out.
    STRING readUntil(char delimiter);
    // Each problem as the file name (a blank without one), the entry and a line feed.
    STRING getErrors() const;
    // Appends "line.column: message" for the current position, or for the one given;
    // nothing while problems are not listed.
    void addError(const STRING& message);
    void addError(int atLine, int atColumn, const STRING& message);

    // Good while the input has met neither its end nor a failure.
    bool isGood() const { return !ended; }

    // ---- Runs of characters. A view stays valid until the next read. ----------------------

    // The characters up to the first one in the set, which stays unread, or to the end.
    std::string_view readUpTo(const ByteSet& stops);
    // The characters up to the delimiter, which is consumed, or to the end.
    std::string_view readUntilChar(char delimiter);
    // The characters up to the first occurrence of the mark, which is consumed; found is
    // false when the end came first.
    std::string_view readUntilMark(std::string_view mark, bool& found);
    // Skips blanks and other characters until one of the set, a NUL byte or the end, and
    // returns it (0 for the end or a NUL byte).
    char skipTo(const ByteSet& set);
    // An attribute in its common form, read at once: after optional white space a name
    // up to one of nameStops, then '=' and a quoted value, with optional white space
    // around the '='; the closing quote is consumed. False, with nothing read, for any
    // other form, for the end of the input and while decoding: then the attribute is
    // read piece by piece.
    bool readQuotedAttribute(const ByteSet& nameStops, std::string_view& name, std::string_view& value);
    // The opening of a tag in its common form, read at once: after optional white space
    // a '<', optional white space, then '/' or '?' (opener, else 0) and optional white
    // space, and a name up to one of nameStops, which stays unread. False, with nothing
    // read, for any other form (no name, "<!"), for the end of the input within it and
    // while decoding.
    bool readTagOpening(const ByteSet& nameStops, char& opener, std::string_view& name);
    // The first byte after white space, which stays unread with the white space; 0 at
    // the end and while decoding.
    char peekPastWhiteSpace();
    // The bytes not read yet, as they stand.
    std::string_view unreadInput();
    // Passes over bytes without counting them (a byte-order mark).
    void skipUncounted(std::size_t count);
    // Turns every CR LF and every lone CR of the bytes not read yet into one line feed,
    // as XML readers take line ends.
    void normalizeLineEnds();
    // Where reading stands, to read a piece again.
    struct Position {
        const char* next;
        int line;
        int column;
        bool ended;
    };
    Position getPosition();
    void setPosition(const Position& position);
    // Whether characters are decoded from UTF-8: the encoding is "UTF-8". Asked before
    // every read, so a name of another length is told at once (texts of different
    // lengths never compare equal).
    bool isDecoding() const { return encoding.getLength() == 5 && encoding == "UTF-8"; }
    // The text of bytes, NUL bytes left out: tagged ASCII when no byte is 8-bit, else
    // UTF-8 or Windows-1252 as asked.
    static STRING makeText(std::string_view bytes, bool utf8);
    // The text of bytes that hold no NUL, with the tag given.
    static STRING makeTaggedText(std::string_view bytes, int32_t charSet);

    // The readers use these directly.
    CI_STRING encoding;          // only "UTF-8" (any case) changes the reading
    bool unconvertible = false;  // a decoded character had no Windows-1252 byte
    std::istream* stream;        // the caller's stream; null for a file
    Array<STRING> errors;        // "line.column: message", in the order found
    // False for a reader whose problems nobody reads (a result read back to be written
    // again): its list stays empty, and no text of a problem is made.
    bool listsProblems = true;
    STRING fileName;
    int line = 1;
    int column = 0;

private:
    // Takes the stream into memory on the first read; false when nothing is left.
    bool haveInput() { return next != end || loadInput(); }
    bool loadInput();
    char takeCharacter();
    // Counts the characters from next up to stop and moves there. The runs of markup
    // are short and mostly hold no line feed: those are counted here in line.
    void advanceTo(const char* stop);
    void advanceOverLines(const char* stop);
    // Moves to stop over bytes whose line feeds a scan has counted.
    void moveCounted(const char* stop, const detail::LineFeeds& feeds);
    std::string_view viewUpTo(const char* stop);
    // The runs while decoding, character by character.
    std::string_view decodeUpTo(const ByteSet& stops);
    std::string_view decodeUntilChar(char delimiter);
    char decodeSkipTo(const ByteSet& set);
    enum class RunStep { take, stopBefore, stopAfter };
    template <class Decide>
    std::string_view decodeRun(Decide decide);

    std::string input;
    bool loaded = false;
    bool ended = false;
    const char* next = nullptr;
    const char* end = nullptr;
    // The last character taken, for putBack: where it started and the counts before it.
    const char* lastStart = nullptr;
    // sameLine after a character read in line (never a line feed): the line stays, and
    // the counts are not copied as a pair right after a run wrote one of them.
    static constexpr int sameLine = -1;
    int lastLine = 1;
    int lastColumn = 0;
    std::string decoded; // the characters of a run while decoding
};

namespace detail {
// memchr, with the short runs of markup (a name, a value, the blanks between attributes)
// looked through in line without a call.
inline const char* findByte(const char* from, const char* to, char c)
{
    constexpr std::ptrdiff_t inLine = 16;
    const char* stop = to - from > inLine ? from + inLine : to;
    for (const char* p = from; p != stop; ++p)
        if (*p == c)
            return p;
    if (stop == to)
        return nullptr;
    return static_cast<const char*>(std::memchr(stop, c, static_cast<std::size_t>(to - stop)));
}
} // namespace detail

inline void TextReader::advanceTo(const char* stop)
{
    lastStart = nullptr;
    constexpr std::ptrdiff_t inLine = 16;
    if (stop - next <= inLine) {
        const char* p = next;
        while (p != stop && *p != '\n')
            ++p;
        if (p == stop) {
            column += static_cast<int>(stop - next);
            next = stop;
            return;
        }
    }
    advanceOverLines(stop);
}

inline void TextReader::moveCounted(const char* stop, const detail::LineFeeds& feeds)
{
    lastStart = nullptr;
    if (feeds.count == 0) {
        column += static_cast<int>(stop - next);
    } else {
        line += feeds.count;
        column = static_cast<int>(stop - feeds.last - 1);
    }
    next = stop;
}

inline std::string_view TextReader::viewUpTo(const char* stop)
{
    const std::string_view run(next, static_cast<std::size_t>(stop - next));
    advanceTo(stop);
    return run;
}

inline std::string_view TextReader::readUpTo(const ByteSet& stops)
{
    if (isDecoding())
        return decodeUpTo(stops);
    haveInput();
    const char* p = next;
    if (stops.single() >= 0) {
        // A set of one byte (the text before a tag): scanned in blocks for it and for
        // line feeds at once, which are counted on the way.
        detail::LineFeeds feeds;
        p = detail::passCountingLineFeeds(p, end, static_cast<char>(stops.single()), feeds);
        if (p == end)
            ended = true;
        const std::string_view run(next, static_cast<std::size_t>(p - next));
        moveCounted(p, feeds);
        return run;
    }
    // Names and the like: short runs. A run that stops at line feeds holds none;
    // the line feeds of any other are counted in the same pass.
    if (stops.contains('\n')) {
        while (p != end && !stops.contains(*p))
            ++p;
        if (p == end)
            ended = true;
        const std::string_view run(next, static_cast<std::size_t>(p - next));
        moveCounted(p, {});
        return run;
    }
    detail::LineFeeds feeds;
    for (; p != end && !stops.contains(*p); ++p)
        feeds.note(p);
    if (p == end)
        ended = true;
    const std::string_view run(next, static_cast<std::size_t>(p - next));
    moveCounted(p, feeds);
    return run;
}

inline std::string_view TextReader::readUntilChar(char delimiter)
{
    if (isDecoding())
        return decodeUntilChar(delimiter);
    haveInput();
    // A short run (an attribute value) is looked through and counted in one pass.
    constexpr std::ptrdiff_t inLine = 16;
    const char* stop = end - next > inLine ? next + inLine : end;
    detail::LineFeeds feeds;
    const char* p = next;
    for (; p != stop && *p != delimiter; ++p)
        feeds.note(p);
    if (p != stop) {
        const std::string_view run(next, static_cast<std::size_t>(p - next));
        moveCounted(p + 1, feeds);
        return run;
    }
    const char* found = p == end ? nullptr : detail::findByte(p, end, delimiter);
    if (!found) {
        ended = true;
        return viewUpTo(end);
    }
    const std::string_view run = viewUpTo(found);
    advanceTo(found + 1);
    return run;
}

inline char TextReader::skipTo(const ByteSet& set)
{
    if (isDecoding())
        return decodeSkipTo(set);
    if (!haveInput()) {
        ended = true;
        return 0;
    }
    const char* p = next;
    detail::LineFeeds feeds;
    for (; p != end && *p != 0 && !set.contains(*p); ++p)
        feeds.note(p);
    if (p == end) {
        moveCounted(end, feeds);
        ended = true;
        return 0;
    }
    feeds.note(p);
    moveCounted(p + 1, feeds);
    return *p;
}

inline char TextReader::getNextChar()
{
    if (next != end) {
        const char c = *next;
        if (c != '\n' && static_cast<unsigned char>(c) < 0x80) {
            lastStart = next++;
            lastLine = sameLine;
            lastColumn = column++;
            return c;
        }
    }
    return takeCharacter();
}

inline char TextReader::skipBlanks()
{
    // Undecoded, a run of blanks is passed in one step; what follows is taken as usual.
    if (next != end && isWhiteSpace(*next) && !isDecoding()) {
        const char* p = next;
        while (p != end && isWhiteSpace(*p))
            ++p;
        advanceTo(p);
    }
    char c;
    do
        c = getNextChar();
    while (c != 0 && isWhiteSpace(c));
    return c;
}

inline void TextReader::skipWhiteSpace()
{
    if (isDecoding() || !haveInput()) {
        skipBlanks();
        putBack();
        return;
    }
    detail::LineFeeds feeds;
    const char* p = next;
    for (; p != end && isWhiteSpace(*p); ++p)
        feeds.note(p);
    if (p == end)
        ended = true;
    moveCounted(p, feeds);
}

} // namespace qor
