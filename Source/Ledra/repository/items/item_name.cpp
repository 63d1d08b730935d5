/*
 * Judges names byte by byte in UTF-8, so the bytes of multi-byte characters, all 0x80 or above,
 * pass.
 */
#include "Source/Ledra/repository/items/item_name.h"

bool isItemNameByte(unsigned char byte) { return byte >= 0x20 && byte != 0x7F && byte != '/' && byte != '\\'; }

bool isPathStep(std::string_view name)
{
    // The length 2 is given because a view made from the literal alone would end at the NUL and
    // search for '/' only.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool fitsItemNameLength(std::string_view name) { return name.size() <= longestItemName; }

bool isLegalItemName(std::string_view name)
{
    if (!isPathStep(name) || !fitsItemNameLength(name))
        return false;
    for (const char c : name)
        if (!isItemNameByte(static_cast<unsigned char>(c)))
            return false;
    return true;
}
