#pragma once
// The text of the viewer's runs. A run's text is UTF-8: a node's text in another code
// page is converted when the run is built, so that measuring, wrapping and tab stops
// see each character once. Positions into a run's text are byte indexes that always
// fall on character boundaries. A byte that begins no valid UTF-8 sequence is a
// character of its own (shown as the replacement character) and stays as it is, so
// that an edit writes the node's other bytes back unchanged.

#include "qor/string.h"

#include <cstdint>
#include <string>

namespace frond {

// The number of bytes of the character at index (1 to 4): a valid UTF-8 sequence as a
// whole, any other byte alone. 0 at or past the end.
int characterLength(const qor::STRING& text, int index);

// The start of the character that holds the byte at index; the length itself at or
// past the end.
int characterStart(const qor::STRING& text, int index);

// The node's text as a run's UTF-8 text: UTF-8 and ASCII texts as they stand, any other
// read as its code page (Windows-1252 unless it says OEM).
qor::STRING runText(const qor::STRING& nodeText);

// The display text of a run: with preserveSpaces tabs become blanks up to the next
// multiple of 8 columns, else every run of white space (C isspace, so no-break spaces
// and UTF-8 bytes are not) becomes one blank; with preserveNewlines line feeds stay and
// start the columns again (white space right after one is dropped unless spaces are
// kept). One column per character.
qor::STRING normalizeText(const qor::STRING& text, bool preserveSpaces, bool preserveNewlines);

// A run's display text made from the node's value: runText, then normalizeText.
qor::STRING shownText(const qor::STRING& value, bool preserveSpaces, bool preserveNewlines);

// Edits go into the node's value, not the display text, so that the white space the
// user did not touch stays as it was. Display indexes are byte indexes of shownText,
// value indexes byte indexes of the value.
struct ValueSpan {
    int begin = 0;
    int end = 0;
};
// What in the value produced the display character at the index: a collapsed run of
// white space as a whole (with what a line feed swallowed), a tab shown as blanks. The
// empty span at the value's end past the display text.
ValueSpan valueSpanOf(const qor::STRING& value, bool preserveSpaces, bool preserveNewlines, int displayIndex);
// The value index right after what produced the display text before the index.
int valueIndexBefore(const qor::STRING& value, bool preserveSpaces, bool preserveNewlines, int displayIndex);
// The display index right after what the value before the index produces.
int displayIndexOf(const qor::STRING& value, bool preserveSpaces, bool preserveNewlines, int valueIndex);

// The UTF-8 bytes of a code point.
std::string utf8Of(uint32_t codePoint);
// The value with the character inserted at the index: in the value's own character set
// when that holds it, else the whole value as UTF-8 with its other characters as they
// were. insertedEnd receives the index after the character in the new value.
qor::STRING insertIntoValue(const qor::STRING& value, int index, uint32_t codePoint, int& insertedEnd);
qor::STRING eraseFromValue(const qor::STRING& value, ValueSpan span);

} // namespace frond
