#include "qor/base64.h"

#include <cstdint>
#include <string>

#include "qor/exceptions.h"

namespace qor {

namespace {

STRING encodeBytes(const char* data, uint32_t count)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    // Refused up front when longer than a STRING may be; the appends below stay
    // within the room reserved here.
    const uint32_t encodedLength = buffer::checkedLength((uint64_t{count} + 2) / 3 * 4);
    std::string out;
    withAllocError([&] { out.reserve(encodedLength); });
    uint32_t i = 0;
    for (; count - i >= 3; i += 3) {
        const uint8_t b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
        out += encodeBase64Char(b0 >> 2);
        out += encodeBase64Char((b0 << 4 | b1 >> 4) & 63);
        out += encodeBase64Char((b1 << 2 | b2 >> 6) & 63);
        out += encodeBase64Char(b2 & 63);
    }
    if (count - i == 2) {
        const uint8_t b0 = bytes[i], b1 = bytes[i + 1];
        out += encodeBase64Char(b0 >> 2);
        out += encodeBase64Char((b0 << 4 | b1 >> 4) & 63);
        out += encodeBase64Char((b1 << 2) & 63);
        out += '=';
    } else if (count - i == 1) {
        const uint8_t b0 = bytes[i];
        out += encodeBase64Char(b0 >> 2);
        out += encodeBase64Char((b0 << 4) & 63);
        out += "==";
    }
    STRING result(out.c_str());
    result.setCharSet(STRING::asciiCharSet);
    return result;
}

} // namespace

STRING encodeBase64(const ArrayOfData& bytes) { return encodeBytes(bytes.getStorage(), bytes.size()); }

STRING encodeBase64String(const STRING& text)
{
    return encodeBytes(text.getText(), static_cast<uint32_t>(text.getLength()));
}

char encodeBase64Char(int value)
{
    const int v = value & 0xFF;
    if (v < 26)
        return static_cast<char>('A' + v);
    if (v < 52)
        return static_cast<char>('a' + v - 26);
    if (v < 62)
        return static_cast<char>('0' + v - 52);
    return v == 62 ? '+' : '/';
}

int decodeBase64Char(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    switch (c) {
    case '+':
        return 62;
    case '/':
        return 63;
    case '=':
        return -1;
    default:
        return -2;
    }
}

} // namespace qor
