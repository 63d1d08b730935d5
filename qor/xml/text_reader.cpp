/*
 * Serves the markup readers from one byte buffer, input, whose unread part lies between next and
 * end. Reads first make sure of input, which takes a stream in on first use, then move next
 * together with line and column. Undecoded runs are found by scanning the buffer and handed out as
 * views into it; while decoding, runs are built character by character in decoded. lastStart
 * remembers a single character for putBack, and moving over a scanned run clears it. ended is set
 * by a read that runs into the end, so taking the last character leaves the reader good.
 */
#include "qor/xml/text_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "qor/charset.h"
#include "qor/detail/byte_scan.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

namespace {

// The further bytes of a UTF-8 character, straight from the input: a byte below 0x80
// that ends the sequence early stays unread, uncounted.
struct InputSource {
    // A reference to the reader's own next: bytes the decoder skips are consumed there too, but
    // add no columns.
    const char*& next;
    const char* end;
    // The cast keeps a byte 0xFF at 255, so that -1 can only mean the end.
    int peek() const { return next < end ? static_cast<uint8_t>(*next) : -1; }
    void skip() { ++next; }
};

constexpr std::size_t readBlock = 1 << 16;

} // namespace

TextReader::TextReader(const STRING& fileName)
    : stream(nullptr), fileName(fileName), input(readRegularFile(fileName))
{
    loaded = true;
    next = input.data();
    end = next + input.size();
}

TextReader::TextReader(std::istream& input, const STRING& fileName) : stream(&input), fileName(fileName) {}

TextReader::TextReader(std::string&& text, const STRING& fileName)
    : stream(nullptr), fileName(fileName), input(std::move(text))
{
    loaded = true;
    // Taken after the move: a short string keeps its characters inside the object, so their
    // address changes with it.
    next = input.data();
    end = next + input.size();
}

TextReader::~TextReader() = default;

bool TextReader::loadInput()
{
    if (loaded || !stream)
        return false;
    // Set before reading, so that an empty or failing stream is tried only once.
    loaded = true;
    // In blocks of what the stream says it holds (all of a memory stream at once), up to
    // where it knows that nothing follows.
    while (*stream) {
        const std::streamsize available = stream->rdbuf()->in_avail();
        if (available < 0)
            break;
        const std::size_t block = available > 0 ? static_cast<std::size_t>(available) : readBlock;
        const std::size_t size = input.size();
        input.resize(size + block);
        stream->read(input.data() + size, static_cast<std::streamsize>(block));
        // Cuts off what the read did not fill. A stream of 70,000 bytes that reports 0 available
        // each time grows to 65,536, then to 131,072, and is cut to 70,000; the short read ends
        // the loop.
        input.resize(size + static_cast<std::size_t>(stream->gcount()));
    }
    // Only now, since each resize may have moved the bytes.
    next = input.data();
    end = next + input.size();
    return next != end;
}


char TextReader::takeCharacter()
{
    if (!haveInput()) {
        ended = true;
        // Makes a putBack after the end do nothing.
        lastStart = nullptr;
        return 0;
    }
    lastStart = next;
    lastLine = line;
    lastColumn = column;
    const auto c = static_cast<uint8_t>(*next++);
    if (c == '\n') {
        ++line;
        column = 0;
    } else {
        // Only the lead byte passes here, so a character of several UTF-8 bytes counts as one
        // column.
        ++column;
    }
    if (c < 0x80 || !isDecoding())
        return static_cast<char>(c);
    InputSource source{next, end};
    const UTF8Char character = readUTF8Char(c, source);
    if (character.unconvertible)
        unconvertible = true;
    return static_cast<char>(character.ansi);
}

void TextReader::putBack()
{
    if (!lastStart)
        return;
    // Gives back all bytes of a decoded character at once; unconvertible stays set if that
    // character set it.
    next = lastStart;
    if (lastLine != sameLine)
        line = lastLine;
    column = lastColumn;
    lastStart = nullptr;
}

STRING TextReader::readUntil(char delimiter) { return makeText(readUntilChar(delimiter), false); }

STRING TextReader::makeText(std::string_view bytes, bool utf8)
{
    if (!bytes.empty() && std::memchr(bytes.data(), 0, bytes.size())) {
        std::string kept(bytes);
        // The copy holds no NUL, so the call below recurses only once; bytes that were all NUL end
        // as the empty text.
        std::erase(kept, '\0');
        return makeText(kept, utf8);
    }
    if (bytes.empty())
        return STRING();
    // The bytes are looked at in blocks, not one by one.
    const bool high = detail::hasHighByte(bytes.data(), bytes.size());
    return makeTaggedText(bytes, !high ? STRING::asciiCharSet : utf8 ? STRING::utf8CharSet : STRING::ansiCharSet);
}

STRING TextReader::makeTaggedText(std::string_view bytes, int32_t charSet)
{
    STRING text;
    if (bytes.empty())
        return text;
    text.setBuffer(buffer::appendBytes(nullptr, bytes.data(), buffer::checkedLength(bytes.size())));
    text.setCharSet(charSet);
    return text;
}

STRING TextReader::getErrors() const
{
    const STRING prefix = fileName.isEmpty() ? STRING(" ") : fileName;
    STRING text;
    for (uint32_t i = 0; i < errors.size(); ++i) {
        text.appendString(prefix);
        text.appendString(errors[i]);
        text.appendChar('\n');
    }
    return text;
}

void TextReader::addError(const STRING& message) { addError(line, column, message); }

void TextReader::addError(int atLine, int atColumn, const STRING& message)
{
    if (!listsProblems)
        return;
    STRING entry(std::to_string(atLine).c_str());
    entry += '.';
    entry += std::to_string(atColumn).c_str();
    entry += ": ";
    entry += message;
    errors.elementAt(errors.size()) = entry;
}

// ---- Runs of characters -------------------------------------------------------------------

void TextReader::advanceOverLines(const char* stop)
{
    detail::LineFeeds feeds;
    for (const char* p = detail::findByte(next, stop, '\n'); p;
         p = static_cast<const char*>(std::memchr(p + 1, '\n', static_cast<std::size_t>(stop - p - 1))))
        feeds.add(p);
    // The last line feed alone fixes the column: over "ab\ncd" it is at offset 2 and stop at 5,
    // which gives column 5 - 2 - 1 = 2.
    moveCounted(stop, feeds);
}

// While decoding, runs are read character by character: decide says what each one does.
template <class Decide>
std::string_view TextReader::decodeRun(Decide decide)
{
    decoded.clear();
    while (isGood()) {
        const char c = getNextChar();
        // A NUL byte also comes back as 0; only together with the ended state does it mean that
        // nothing was read.
        if (c == 0 && !isGood())
            break;
        const RunStep step = decide(c);
        if (step == RunStep::stopBefore)
            putBack();
        if (step != RunStep::take)
            break;
        decoded += c;
    }
    return decoded;
}

std::string_view TextReader::decodeUpTo(const ByteSet& stops)
{
    return decodeRun([&](char c) { return stops.contains(c) ? RunStep::stopBefore : RunStep::take; });
}

std::string_view TextReader::decodeUntilChar(char delimiter)
{
    return decodeRun([&](char c) { return c == delimiter ? RunStep::stopAfter : RunStep::take; });
}

std::string_view TextReader::readUntilMark(std::string_view mark, bool& found)
{
    found = false;
    if (isDecoding()) {
        // Pieces up to the mark's last character, until the text ends with the mark.
        std::string text;
        while (isGood()) {
            // With the mark "-->" and the input "a>b-->", the first piece gives "a>", which does
            // not end with the mark; the second gives "a>b-->", cut to "a>b". The mark must not be
            // empty, as its last character is taken.
            text += readUntilChar(mark.back());
            // At the end no delimiter was consumed, so none may be appended.
            if (!isGood())
                break;
            text += mark.back();
            if (text.ends_with(mark)) {
                text.resize(text.size() - mark.size());
                found = true;
                break;
            }
        }
        // Each readUntilChar overwrites decoded, so the pieces are gathered in text and moved
        // there last.
        decoded = std::move(text);
        return decoded;
    }
    haveInput();
    const std::string_view rest(next, static_cast<std::size_t>(end - next));
    const std::size_t at = rest.find(mark);
    if (at == std::string_view::npos) {
        ended = true;
        return viewUpTo(end);
    }
    found = true;
    const std::string_view run = viewUpTo(next + at);
    // viewUpTo has already moved next to the start of the mark, so its size alone leads past it.
    advanceTo(next + mark.size());
    return run;
}

char TextReader::decodeSkipTo(const ByteSet& set)
{
    char c;
    do
        c = skipBlanks();
    while (c != 0 && !set.contains(c) && isGood());
    return c;
}

namespace {
// A look ahead of the reading position for the reads of markup in one pass: it counts the
// line feeds it passes, for the reader to move there once the form is known.
struct LookAhead {
    const char* p;
    const char* end;
    detail::LineFeeds feeds{};

    bool atEnd() const { return p == end; }
    bool at(char c) const { return p != end && *p == c; }
    void passBlanks()
    {
        for (; p != end && isWhiteSpace(*p); ++p)
            feeds.note(p);
    }
    // A name holds no line feed: it ends before white space.
    std::string_view passName(const ByteSet& nameStops)
    {
        const char* start = p;
        // Line feeds are not noted here: nameStops must contain them, or the line count would fall
        // behind.
        while (p != end && !nameStops.contains(*p))
            ++p;
        return {start, static_cast<std::size_t>(p - start)};
    }
    // A value may be long: scanned in blocks for the delimiter and line feeds at once.
    std::string_view passUntil(char delimiter)
    {
        const char* start = p;
        p = detail::passCountingLineFeeds(p, end, delimiter, feeds);
        return {start, static_cast<std::size_t>(p - start)};
    }
};
} // namespace

bool TextReader::readQuotedAttribute(const ByteSet& nameStops, std::string_view& name, std::string_view& value)
{
    if (isDecoding() || !haveInput())
        return false;
    // Works on a copy of the position, so every return of false below leaves the reader and both
    // results untouched.
    LookAhead ahead{next, end};
    ahead.passBlanks();
    const std::string_view foundName = ahead.passName(nameStops);
    if (foundName.empty() || ahead.atEnd())
        return false;
    ahead.passBlanks();
    if (!ahead.at('='))
        return false;
    ++ahead.p;
    ahead.passBlanks();
    if (!ahead.at('"') && !ahead.at('\''))
        return false;
    const char quote = *ahead.p++;
    const std::string_view foundValue = ahead.passUntil(quote);
    if (ahead.atEnd())
        return false;
    name = foundName;
    value = foundValue;
    // ahead.p stands on the closing quote, and one more passes it. For a="1, a line feed, 2" the
    // line grows by 1 and the column becomes 2, for the 2 and the quote.
    moveCounted(ahead.p + 1, ahead.feeds);
    return true;
}

bool TextReader::readTagOpening(const ByteSet& nameStops, char& opener, std::string_view& name)
{
    if (isDecoding() || !haveInput())
        return false;
    LookAhead ahead{next, end};
    ahead.passBlanks();
    if (!ahead.at('<'))
        return false;
    ++ahead.p;
    ahead.passBlanks();
    // Written before the form is known, so it means something only when the call returns true.
    opener = 0;
    if (ahead.at('/') || ahead.at('?')) {
        opener = *ahead.p++;
        ahead.passBlanks();
    } else if (ahead.at('!')) {
        return false;
    }
    const std::string_view foundName = ahead.passName(nameStops);
    // A name that runs to the end of the input is refused too, as no stop byte shows that it is
    // complete.
    if (foundName.empty() || ahead.atEnd())
        return false;
    name = foundName;
    moveCounted(ahead.p, ahead.feeds);
    return true;
}

char TextReader::peekPastWhiteSpace()
{
    if (isDecoding() || !haveInput())
        return 0;
    const char* p = next;
    while (p != end && isWhiteSpace(*p))
        ++p;
    return p != end ? *p : 0;
}

std::string_view TextReader::unreadInput()
{
    haveInput();
    return {next, static_cast<std::size_t>(end - next)};
}

TextReader::Position TextReader::getPosition()
{
    // Loads a stream first, as the pointer kept in the position would otherwise be null.
    haveInput();
    return {next, line, column, ended};
}

void TextReader::setPosition(const Position& position)
{
    next = position.next;
    line = position.line;
    column = position.column;
    ended = position.ended;
    // The character remembered for putBack belongs to the place just left.
    lastStart = nullptr;
}

void TextReader::normalizeLineEnds()
{
    haveInput();
    const auto* cr = static_cast<const char*>(std::memchr(next, '\r', static_cast<std::size_t>(end - next)));
    if (!cr)
        return;
    // Rewrites in place, since the result is never longer than the input: "a\r\nb\rc" shrinks from
    // 6 bytes to "a\nb\nc" with 5. Positions taken earlier may then point at shifted bytes.
    char* out = input.data() + (cr - input.data());
    const char* in = cr;
    while (in != end) {
        if (*in == '\r') {
            *out++ = '\n';
            in += in + 1 != end && in[1] == '\n' ? 2 : 1;
            continue;
        }
        const char* nextCr = static_cast<const char*>(std::memchr(in, '\r', static_cast<std::size_t>(end - in)));
        const char* stop = nextCr ? nextCr : end;
        // The ranges may overlap: after a single CR LF, out is just one byte behind in.
        std::memmove(out, in, static_cast<std::size_t>(stop - in));
        out += stop - in;
        in = stop;
    }
    const std::size_t offset = static_cast<std::size_t>(next - input.data());
    input.resize(static_cast<std::size_t>(out - input.data()));
    next = input.data() + offset;
    end = input.data() + input.size();
    lastStart = nullptr;
}

void TextReader::skipUncounted(std::size_t count)
{
    haveInput();
    // Limited to what is unread; the column stays, so the first character after a byte-order mark
    // still gets column 1.
    next += std::min(count, static_cast<std::size_t>(end - next));
    lastStart = nullptr;
}

} // namespace qor
