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
        const uint64_t needed = uint64_t{block ? block->length : 0u} + n;
        const uint64_t capacity = block ? block->capacity : 0u;
        if (needed > capacity) {
            uint64_t size = std::max<uint64_t>({needed, std::min<uint64_t>(capacity * 2, maxDoubled), 64});
            size = (size + 31) & ~uint64_t{31}; // as the buffer rounds, so that it keeps the room
            block = buffer::setMinSize(block, buffer::checkedLength(size));
        }
        block = buffer::appendBytes(block, bytes, static_cast<uint32_t>(n));
        high = high || hasHighByte(bytes, n);
    }

    // What append gives on an empty builder, for a text made in one piece: the block is
    // made with its room and filled in one step. The caller has looked at the bytes
    // already: highByte tells whether one of them is 0x80 or more.
    void appendOnce(const char* bytes, std::size_t n, bool highByte)
    {
        if (n == 0)
            return;
        const uint64_t size = (std::max<uint64_t>(n, 64) + 31) & ~uint64_t{31};
        STRING::Buffer* fresh = buffer::setMinSize(nullptr, buffer::checkedLength(size));
        std::memcpy(fresh->text(), bytes, n);
        fresh->length = static_cast<uint32_t>(n);
        fresh->text()[n] = 0;
        buffer::free(block);
        block = fresh;
        high = highByte;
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
    static constexpr uint64_t maxDoubled = 0x40000000u; // doubling stops well below the length limit

    STRING::Buffer* block = nullptr;
    bool high = false; // a byte of 0x80 or more was appended
};

} // namespace qor::detail
