#pragma once
// The order of the texts that the client sorts for the user without a locale (the
// popup's labels, the kind names of the Add Item box): byte by byte as unsigned
// values, without case folding; the first different byte decides, and a text that is
// a prefix of the other comes first.

#include <cstring>

// -1, 0 or 1.
inline int compareBytes(const char* a, const char* b)
{
    const int order = std::strcmp(a, b); // compares the bytes as unsigned char
    return (order > 0) - (order < 0);
}
