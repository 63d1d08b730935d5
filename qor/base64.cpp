/*
 * Turns bytes into padded Base64 text and maps single characters to and from their 6-bit values.
 * Both public encoders hand a pointer and a count to one shared routine, which sizes the result
 * first and then fills it three bytes at a time. The single-character functions work by ranges
 * instead of the table and keep no state.
 */
#include "qor/base64.h"

#include <cstdint>

#include "qor/exceptions.h"

namespace qor {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Written straight into the text's own buffer: a large content is held once as Base64.
STRING encodeBytes(const char* data, uint32_t count)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    // Refused up front when longer than a STRING may be.
    const uint32_t encodedLength = buffer::checkedLength((uint64_t{count} + 2) / 3 * 4);
    STRING result;
    if (encodedLength == 0) {
        result.setCharSet(STRING::asciiCharSet);
        return result;
    }
    STRING::Buffer* block = buffer::resize(nullptr, encodedLength, true);
    // The writes below still go through block, so result must hold this very block, not a copy.
    result.setBuffer(block);
    char* out = block->text();
    uint32_t i = 0;
    // i never passes count, so the unsigned difference cannot wrap.
    for (; count - i >= 3; i += 3, out += 4) {
        const uint32_t triple = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        out[0] = alphabet[triple >> 18];
        out[1] = alphabet[triple >> 12 & 63];
        out[2] = alphabet[triple >> 6 & 63];
        out[3] = alphabet[triple & 63];
    }
    if (count - i == 2) {
        // Two bytes left give 16 bits, padded with two zero bits: "Ma" (0x4D61) splits into 19,
        // 22, 4 and gives "TWE=".
        const uint32_t pair = uint32_t{bytes[i]} << 8 | bytes[i + 1];
        out[0] = alphabet[pair >> 10];
        out[1] = alphabet[pair >> 4 & 63];
        out[2] = alphabet[pair << 2 & 63];
        out[3] = '=';
    } else if (count - i == 1) {
        // One byte left gets four zero bits: "M" (0x4D) splits into 19, 16 and gives "TQ==".
        out[0] = alphabet[bytes[i] >> 2];
        out[1] = alphabet[bytes[i] << 4 & 63];
        out[2] = '=';
        out[3] = '=';
    }
    block->length = encodedLength;
    block->text()[encodedLength] = 0;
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

// Inverts encodeBase64Char for 0 to 63; both other results are negative, so test the sign before
// shifting bits together.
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
