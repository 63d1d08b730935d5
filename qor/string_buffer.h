#pragma once
// The raw buffer behind STRING (qor/string.h): one heap block, a header and the
// characters, and the operations on it. The operations never look at the usage count;
// STRING's members share, unshare and tag the buffers.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qor {

// Header of the heap block; capacity + 1 characters follow it.
struct StringBuffer {
    int32_t usage;     // STRINGs holding the buffer; 0 until one adopts it
    uint32_t capacity; // characters the block holds, without the terminating NUL
    uint32_t length;
    uint32_t minSize;  // the capacity is never reduced below it
    int32_t charSet;

    char* text() { return reinterpret_cast<char*>(this + 1); }
    const char* text() const { return reinterpret_cast<const char*>(this + 1); }

    // The count as the holders' last changes left it.
    int32_t usageCount() const
    {
        return std::atomic_ref<int32_t>(const_cast<int32_t&>(usage)).load(std::memory_order_acquire);
    }
    void addUsage() { std::atomic_ref<int32_t>(usage).fetch_add(1, std::memory_order_relaxed); }
    // The count left after this holder let go.
    int32_t dropUsage() { return std::atomic_ref<int32_t>(usage).fetch_sub(1, std::memory_order_acq_rel) - 1; }

    // A new buffer (usage count 0, tag 0) of n bytes read at the file's position; the
    // length ends at the first NUL, and bytes that cannot be read count as NUL
    // (defined with the file readers, qor/file_readers.cpp).
    static StringBuffer* readFromFile(std::FILE* file, uint32_t n);
};

// The buffer operations. Each takes a buffer (possibly null) and returns the one to use
// from then on. A buffer they build has usage count 0. When memory cannot be had they
// throw AllocError and leave the old buffer as it was.
namespace buffer {
using Buffer = StringBuffer;

Buffer* createEmpty();
Buffer* resize(Buffer* b, uint32_t n, bool exact);
// resize(b, n, false), except that a small block (under 4 KiB) that shrinks keeps its room.
Buffer* resizeKeepingRoom(Buffer* b, uint32_t n);
Buffer* setMinSize(Buffer* b, uint32_t n);
Buffer* appendText(Buffer* b, const char* text);
Buffer* appendBytes(Buffer* b, const char* bytes, uint32_t count);
Buffer* appendChar(Buffer* b, char c, int count);
Buffer* appendBuffer(Buffer* b, const Buffer* other);
Buffer* insertText(Buffer* b, int pos, const char* text);
Buffer* insertChar(Buffer* b, int pos, char c, int count);
Buffer* removeRange(Buffer* b, int pos, int count);
Buffer* replaceRange(Buffer* b, int pos, int len, const char* text);
Buffer* assignText(Buffer* b, const char* text);
Buffer* assignBuffer(Buffer* b, const Buffer* source);
Buffer* stripBlanks(Buffer* b);
Buffer* stripLeadingChar(Buffer* b, char c);
Buffer* stripTrailingChar(Buffer* b, char c);
Buffer* upperCase(Buffer* b);
Buffer* lowerCase(Buffer* b);
Buffer* replaceChar(Buffer* b, char from, char to);
Buffer* convertLineEndings(Buffer* b, int kind);
Buffer* padOrCut(Buffer* b, int n, bool leftAligned);
Buffer* cutLeft(Buffer* b, int n);

int searchText(const Buffer* b, const char* pattern, int start, bool wholeWord,
               bool caseSensitive, bool forward);
int searchChar(const Buffer* b, char c, int start);
int searchCharBackwards(const Buffer* b, char c);
Buffer* subString(const Buffer* b, int pos, int len);
Buffer* leftString(const Buffer* b, int n);
Buffer* rightString(const Buffer* b, int n);
bool beginsWith(const Buffer* b, const char* text);
bool endsWith(const Buffer* b, const char* text);
bool beginsWithI(const Buffer* b, const char* text);
bool endsWithI(const Buffer* b, const char* text);
bool match(const Buffer* b, const char* pattern);
int detectLineEnding(const Buffer* b);
int countLineEndings(const Buffer* b);

void free(Buffer* b);

// text, or, when it lies inside b (a text appended or inserted into itself), a copy of
// its n characters kept in held, since changing b moves or overwrites it.
const char* outsideOf(const Buffer* b, const char* text, std::size_t n, std::string& held);

// n as a text length; AllocError beyond the longest text a buffer may hold.
uint32_t checkedLength(uint64_t n);

// The heap function behind every buffer block; tests replace it to simulate exhaustion.
using ReallocFunction = void* (*)(void*, std::size_t);
extern ReallocFunction reallocBlock;
} // namespace buffer

} // namespace qor
