/*
 * Converts between the library's byte texts and UTF-16 units. Each assign function clears the
 * array, appends unit by unit and closes with a 0 unit, so the size counts one more than the text.
 * The way back walks that whole size and skips zeros: toSTRING tries one byte per unit and, at the
 * first unit without one, starts over in toUTF8.
 */
#include "qor/wide_string.h"

#include <string>

#include "qor/charset.h"
#include "qor/exceptions.h"

namespace qor {

namespace {

constexpr uint32_t highSurrogateFirst = 0xD800;
constexpr uint32_t lowSurrogateFirst = 0xDC00;
constexpr uint32_t surrogateEnd = 0xE000;
constexpr uint32_t firstSupplementary = 0x10000;
constexpr uint32_t lastCharacter = 0x10FFFF;

// A STRING of the bytes with the tag; minSize as the buffer's minimum size.
STRING taggedString(const std::string& bytes, int32_t tag, uint32_t minSize)
{
    // Until setBuffer takes the block, b alone refers to it. When appendBytes throws, b still
    // holds what setMinSize returned, and the handler frees that.
    STRING::Buffer* b = buffer::setMinSize(nullptr, minSize);
    try {
        b = buffer::appendBytes(b, bytes.data(), buffer::checkedLength(bytes.size()));
    } catch (...) {
        buffer::free(b);
        throw;
    }
    b->charSet = tag;
    STRING result;
    result.setBuffer(b);
    return result;
}

} // namespace

void uSTRING::assignWide(const char16_t* text)
{
    // The text may be this array's own block, which clearing frees.
    std::u16string held;
    // Any pointer into the block counts, not just its start: with a, b, c, d, 0 stored, assigning
    // storage + 2 leaves c, d, 0.
    if (text && storage && text >= storage && text < storage + getCapacity()) {
        held = text;
        text = held.c_str();
    }
    clear();
    for (const char16_t* p = text ? text : u""; *p; ++p)
        appendUnit(*p);
    appendUnit(0);
}

void uSTRING::assign(const STRING& text)
{
    if (text.getCharSet() == STRING::utf8CharSet) {
        assignUTF8(text);
        return;
    }
    clear();
    const uint32_t length = static_cast<uint32_t>(text.getLength());
    setCapacity(length, false);
    const char* bytes = text.getText();
    for (uint32_t i = 0; i < length; ++i)
        appendUnit(static_cast<char16_t>(ansiToUnicode(static_cast<uint8_t>(bytes[i]))));
    appendUnit(0);
}

void uSTRING::assignUTF8(const STRING& text)
{
    clear();
    const auto* p = reinterpret_cast<const uint8_t*>(text.getText());
    const uint8_t* end = p + text.getLength();
    while (p < end) {
        const uint8_t first = *p++;
        if (first < 0x80) {
            appendUnit(first);
            continue;
        }
        // The leading one bits give the sequence's length: 0xE2 has three, so value starts as
        // 0x02, and the bytes 0x82 and 0xAC raise it to 130 and then to 0x20AC.
        int ones = 0;
        while (ones < 8 && (first & (0x80 >> ones)) != 0)
            ++ones;
        uint32_t value = first & (0xFFu >> ones);
        for (int i = 1; i < ones && p < end && *p >= 0x80; ++i)
            value = value * 64 + (*p++ & 0x3F);
        if (value >= firstSupplementary && value <= lastCharacter) {
            // For 0x1F600 the rest is 0xF600: its upper bits, 0x3D, give 0xD83D and its lower ten,
            // 0x200, give 0xDE00. The check against lastCharacter keeps the upper part within ten
            // bits.
            value -= firstSupplementary;
            appendUnit(static_cast<char16_t>(highSurrogateFirst + (value >> 10)));
            appendUnit(static_cast<char16_t>(lowSurrogateFirst + (value & 0x3FF)));
        } else {
            // Beyond the last character only the low 16 bits are kept.
            appendUnit(static_cast<char16_t>(value));
        }
    }
    appendUnit(0);
}

// Every unit is looked at; a 0 unit (the terminating one, or one read from a byte
// that was no character) adds nothing.
STRING uSTRING::toSTRING() const
{
    bool convertible = true;
    const std::string bytes = withAllocError([&] {
        std::string out;
        out.reserve(size());
        for (uint32_t i = 0; i < size() && convertible; ++i) {
            const char16_t unit = storage[i];
            if (unit == 0)
                continue;
            const uint8_t ansi = unit < 0x80 ? static_cast<uint8_t>(unit) : unicodeToAnsi(unit);
            // 0 can stand for "no byte" here because 0 units were skipped above.
            convertible = ansi != 0;
            out += static_cast<char>(ansi);
        }
        return out;
    });
    if (!convertible)
        return toUTF8();
    return taggedString(bytes, STRING::ansiCharSet, size());
}

STRING uSTRING::toUTF8() const
{
    const uint32_t length = size();
    const std::string bytes = withAllocError([&] {
        std::string out;
        for (uint32_t i = 0; i < length; ++i) {
            const uint32_t unit = storage[i];
            // Taking 0 past the last unit keeps a high surrogate in last place from being paired.
            const uint32_t next = i + 1 < length ? storage[i + 1] : 0;
            if (unit == 0)
                continue;
            if (unit >= highSurrogateFirst && unit < lowSurrogateFirst && next >= lowSurrogateFirst &&
                next < surrogateEnd) {
                const uint32_t c = firstSupplementary + ((unit - highSurrogateFirst) << 10) + (next - lowSurrogateFirst);
                appendUTF8(out, c);
                ++i;
            } else {
                appendUTF8(out, unit);
            }
        }
        return out;
    });
    return taggedString(bytes, STRING::utf8CharSet, 0);
}

} // namespace qor
