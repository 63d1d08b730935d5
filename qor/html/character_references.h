#pragma once
// The character references of HTML as a page is read: the 252 named references of HTML
// 4 (its Latin-1, symbol and special sets) with their code points, and the grammar of a
// reference. The writer keeps its own, smaller table (qor/xml/entities.h); every name it
// writes is one of these.
//
// A reference is "&", then letters and digits, or "#" and decimal digits, or "#x" (or
// "#X") and hexadecimal digits, then ";". Anything else that begins with "&" is no
// reference and stays text. Names are matched with case ("&Auml;" is not "&auml;").

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qor::html {

struct NamedReference {
    const char* name; // without "&" and ";"
    char32_t codePoint;
};

extern const std::array<NamedReference, 252> namedReferences;

// The length of the reference that text begins with (text[0] is '&'), ";" included; 0
// when no reference stands there.
std::size_t referenceLength(std::string_view text);
// The code point of a whole reference as referenceLength finds it: the number of a
// numeric one (at most 0x110000, beyond every Unicode character), the table's for a
// name; -1 for a name the table does not hold.
int64_t referenceCodePoint(std::string_view reference);

} // namespace qor::html
