#include "qor/xml/text_reader.h"

#include <fstream>

#include "qor/charset.h"
#include "qor/exceptions.h"
#include "qor/file.h"

namespace qor {

namespace {
// The further bytes of a UTF-8 character, straight from the stream: a byte below 0x80
// that ends the sequence early stays in the stream, uncounted.
struct StreamSource {
    std::istream& stream;
    int peek() const { return stream.peek(); }
    void skip() { stream.get(); }
};
} // namespace

TextReader::TextReader(const STRING& fileName) : ownsStream(true), fileName(fileName)
{
    stream = new std::ifstream(openStreamForReading(fileName));
}

TextReader::TextReader(std::istream& input, const STRING& fileName) : stream(&input), fileName(fileName) {}

TextReader::~TextReader()
{
    if (ownsStream)
        delete stream;
}

char TextReader::getNextChar()
{
    const int c = stream->get();
    if (c == std::istream::traits_type::eof())
        return 0;
    if (c == '\n') {
        ++line;
        column = 0;
    } else {
        ++column;
    }
    if (c < 0x80 || !(encoding == "UTF-8"))
        return static_cast<char>(c);
    StreamSource source{*stream};
    const UTF8Char decoded = readUTF8Char(static_cast<uint8_t>(c), source);
    if (decoded.unconvertible)
        unconvertible = true;
    return static_cast<char>(decoded.ansi);
}

char TextReader::skipBlanks()
{
    char c;
    do
        c = getNextChar();
    while (c != 0 && isWhiteSpace(c));
    return c;
}

STRING TextReader::readUntil(char delimiter)
{
    STRING text;
    while (stream->good()) {
        const char c = getNextChar();
        if (c == delimiter)
            break;
        text.appendChar(c);
    }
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

} // namespace qor
