#pragma once
// Which texts an item may be named. An item's name becomes a step of local paths
// (the working folders of mapped folders), so a name that is a path step of its own
// or holds a separator would lead outside the folder: such names are refused when an
// item is stored under them.

#include <string_view>

// Whether the text can be one step of a local path: not empty, not "." or "..", and
// without '/' (a NUL never reaches a STRING's text).
bool isPathStep(std::string_view name);

// Whether a byte may stand in an item's name: not '/', '\', NUL, a control character
// below 0x20 or DEL (0x7F).
bool isItemNameByte(unsigned char byte);

// Whether the text may be an item's name: a path step whose every byte is allowed.
bool isLegalItemName(std::string_view name);
