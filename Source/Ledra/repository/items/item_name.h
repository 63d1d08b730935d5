#pragma once
// Which texts an item may be named. An item's name becomes a step of local paths
// (the working folders of mapped folders), so a name that is a path step of its own
// or holds a separator would lead outside the folder, and a name longer than a file
// name may be has no directory: such names are refused before an item is stored under
// them. Names are judged in UTF-8, the form the database and the file system get.

#include <cstddef>
#include <string_view>

// The longest name in bytes of UTF-8: the longest file name of the common file
// systems. A name of that many bytes has at most that many characters, which the NAME
// column holds.
constexpr std::size_t longestItemName = 255;

// Whether the text can be one step of a local path: not empty, not "." or "..", and
// without '/' (a NUL never reaches a STRING's text).
bool isPathStep(std::string_view name);

// Whether a byte may stand in an item's name: not '/', '\', NUL, a control character
// below 0x20 or DEL (0x7F).
bool isItemNameByte(unsigned char byte);

// Whether the name, in UTF-8, has at most longestItemName bytes (and so characters).
bool fitsItemNameLength(std::string_view name);

// Whether the text, in UTF-8, may be an item's name: a path step whose every byte is
// allowed, of at most longestItemName bytes.
bool isLegalItemName(std::string_view name);
