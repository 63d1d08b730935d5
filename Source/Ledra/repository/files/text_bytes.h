#pragma once
// Exact comparison of texts, byte for byte, where the library's sort order would not
// do: MIME types, computer names, paths.

#include <cstring>

#include "qor/string.h"

inline bool sameBytes(const qor::STRING& a, const qor::STRING& b)
{
    return a.getLength() == b.getLength() &&
           std::memcmp(a.getText(), b.getText(), static_cast<std::size_t>(a.getLength())) == 0;
}
