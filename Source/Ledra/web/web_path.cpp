/*
 * Turns a URL path into item names and a name back into a URL step. The whole path is decoded
 * before it is checked and split, so an escaped slash, dot or control byte meets the same tests as
 * a plain one.
 */
#include "Source/Ledra/web/web_path.h"
#include "qor/number_text.h"

#include <cstdint>

namespace {


} // namespace

bool isValidUtf8(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80)
            continue;
        int more;
        uint32_t code;
        uint32_t smallest;
        if (lead >= 0xc2 && lead <= 0xdf) {
            more = 1, code = lead & 0x1f, smallest = 0x80;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            more = 2, code = lead & 0x0f, smallest = 0x800;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            more = 3, code = lead & 0x07, smallest = 0x10000;
        } else {
            return false; // a continuation byte, or a lead of an overlong or too large form
        }
        // The loop below reads without a bound of its own, so a sequence cut off at the end must
        // be refused here.
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (*p & 0x3f);
        }
        // E0 80 AF decodes to 0x2F, below the 0x800 its length requires, and is refused as
        // overlong; ED A0 80 gives the surrogate 0xD800.
        if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
    }
    return true;
}

bool parseWebPath(const std::string& path, WebPath& result)
{
    // After a false return the names may hold the steps before the refused one; use them only
    // after true.
    result.names.clear();
    if (path.empty() || path[0] != '/')
        return false;
    std::string decoded;
    decoded.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            decoded += path[i];
            continue;
        }
        // A missing or bad first digit makes low negative too, so one test covers both.
        const int high = i + 2 < path.size() ? qor::hexDigitValue(path[i + 1]) : -1;
        const int low = high >= 0 ? qor::hexDigitValue(path[i + 2]) : -1;
        if (low < 0)
            return false;
        // Decoded bytes are not scanned again: "%252F" becomes "%2F" and stays so.
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    for (const char c : decoded) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '\\')
            return false;
    }
    if (!isValidUtf8(decoded))
        return false;
    // Split after the leading '/'; "/" alone is one empty name.
    std::size_t start = 1;
    for (;;) {
        const std::size_t slash = decoded.find('/', start);
        const std::string name = decoded.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const bool last = slash == std::string::npos;
        // "/a/" yields "a" and an empty last name, while "/a//b" fails at its empty middle one.
        if (name == "." || name == ".." || (name.empty() && !last))
            return false;
        result.names.push_back(name);
        if (last)
            return true;
        start = slash + 1;
    }
}

std::string encodePathName(const std::string& name)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            // The unsigned byte keeps both indexes within 0 to 15: 0xC3 becomes "%C3".
            encoded += digits[byte >> 4];
            encoded += digits[byte & 15];
        }
    }
    return encoded;
}
