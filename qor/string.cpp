#include "qor/string.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qor/charset.h"
#include "qor/exceptions.h"

namespace qor {

// ---- STRING ----

void STRING::takePrivateCopy()
{
    Buffer* copy = buffer::assignBuffer(nullptr, buffer);
    // The other holders may have let go since the count was read.
    if (buffer->dropUsage() <= 0)
        buffer::free(buffer);
    buffer = copy;
    buffer->usage = 1;
}

void STRING::adopt(Buffer* result)
{
    // The old buffer was unshared and has been changed, moved or freed by the operation.
    buffer = result;
    if (buffer)
        buffer->usage = 1;
}

void STRING::adoptNew(Buffer* fresh)
{
    release();
    buffer = fresh;
    if (buffer)
        buffer->usage = 1;
}

void STRING::assignText(const char* text, int len)
{
    if (buffer && text == buffer->text())
        return;
    if (!text) {
        release();
        return;
    }
    Buffer* fresh;
    if (len == -1) {
        fresh = buffer::assignText(nullptr, text);
    } else {
        // At most len bytes are read: the text need not end within them. The capacity
        // is len's, as if the whole text had been copied and then cut or reserved to len.
        const auto limit = static_cast<uint32_t>(len < 0 ? 0 : len);
        const std::size_t n = strnlen(text, limit);
        fresh = buffer::resize(nullptr, limit, false);
        std::memcpy(fresh->text(), text, n);
        fresh->length = static_cast<uint32_t>(n);
        fresh->text()[n] = 0;
    }
    adoptNew(fresh);
    buffer->charSet = 0;
    buffer->charSet = detectCharSet();
}

namespace {
// Texts up to this length are copied rather than shared into a buffer held only by the
// STRING assigned to (see assign).
constexpr uint32_t reusedCopyLength = 256;
} // namespace

void STRING::assign(const STRING& other)
{
    if (buffer == other.buffer)
        return;
    Buffer* shared = other.buffer;
    // A short text assigned to a STRING that alone holds a buffer of the same capacity and
    // minimum: its bytes are copied into that buffer, which ends exactly as a private copy
    // of the text would. Sharing would take a locked count twice (here and at the next
    // release or write) and free this buffer, and a write that follows would take a new
    // one; so a copy that is written costs one memory copy, and one that is not no more.
    if (buffer && shared && shared->length <= reusedCopyLength && buffer->capacity == shared->capacity &&
        buffer->minSize == shared->minSize && buffer->usageCount() == 1) {
        std::memcpy(buffer->text(), shared->text(), std::size_t{shared->length} + 1);
        buffer->length = shared->length;
        buffer->charSet = shared->charSet;
        return;
    }
    if (shared)
        shared->addUsage();
    release();
    buffer = shared;
}

void STRING::assignChars(char c, int count)
{
    release();
    if (c == 0 || count <= 0)
        return;
    adoptNew(buffer::appendChar(nullptr, c, count));
    buffer->charSet = detectCharSet();
}

void STRING::setBuffer(Buffer* newBuffer)
{
    if (newBuffer == buffer)
        return;
    // A buffer that an operation has just built is held by nobody: no locked count.
    if (newBuffer && newBuffer->usageCount() == 0)
        newBuffer->usage = 1;
    else if (newBuffer)
        newBuffer->addUsage();
    release();
    buffer = newBuffer;
}

void STRING::setCharSet(int32_t tag)
{
    if (!buffer)
        adoptNew(buffer::createEmpty());
    else
        makeUnshared();
    buffer->charSet = tag;
}

char STRING::charAt(int index) const
{
    if (!buffer || index < 0 || static_cast<uint32_t>(index) >= buffer->length)
        return 0;
    return buffer->text()[index];
}

#define QOR_IN_PLACE(call)                                                                         \
    do {                                                                                           \
        makeUnshared();                                                                            \
        adopt(buffer::call);                                                                       \
    } while (0)

void STRING::stripBlanks() { QOR_IN_PLACE(stripBlanks(buffer)); }
void STRING::stripLeadingChar(char c) { QOR_IN_PLACE(stripLeadingChar(buffer, c)); }
void STRING::stripTrailingChar(char c) { QOR_IN_PLACE(stripTrailingChar(buffer, c)); }
void STRING::upperCase() { QOR_IN_PLACE(upperCase(buffer)); }
void STRING::lowerCase() { QOR_IN_PLACE(lowerCase(buffer)); }
void STRING::replaceChar(char from, char to)
{
    QOR_IN_PLACE(replaceChar(buffer, from, to));
    noteInserted(&to, 1);
}

void STRING::insertText(int pos, const char* text)
{
    const bool high = hasHighByte(text); // looked at first: the text may lie in this buffer
    QOR_IN_PLACE(insertText(buffer, pos, text));
    noteHighByte(high);
}

void STRING::insertChar(int pos, char c, int count)
{
    QOR_IN_PLACE(insertChar(buffer, pos, c, count));
    if (count > 0)
        noteInserted(&c, 1);
}
void STRING::removeRange(int pos, int count) { QOR_IN_PLACE(removeRange(buffer, pos, count)); }
void STRING::padOrCut(int n, bool leftAligned) { QOR_IN_PLACE(padOrCut(buffer, n, leftAligned)); }
void STRING::setLength(int n) { QOR_IN_PLACE(resize(buffer, static_cast<uint32_t>(n < 0 ? 0 : n), false)); }
void STRING::setMinSize(int n) { QOR_IN_PLACE(setMinSize(buffer, static_cast<uint32_t>(n < 0 ? 0 : n))); }

#undef QOR_IN_PLACE

void STRING::replaceRange(int pos, int len, const char* text)
{
    // One character for one, the commonest edit: in place when the buffer is held only here.
    if (buffer && text && text[0] != 0 && text[1] == 0 && len == 1 && pos >= 0 &&
        static_cast<uint32_t>(pos) < buffer->length && buffer->usageCount() == 1) {
        buffer->text()[pos] = text[0];
        noteHighByte(static_cast<uint8_t>(text[0]) >= 0x80);
        return;
    }
    const bool high = hasHighByte(text); // looked at first: the text may lie in this buffer
    makeUnshared();
    Buffer* old = buffer;
    Buffer* result = buffer::replaceRange(buffer, pos, len, text);
    if (result != old)
        buffer::free(old); // a longer replacement built a new buffer, with tag 0
    adopt(result);
    noteHighByte(high);
}

void STRING::noteInserted(const char* bytes, uint32_t count)
{
    // An ASCII text that takes 8-bit bytes is Windows-1252 from then on; keeping tag 1
    // would let it join a UTF-8 text unconverted.
    if (!buffer || buffer->charSet != asciiCharSet)
        return;
    for (uint32_t i = 0; i < count; ++i)
        if (static_cast<uint8_t>(bytes[i]) >= 0x80) {
            buffer->charSet = ansiCharSet;
            return;
        }
}

bool STRING::hasHighByte(const char* text)
{
    if (text)
        for (const char* p = text; *p; ++p)
            if (static_cast<uint8_t>(*p) >= 0x80)
                return true;
    return false;
}

void STRING::noteHighByte(bool high)
{
    if (high && buffer && buffer->charSet == asciiCharSet)
        buffer->charSet = ansiCharSet;
}

void STRING::convertLineEndings(int kind)
{
    makeUnshared();
    adopt(buffer::convertLineEndings(buffer, kind));
}

void STRING::cutLeft(int n)
{
    if (n >= getLength()) {
        release();
        return;
    }
    makeUnshared();
    buffer::cutLeft(buffer, n);
}

void STRING::appendText(const char* text)
{
    if (!text)
        return;
    std::string held;
    text = buffer::outsideOf(buffer, text, std::strlen(text), held);
    makeUnshared();
    if (getCharSet() == utf8CharSet) {
        uint32_t n = static_cast<uint32_t>(std::strlen(text));
        buffer = buffer::setMinSize(buffer, buffer->length + n);
        for (const char* p = text; *p; ++p) {
            char bytes[3];
            int count = encodeAnsiAsUTF8(static_cast<uint8_t>(*p), bytes);
            buffer = buffer::appendBytes(buffer, bytes, static_cast<uint32_t>(count));
        }
        buffer->usage = 1;
        return;
    }
    uint32_t oldLength = static_cast<uint32_t>(getLength());
    buffer = buffer::appendText(buffer, text);
    if (!buffer)
        return;
    buffer->usage = 1;
    if (buffer->charSet == asciiCharSet) {
        // The old part is ASCII already; only the appended part can change the tag.
        for (uint32_t i = oldLength; i < buffer->length; ++i)
            if (static_cast<uint8_t>(buffer->text()[i]) >= 0x80) {
                buffer->charSet = ansiCharSet;
                break;
            }
    } else if (buffer->charSet == unknownCharSet) {
        buffer->charSet = detectCharSet();
    }
}

void STRING::appendChars(char c, int count)
{
    if (c == 0 || count <= 0)
        return;
    makeUnshared();
    bool high = static_cast<uint8_t>(c) >= 0x80;
    int32_t tag = getCharSet();
    if (tag == utf8CharSet && high) {
        char bytes[3];
        int n = encodeAnsiAsUTF8(static_cast<uint8_t>(c), bytes);
        for (int i = 0; i < count; ++i)
            buffer = buffer::appendBytes(buffer, bytes, static_cast<uint32_t>(n));
    } else {
        buffer = buffer::appendChar(buffer, c, count);
        if (high && tag == asciiCharSet)
            buffer->charSet = ansiCharSet;
        else if (tag == unknownCharSet)
            buffer->charSet = detectCharSet(); // earlier bytes may be 8-bit too
    }
    buffer->usage = 1;
}

STRING::Buffer* STRING::growFor(uint64_t length)
{
    return buffer::resize(buffer, buffer::checkedLength(length), false);
}

void STRING::appendReconciled(const STRING& other)
{
    // Texts of one kind, or ASCII appended to any kind: the bytes alone, the tag stays.
    const int32_t own = getCharSet();
    const int32_t theirs = other.getCharSet();
    if (!isEmpty() && !other.isEmpty() && own != unknownCharSet && theirs != unknownCharSet &&
        (own == theirs || theirs == asciiCharSet)) {
        makeUnshared(); // when other is this STRING, other's buffer is the unshared one now
        buffer = buffer::appendBytes(buffer, other.buffer->text(), other.buffer->length);
        buffer->usage = 1;
        return;
    }
    STRING source(other); // keeps the text alive when appending a STRING to itself
    int32_t b = source.isEmpty() ? unknownCharSet : source.getCharSet();
    makeUnshared();
    int32_t a = isEmpty() ? unknownCharSet : getCharSet();

    // A text of unknown tag meeting a UTF-8 one: a piece cut from UTF-8 text keeps its
    // bytes, anything else is read as Windows-1252, so that the result is valid UTF-8.
    if (a == utf8CharSet && b == unknownCharSet) {
        b = guessUnknownCharSet(source);
    } else if (b == utf8CharSet && a == unknownCharSet && !isEmpty()) {
        a = guessUnknownCharSet(*this);
        buffer->charSet = a;
    }

    if ((isEmpty() || a == asciiCharSet) && b != unknownCharSet && b != asciiCharSet) {
        if (!buffer)
            adoptNew(buffer::createEmpty());
        buffer->charSet = b;
        a = b;
    }
    if (b == utf8CharSet && a != utf8CharSet) {
        *this = convertCharSet(utf8CharSet);
        makeUnshared();
    } else if (a == utf8CharSet && b != utf8CharSet) {
        STRING converted = source;
        if (converted.getCharSet() != b)
            converted.setCharSet(b); // the guessed tag, on a private copy
        source = converted.convertCharSet(utf8CharSet);
    }
    buffer = buffer::appendBuffer(buffer, source.buffer);
    if (!buffer)
        return;
    buffer->usage = 1;
    if (buffer->charSet == unknownCharSet)
        buffer->charSet = detectCharSet();
}

int STRING::searchText(const char* pattern, int start, bool wholeWord, bool caseSensitive, bool forward) const
{
    return buffer::searchText(buffer, pattern, start, wholeWord, caseSensitive, forward);
}
int STRING::searchChar(char c, int start) const { return buffer::searchChar(buffer, c, start); }
int STRING::searchCharBackwards(char c) const { return buffer::searchCharBackwards(buffer, c); }
bool STRING::beginsWith(const char* text) const { return buffer::beginsWith(buffer, text); }
bool STRING::endsWith(const char* text) const { return buffer::endsWith(buffer, text); }
bool STRING::beginsWithI(const char* text) const { return buffer::beginsWithI(buffer, text); }
bool STRING::endsWithI(const char* text) const { return buffer::endsWithI(buffer, text); }
bool STRING::match(const char* pattern) const { return buffer::match(buffer, pattern); }
int STRING::detectLineEnding() const { return buffer::detectLineEnding(buffer); }
int STRING::countLineEndings() const { return buffer::countLineEndings(buffer); }

namespace {
STRING adoptPart(STRING::Buffer* part)
{
    STRING result;
    result.setBuffer(part);
    return result;
}
} // namespace

STRING STRING::subString(int pos, int len) const { return adoptPart(buffer::subString(buffer, pos, len)); }
STRING STRING::leftString(int n) const { return adoptPart(buffer::leftString(buffer, n)); }
STRING STRING::rightString(int n) const { return adoptPart(buffer::rightString(buffer, n)); }

STRING STRING::lowerCaseCopy() const
{
    STRING copy(*this);
    copy.lowerCase();
    return copy;
}

namespace {
using CompareFunction = int (*)(const char*, uint32_t, const char*, uint32_t);

int compareTexts(const STRING& a, const char* b, CompareFunction byWeights)
{
    bool bEmpty = !b || !*b;
    if (a.isEmpty())
        return bEmpty ? 0 : -1;
    if (bEmpty)
        return 1;
    const auto na = static_cast<uint32_t>(a.getLength());
    // b is read no further than one byte past a's end: enough to decide.
    return byWeights(a.getText(), na, b, static_cast<uint32_t>(strnlen(b, std::size_t{na} + 1)));
}

int compareBuffers(const STRING& a, const STRING& b, CompareFunction byWeights)
{
    return byWeights(a.getText(), static_cast<uint32_t>(a.getLength()), b.getText(),
                     static_cast<uint32_t>(b.getLength()));
}

int compareStringsBy(const STRING& a, const STRING& b, CompareFunction byWeights)
{
    if (a.isEmpty() || b.isEmpty())
        return compareTexts(a, b.getText(), byWeights);
    bool aUtf8 = a.getCharSet() == STRING::utf8CharSet;
    bool bUtf8 = b.getCharSet() == STRING::utf8CharSet;
    if (aUtf8 != bUtf8) {
        if (aUtf8)
            return compareBuffers(a, b.encodeUTF8(), byWeights);
        return compareBuffers(a.encodeUTF8(), b, byWeights);
    }
    return compareBuffers(a, b, byWeights);
}
} // namespace

int STRING::compareText(const char* text) const { return compareTexts(*this, text, &compareSortOrder); }
int STRING::compare(const STRING& other) const { return compareStringsBy(*this, other, &compareSortOrder); }

bool STRING::operator==(const STRING& other) const
{
    // Every byte has a weight of its own, so two texts that need no conversion to be
    // compared are equal exactly when their bytes are, up to the first NUL.
    if (!isEmpty() && !other.isEmpty() && (getCharSet() == utf8CharSet) == (other.getCharSet() == utf8CharSet))
        return std::strcmp(getText(), other.getText()) == 0;
    return compare(other) == 0;
}
int CI_STRING::compareText(const char* text) const { return compareTexts(*this, text, &compareSortOrderI); }
int CI_STRING::compare(const STRING& other) const
{
    return compareStringsBy(*this, other, &compareSortOrderI);
}

int compareStrings(const CI_STRING& a, const CI_STRING& b) { return a.compare(b); }

STRING operator+(const STRING& a, const STRING& b)
{
    STRING result(a);
    result.appendString(b);
    return result;
}

STRING operator+(const STRING& a, const char* b)
{
    STRING result(a);
    result.appendText(b);
    return result;
}

STRING operator+(const STRING& a, char c)
{
    STRING result(a);
    result.appendChar(c);
    return result;
}

STRING operator+(const char* a, const STRING& b) { return STRING(a) + b; }
STRING operator+(char c, const STRING& b) { return STRING(c) + b; }

} // namespace qor
