// STRING's conversions of whole texts between character sets (declared in qor/string.h).

#include <algorithm>
#include <string>

#include "qor/charset.h"
#include "qor/detail/byte_scan.h"
#include "qor/exceptions.h"
#include "qor/string.h"

namespace qor {

// The tag a text of unknown tag most likely has: 1 when it is ASCII, 4 when it is
// well-formed UTF-8 (a piece of a UTF-8 text), else 3.
int32_t STRING::guessUnknownCharSet(const STRING& text)
{
    // ASCII is tested first, because a text of 7-bit bytes is also well-formed UTF-8 and would
    // otherwise get tag 4.
    if (text.detectCharSet() == asciiCharSet)
        return asciiCharSet;
    return isValidUTF8(text.getText(), static_cast<uint32_t>(text.getLength())) ? utf8CharSet : ansiCharSet;
}

// Only unknown, ASCII and UTF-8 texts are examined; a text with another tag gets that tag back,
// even when its bytes are all 7-bit.
int32_t STRING::detectCharSet() const
{
    int32_t tag = getCharSet();
    const char* t = getText();
    uint32_t n = static_cast<uint32_t>(getLength());
    if (tag == unknownCharSet || tag == asciiCharSet)
        return detail::hasHighByte(t, n) ? ansiCharSet : asciiCharSet;
    if (tag != utf8CharSet)
        return tag;
    // The result starts at ASCII and can only rise: one character outside Windows-1252 settles it
    // at once, while one that lands at 0x80 or above raises it to ANSI and the scan goes on. "é"
    // (C3 A9) becomes E9, so the answer is ANSI.
    int32_t result = asciiCharSet;
    TextSource source{t, t + n};
    while (source.pos < source.end) {
        // Without the cast, a signed char would make each high byte negative and pass it off as
        // ASCII below.
        uint8_t first = static_cast<uint8_t>(*source.pos++);
        if (first < 0x80)
            continue;
        UTF8Char c = readUTF8Char(first, source);
        if (c.unconvertible)
            return utf8WideCharSet;
        if (c.ansi >= 0x80)
            result = ansiCharSet;
    }
    return result;
}

// The length is checked before a buffer is built, so a text that is too long throws AllocError
// instead of being cut to 32 bits.
STRING STRING::fromBytes(const std::string& bytes, int32_t tag)
{
    STRING result;
    result.adoptNew(buffer::appendBytes(nullptr, bytes.data(), buffer::checkedLength(bytes.size())));
    if (result.buffer)
        result.buffer->charSet = tag;
    return result;
}

// Reads each byte as Windows-1252, so an OEM text must be converted to ANSI first, as
// convertCharSet does.
STRING STRING::encodeUTF8() const
{
    if (isEmpty() || getCharSet() == utf8CharSet)
        return *this;
    return fromBytes(withAllocError([this] {
                         std::string out;
                         // Only a first guess; the string grows when high bytes need more than the
                         // 16 spare ones.
                         out.reserve(static_cast<std::size_t>(getLength()) + 16);
                         const char* t = getText();
                         for (int i = 0; i < getLength(); ++i) {
                             // Three bytes suffice for a Windows-1252 character: the euro sign,
                             // 0x80, becomes E2 82 AC.
                             char bytes[3];
                             int n = encodeAnsiAsUTF8(static_cast<uint8_t>(t[i]), bytes);
                             out.append(bytes, static_cast<std::size_t>(n));
                         }
                         return out;
                     }),
                     utf8CharSet);
}

std::string STRING::utf8Bytes() const
{
    const int32_t tag = getCharSet();
    const char* text = getText();
    const auto length = static_cast<std::size_t>(getLength());
    const bool eightBit = std::any_of(text, text + length, [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
    // 7-bit bytes are the same in UTF-8, so they need no conversion whatever the tag.
    if (tag == utf8CharSet || tag == utf8WideCharSet || !eightBit)
        return std::string(text, length);
    const STRING converted = tag == oemCharSet ? convertCharSet(utf8CharSet) : encodeUTF8();
    return std::string(converted.getText(), static_cast<std::size_t>(converted.getLength()));
}

// Texts tagged ANSI or unknown are decoded too, not just those tagged UTF-8.
STRING STRING::decodeUTF8() const
{
    int32_t tag = getCharSet();
    if (isEmpty() || tag == asciiCharSet || tag == oemCharSet)
        return *this;
    return fromBytes(withAllocError([this] {
                         std::string out;
                         // Enough for the whole result: each character takes at least one byte and
                         // gives exactly one.
                         out.reserve(static_cast<std::size_t>(getLength()));
                         TextSource source{getText(), getText() + getLength()};
                         while (source.pos < source.end) {
                             uint8_t first = static_cast<uint8_t>(*source.pos++);
                             out.push_back(static_cast<char>(first < 0x80 ? first : readUTF8Char(first, source).ansi));
                         }
                         return out;
                     }),
                     ansiCharSet);
}

// A pair without a conversion returns the text with its old tag, so a caller can't assume the
// result has the wanted one.
STRING STRING::convertCharSet(int32_t wanted) const
{
    int32_t tag = getCharSet();
    if (isEmpty() || tag == wanted)
        return *this;
    if (tag == utf8CharSet) {
        STRING decoded = decodeUTF8();
        // The decoded text is tagged ANSI, so this second call can't come back to the UTF-8
        // branch.
        return wanted == ansiCharSet ? decoded : decoded.convertCharSet(wanted);
    }
    if (wanted == utf8CharSet) {
        if (tag == ansiCharSet)
            return encodeUTF8();
        if (tag == oemCharSet)
            return convertCharSet(ansiCharSet).encodeUTF8();
        return *this;
    }
    // Between the OEM code page and Windows-1252, byte for byte in a private copy.
    const bool toAnsi = wanted == ansiCharSet;
    if (tag != (toAnsi ? oemCharSet : ansiCharSet))
        return *this;
    STRING copy(*this);
    // Other STRINGs may hold the same buffer, and the conversion below would change their text
    // too.
    copy.makeUnshared();
    (toAnsi ? oemToAnsiInPlace : ansiToOemInPlace)(copy.buffer->text(), copy.buffer->length);
    copy.buffer->charSet = toAnsi ? ansiCharSet : oemCharSet;
    return copy;
}

} // namespace qor
