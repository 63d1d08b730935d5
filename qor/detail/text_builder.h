#pragma once
// For the library's own use: TextBuilder, which collects the bytes of a text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qor/detail/byte_scan.h"
#include "qor/string.h"

namespace qor::detail {

// Collects raw bytes (NULs included) for a STRING, growing by doubling; the result is
// tagged as any C text is.
class TextBuilder {
public:
    TextBuilder() = default;
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;
    ~TextBuilder() { buffer::free(block); }

    void append(const char* bytes, std::size_t n)
    {
        if (n == 0)
            return;
        makeRoom(n);
        block = buffer::appendBytes(block, bytes, static_cast<uint32_t>(n));
        high = high || hasHighByte(bytes, n);
    }

    // Room for n bytes in all, taken at once: a text whose length is known beforehand
    // is not moved while it grows.
    void reserve(std::size_t n)
    {
        if (n > (block ? block->capacity : 0u))
            block = buffer::setMinSize(block, roomFor(n));
    }

    // n more bytes, for the caller to write at the place returned before the next change;
    // highByte tells whether one of them will be 0x80 or more.
    char* appendRoom(std::size_t n, bool highByte)
    {
        if (n == 0)
            return block ? block->text() + block->length : nullptr;
        makeRoom(n);
        char* at = block->text() + block->length;
        block->length += static_cast<uint32_t>(n);
        block->text()[block->length] = 0;
        high = high || highByte;
        return at;
    }

    // The capacity that a text of n bytes made in one piece is given: what append gives
    // on an empty builder.
    static uint32_t roomFor(std::size_t n)
    {
        return buffer::checkedLength((std::max<uint64_t>(n, 64) + 31) & ~uint64_t{31});
    }

    STRING take()
    {
        STRING text;
        if (block) {
            // As detected: the bytes were looked at while they came.
            block->charSet = high ? STRING::ansiCharSet : STRING::asciiCharSet;
            text.setBuffer(block);
            block = nullptr;
        }
        return text;
    }

private:
    // Grows the block, doubling, so that n more bytes fit.
    void makeRoom(std::size_t n)
    {
        const uint64_t needed = uint64_t{block ? block->length : 0u} + n;
        const uint64_t capacity = block ? block->capacity : 0u;
        if (needed > capacity) {
            uint64_t size = std::max<uint64_t>({needed, std::min<uint64_t>(capacity * 2, maxDoubled), 64});
            size = (size + 31) & ~uint64_t{31}; // as the buffer rounds, so that it keeps the room
            block = buffer::setMinSize(block, buffer::checkedLength(size));
        }
    }

    static constexpr uint64_t maxDoubled = 0x40000000u; // doubling stops well below the length limit

    STRING::Buffer* block = nullptr;
    bool high = false; // a byte of 0x80 or more was appended
};

} // namespace qor::detail
