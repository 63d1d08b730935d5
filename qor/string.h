#pragma once
// STRING: the library's reference-counted, copy-on-write text with a character-set
// tag. A STRING is one pointer to a heap buffer shared by its copies; the empty
// text has no buffer. The buffer operations in qor::buffer (qor/string_buffer.h) work
// on raw buffers and never look at the usage count; STRING's members share, unshare
// and tag them.
// Copies on several threads may share one buffer (the texts of a cached item that
// two clients read), so the count changes atomically; a STRING object itself is
// not to be changed on one thread while another reads it.

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iosfwd>
#include <string>

// The wildcard match and the field split of C texts come with the strings.
#include "qor/string_buffer.h"
#include "qor/text_match.h"

namespace qor {

class DynamicVar;

class STRING {
public:
    // How the bytes of a buffer are to be read.
    enum CharSet : int32_t {
        unknownCharSet = 0,  // a new buffer, or a text cut from another one
        asciiCharSet = 1,    // every byte below 0x80
        oemCharSet = 2,      // the OEM code page (850)
        ansiCharSet = 3,     // Windows-1252
        utf8CharSet = 4,
        utf8WideCharSet = 5, // UTF-8 with characters outside Windows-1252 (detection only)
    };

    // Header of the heap block (qor/string_buffer.h).
    using Buffer = StringBuffer;

    STRING() = default;
    STRING(const char* text) { assignText(text); }        // NOLINT: implicit by design
    explicit STRING(char c) { assignChars(c, 1); }
    STRING(const STRING& other) : buffer(other.buffer) { retain(); }
    STRING(STRING&& other) noexcept : buffer(other.buffer) { other.buffer = nullptr; }
    ~STRING() { release(); }

    STRING& operator=(const STRING& other) { assign(other); return *this; }
    STRING& operator=(STRING&& other) noexcept
    {
        if (this != &other) {
            release();
            buffer = other.buffer;
            other.buffer = nullptr;
        }
        return *this;
    }
    STRING& operator=(const char* text) { assignText(text); return *this; }

    // Assignment.
    void assignText(const char* text, int len = -1);
    void assign(const STRING& other);
    void assignChars(char c, int count);
    void setBuffer(Buffer* newBuffer);
    // The text form of a variable (defined with DynamicVar).
    void assignDynamicVar(const DynamicVar& value);

    // Reading.
    const char* getText() const { return buffer ? buffer->text() : ""; }
    int getLength() const { return buffer ? static_cast<int>(buffer->length) : 0; }
    bool isEmpty() const { return !buffer || buffer->length == 0; }
    int32_t getCharSet() const { return buffer ? buffer->charSet : 0; }
    void setCharSet(int32_t tag);
    const Buffer* getBuffer() const { return buffer; }
    // The character at index, NUL at or beyond the length; never unshares.
    char charAt(int index) const;
    char constCharAt(int index) const { return charAt(index); }

    // In-place changes (the buffer is made unshared first).
    void stripBlanks();
    void stripLeadingChar(char c);
    void stripTrailingChar(char c);
    void upperCase();
    void lowerCase();
    void replaceChar(char from, char to);
    void insertText(int pos, const char* text);
    void insertChar(int pos, char c, int count = 1);
    void removeRange(int pos, int count);
    void replaceRange(int pos, int len, const char* text);
    void convertLineEndings(int kind);
    void padOrCut(int n, bool leftAligned);
    void setLength(int n);
    void setMinSize(int n);
    void cutLeft(int n);

    // Appending.
    void appendText(const char* text);
    void appendChar(char c, int count = 1)
    {
        if (count != 1 || !appendInPlace(c))
            appendChars(c, count);
    }
    void appendString(const STRING& other)
    {
        if (!appendSameKind(other))
            appendReconciled(other);
    }
    STRING& operator+=(const char* text) { appendText(text); return *this; }
    STRING& operator+=(char c) { appendChar(c); return *this; }
    STRING& operator+=(const STRING& other) { appendString(other); return *this; }

    // Queries.
    int searchText(const char* pattern, int start = 0, bool wholeWord = false,
                   bool caseSensitive = true, bool forward = true) const;
    int searchChar(char c, int start = 0) const;
    int searchCharBackwards(char c) const;
    bool beginsWith(const char* text) const;
    bool endsWith(const char* text) const;
    bool beginsWithI(const char* text) const;
    bool endsWithI(const char* text) const;
    bool match(const char* pattern) const;
    int detectLineEnding() const;
    int countLineEndings() const;

    // Parts and copies; cut-out parts carry tag 0.
    STRING subString(int pos, int len) const;
    STRING leftString(int n) const;
    STRING rightString(int n) const;
    STRING lowerCaseCopy() const;

    // Three-way comparisons by the library's sort order; the operators are these
    // comparisons against 0. Texts of different tags that compare equal need not hold
    // the same bytes: the order is weak.
    int compareText(const char* text) const;
    int compare(const STRING& other) const;
    bool operator==(const STRING& other) const;
    std::weak_ordering operator<=>(const STRING& other) const { return compare(other) <=> 0; }
    bool operator==(const char* text) const { return compareText(text) == 0; }
    std::weak_ordering operator<=>(const char* text) const { return compareText(text) <=> 0; }

    // Character sets.
    int32_t detectCharSet() const;
    STRING encodeUTF8() const;
    STRING decodeUTF8() const;
    STRING convertCharSet(int32_t wanted) const;
    // The text as UTF-8 bytes, for showing it to the user or handing it to anything
    // that reads UTF-8 (Qt, the system's file names): a UTF-8 text and a text of ASCII
    // bytes as they stand, the OEM code page converted, any other text read as
    // Windows-1252.
    std::string utf8Bytes() const;

    // Files and streams: the readers are defined with the file readers
    // (qor/file_readers.cpp), writeToFile with the output file stream
    // (qor/output_file_stream.h).
    void readLine(std::istream& stream);
    void readFromFile(const char* fileName);
    // readFromFile of the file at relativePath ('/' between its steps) below folder, for
    // a folder that others may write: every step below folder is taken without following
    // a link, the file is opened without waiting (a pipe cannot hold the reader up) and
    // read only when it is a regular file. OpenReadError naming folder and relativePath
    // for a link, a folder, a pipe or a device at any step, for a step that is empty,
    // "." or "..", and for anything that cannot be opened; ReadError when the file ends
    // before its size. The text is empty after a failure.
    void readFromFileBelow(const STRING& folder, const STRING& relativePath);
    // Replaces the file by the text through safe-save mode 1 (a new file renamed over
    // the old one). Returns true when it FAILED (opening, writing, closing or putting
    // the file in place; the old file then stays as it was), false on success.
    bool writeToFile(const char* fileName) const;

private:
    // One character appended where the buffer has room under the capacity rule and the
    // tag stays as it is; false (nothing done) otherwise.
    bool appendInPlace(char c)
    {
        Buffer* b = buffer;
        if (!b || b->usageCount() != 1 || c == 0)
            return false;
        const bool tagStays = static_cast<unsigned char>(c) < 0x80
                                  ? b->charSet != unknownCharSet
                                  : b->charSet == ansiCharSet || b->charSet == oemCharSet;
        const uint32_t rounded = (b->length + 32u) & ~31u; // the new length rounded up to 32
        if (!tagStays || (rounded != b->capacity && rounded >= b->minSize))
            return false;
        b->text()[b->length++] = c;
        b->text()[b->length] = 0;
        return true;
    }
    void appendChars(char c, int count);
    // Another text of the same kind (or ASCII) appended to an unshared text: its bytes
    // alone, the tag staying; false (nothing done) for any other case.
    bool appendSameKind(const STRING& other)
    {
        Buffer* b = buffer;
        const Buffer* o = other.buffer;
        if (!b || !o || b == o || b->usageCount() != 1 || b->length == 0 || o->length == 0)
            return false;
        if (b->charSet == unknownCharSet || o->charSet == unknownCharSet ||
            (o->charSet != b->charSet && o->charSet != asciiCharSet))
            return false;
        const uint64_t length = uint64_t{b->length} + o->length;
        const uint64_t rounded = (length + 31) & ~uint64_t{31};
        if (rounded != b->capacity && rounded >= b->minSize)
            buffer = b = growFor(length);
        std::memcpy(b->text() + b->length, o->text(), o->length);
        b->length = static_cast<uint32_t>(length);
        b->text()[length] = 0;
        return true;
    }
    // The buffer resized for a length by the capacity rule (AllocError beyond the limit).
    Buffer* growFor(uint64_t length);
    // The rest of appendString: the tags reconciled, converting where they differ.
    void appendReconciled(const STRING& other);
    void retain() { if (buffer) buffer->addUsage(); }
    // A buffer held only here is freed without a locked change of its count: nobody else
    // can take a share of it meanwhile.
    void release()
    {
        if (buffer && (buffer->usageCount() == 1 || buffer->dropUsage() <= 0))
            buffer::free(buffer);
        buffer = nullptr;
    }
    // Before a change: a buffer that others hold too is replaced by a private copy.
    void makeUnshared()
    {
        if (buffer && buffer->usageCount() > 1)
            takePrivateCopy();
    }
    void takePrivateCopy();
    // Stores the buffer that an operation on the unshared buffer returned.
    void adopt(Buffer* result);
    void adoptNew(Buffer* fresh);
    // Keeps the tag of an ASCII text right when an edit brings in these bytes.
    void noteInserted(const char* bytes, uint32_t count);
    // The same for a C text: whether it holds such a byte, and the tag then kept right.
    static bool hasHighByte(const char* text);
    void noteHighByte(bool high);
    static int32_t guessUnknownCharSet(const STRING& text);
    static STRING fromBytes(const std::string& bytes, int32_t tag);

    Buffer* buffer = nullptr;
};

// Case-insensitive text: the same type, compared through the library's upper-case weights.
class CI_STRING : public STRING {
public:
    CI_STRING() = default;
    CI_STRING(const char* text) : STRING(text) {}   // NOLINT: implicit by design
    explicit CI_STRING(const STRING& text) : STRING(text) {}

    int compareText(const char* text) const;
    int compare(const STRING& other) const;
    // Against any text, a case-insensitive side makes the comparison case-insensitive,
    // on the left as on the right.
    bool operator==(const STRING& other) const { return compare(other) == 0; }
    std::weak_ordering operator<=>(const STRING& other) const { return compare(other) <=> 0; }
    bool operator==(const char* text) const { return compareText(text) == 0; }
    // Two CI_STRINGs meet here without a conversion, so that the reversed form of a
    // comparison is no equally good candidate; C texts never take this way.
    template <std::same_as<CI_STRING> Other>
    bool operator==(const Other& other) const { return compare(other) == 0; }
    template <std::same_as<CI_STRING> Other>
    std::weak_ordering operator<=>(const Other& other) const { return compare(other) <=> 0; }
};

STRING operator+(const STRING& a, const STRING& b);
STRING operator+(const STRING& a, const char* b);
STRING operator+(const STRING& a, char c);
STRING operator+(const char* a, const STRING& b);
STRING operator+(char c, const STRING& b);

// Comparator of case-insensitive keys in the sorted containers.
int compareStrings(const CI_STRING& a, const CI_STRING& b);

} // namespace qor
