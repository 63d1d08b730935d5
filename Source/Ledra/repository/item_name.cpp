/*
 * Judges an item name byte by byte: control characters, DEL and both slashes are refused, bytes
 * from 0x80 up pass.
 */
#include "Source/Ledra/repository/item_name.h"

bool isItemNameByte(unsigned char byte) { return byte >= 0x20 && byte != 0x7F && byte != '/' && byte != '\\'; }

bool isLegalItemName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (!isItemNameByte(static_cast<unsigned char>(c)))
            return false;
    return true;
}
