#pragma once
// Base64 of RFC 4648: the standard alphabet, '=' as the fill character, no line breaks.

#include "qor/array.h"
#include "qor/string.h"

namespace qor {

// The results carry tag 1 (ASCII).
STRING encodeBase64(const ArrayOfData& bytes);
STRING encodeBase64String(const STRING& text);

// The character of a 6-bit value; only the low 8 bits of value count, and every value
// beyond 62 gives '/'.
char encodeBase64Char(int value);
// 0-63 for the alphabet, -1 for the fill character '=', -2 for anything else.
int decodeBase64Char(char c);

} // namespace qor
