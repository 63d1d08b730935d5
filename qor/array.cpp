/*
 * Does the container work that needs no element type: fetching zeroed blocks, rounding capacities
 * up and splitting text into string lists. Unless an exact size is wanted, an array rounds its
 * request here before its allocator fetches the block. Both splitters empty the list, gather
 * characters into one string and flush it at each separator and once more at the end.
 */
#include "qor/array.h"

#include "qor/charset.h"

namespace qor {

CallocFunction callocBlock = &std::calloc;

namespace detail {

void* allocateZeroedBlock(uint32_t n, std::size_t elementSize)
{
    if (n == 0)
        return nullptr;
    // No object may be larger than the largest pointer difference.
    if (elementSize > static_cast<std::size_t>(PTRDIFF_MAX) / n)
        throw AllocError();
    void* block = callocBlock(n, elementSize);
    if (!block)
        throw AllocError();
    return block;
}

uint32_t grownCapacity(uint32_t n, uint32_t growthStep)
{
    uint32_t c = std::max({n / 8, growthStep, uint32_t{32}});
    // With a step of 32, n = 100 gives c = 32 and 32 * (3 + 1) = 128; n = 1000 gives c = 125 and
    // 1125. The 64-bit product lets the check below see an overflow instead of a wrapped value.
    uint64_t result = uint64_t{c} * (n / c + 1);
    if (result > UINT32_MAX)
        throw AllocError();
    return static_cast<uint32_t>(result);
}

} // namespace detail

namespace {

// Appends a non-empty word and starts the next one.
void flushWord(ArrayOfStrings& list, STRING& word)
{
    // Runs of separators therefore add no empty entries.
    if (word.isEmpty())
        return;
    list.elementAt(list.size()) = word;
    word = STRING();
}

} // namespace

// The text a"b c"d e gives the words ab cd and e; an unclosed quote runs to the end of the text.
void ArrayOfStrings::createWords(const char* text)
{
    clear();
    STRING word;
    bool quoted = false;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '"')
            quoted = !quoted;
        else if (isWhiteSpace(*p) && !quoted)
            flushWord(*this, word);
        else
            word.appendChar(*p);
    }
    flushWord(*this, word);
}

void ArrayOfStrings::createArguments(const char* text, int flags)
{
    clear();
    STRING argument;
    bool inDoubleQuotes = false;
    bool inSingleQuotes = false;
    int parenDepth = 0;
    int braceDepth = 0;
    int bracketDepth = 0;
    // A group's opening and closing characters move its depth while its flag is set.
    auto track = [flags](char c, int flag, char open, char close, int& depth) {
        if (flags & flag) {
            if (c == open)
                ++depth;
            else if (c == close)
                --depth;
        }
    };
    for (const char* p = text ? text : ""; *p; ++p) {
        const char c = *p;
        if (c == ' ' && !inDoubleQuotes && !inSingleQuotes && parenDepth == 0 && braceDepth == 0 &&
            bracketDepth == 0) {
            flushWord(*this, argument);
            continue;
        }
        if (c == '"' && (flags & doubleQuotes))
            inDoubleQuotes = !inDoubleQuotes;
        else if (c == '\'' && (flags & singleQuotes))
            inSingleQuotes = !inSingleQuotes;
        // Counted after the blank test: with the parentheses flag, f(a b) c gives f(a b) and c;
        // without it, three arguments.
        track(c, parentheses, '(', ')', parenDepth);
        track(c, braces, '{', '}', braceDepth);
        track(c, brackets, '[', ']', bracketDepth);
        argument.appendChar(c);
    }
    flushWord(*this, argument);
}

} // namespace qor
