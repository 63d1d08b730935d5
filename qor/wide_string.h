#pragma once
// uSTRING: the library's UTF-16 text, an array of 16-bit units whose count includes a
// terminating 0, so that its block reads as a wide C text. Windows-1252 bytes go
// through the library's table; UTF-8 is decoded and encoded by the library's rules.

#include "qor/array.h"
#include "qor/string.h"

namespace qor {

class uSTRING : public PODarray<char16_t> {
public:
    // The units of a wide C text and its terminating 0.
    void assignWide(const char16_t* text);
    // A UTF-8 STRING is decoded; any other is read as Windows-1252, whatever its tag.
    void assign(const STRING& text);
    // Characters beyond U+FFFF become surrogate pairs.
    void assignUTF8(const STRING& text);

    // Windows-1252 (tag 3) when every unit has a Windows-1252 byte, else UTF-8 (tag 4).
    STRING toSTRING() const;
    // UTF-8, tag 4; a valid surrogate pair becomes one 4-byte character.
    STRING toUTF8() const;

private:
    void appendUnit(char16_t unit) { elementAt(size()) = unit; }
};

} // namespace qor
