/*
 * Turns a node's value into the text a run shows and translates positions between the two.
 * walkShown alone decides how white space appears: normalizeText gathers its output, while
 * valueSpanOf and displayIndexOf replay it to map indexes, so the mappings agree with the text
 * shown. insertIntoValue and eraseFromValue then change the value's bytes, the first also choosing
 * the charset the result needs. Indexes are byte offsets, not counts of characters.
 */
#include "frond/viewer/text_runs.h"

#include "qor/charset.h"

#include <algorithm>
#include <string>

namespace frond {

// Gives 0 outside the text and 1 for a byte that starts no valid sequence, so a loop over the text
// moves on even through broken UTF-8. The bytes C3 A9 give 2, A9 alone gives 1.
int characterLength(const qor::STRING& text, int index)
{
    const int size = text.getLength();
    if (index < 0 || index >= size)
        return 0;
    const char* bytes = text.getText() + index;
    const auto first = static_cast<unsigned char>(bytes[0]);
    const int sequence = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    // The length is tested first, so that the validity check does not read past the end of the
    // text.
    if (sequence > 1 && index + sequence <= size && qor::isValidUTF8(bytes, static_cast<uint32_t>(sequence)))
        return sequence;
    return 1;
}

int characterStart(const qor::STRING& text, int index)
{
    if (index >= text.getLength())
        return text.getLength();
    // A sequence has at most four bytes, so its start lies at most three back. If one starts at 4
    // and is two bytes long, index 5 gives 4, while 4 gives itself.
    for (int back = 1; back <= 3 && index - back >= 0; ++back)
        if (characterLength(text, index - back) > back)
            return index - back;
    return index;
}

qor::STRING runText(const qor::STRING& nodeText)
{
    const int32_t tag = nodeText.getCharSet();
    // These bytes can be shown as they are; a value in another charset is converted to UTF-8.
    if (tag == qor::STRING::utf8CharSet || tag == qor::STRING::utf8WideCharSet || tag == qor::STRING::asciiCharSet ||
        nodeText.isEmpty())
        return nodeText;
    const std::string bytes = nodeText.utf8Bytes();
    qor::STRING text;
    text.assignText(bytes.data(), static_cast<int>(bytes.size()));
    text.setCharSet(qor::STRING::utf8CharSet);
    return text;
}

namespace {

// Eight is the most a single tab can add.
const char blanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// Walks a UTF-8 text as normalizeText shows it: for each of its characters the bytes
// it adds to the display text (none for white space that collapses into the blank or
// line feed before it) and where it lies in the node's value. With sameBytes the value
// is the text itself; otherwise each character came from one byte of the value.
template <class Emit>
void walkShown(const qor::STRING& text, bool sameBytes, bool preserveSpaces, bool preserveNewlines, Emit&& emit)
{
    // Wraps at 256, a multiple of 8, so the tab stops stay right on long lines.
    unsigned char column = 0;
    bool collapsed = false; // the last output was a blank standing for white space
    const char* bytes = text.getText();
    int valueIndex = 0;
    for (int i = 0; i < text.getLength();) {
        const int n = characterLength(text, i);
        const int valueEnd = valueIndex + (sameBytes ? n : 1);
        const char c = bytes[i];
        if (n == 1 && c == '\t' && preserveSpaces) {
            // Fills up to the next multiple of 8: a tab at column 5 gives 3 blanks, one at column
            // 8 gives 8.
            const int count = 8 - column % 8;
            column = static_cast<unsigned char>(column + count);
            emit(valueIndex, valueEnd, blanks, count);
        } else if (n == 1 && c == '\n' && preserveNewlines) {
            emit(valueIndex, valueEnd, "\n", 1);
            // Blanks that follow a kept line feed vanish as they would after a blank.
            collapsed = true;
            column = 0;
        } else if (n > 1 || !qor::isCSpace(c) || preserveSpaces) {
            emit(valueIndex, valueEnd, bytes + i, n);
            collapsed = false;
            ++column;
        } else if (!collapsed) {
            emit(valueIndex, valueEnd, " ", 1);
            collapsed = true;
            ++column;
        } else {
            // Reported with a count of 0, so that the callers that map indexes still see which
            // bytes of the value were swallowed.
            emit(valueIndex, valueEnd, bytes + i, 0);
        }
        valueIndex = valueEnd;
        i += n;
    }
}

// The node's value as a run's UTF-8 text, and whether its bytes are the value's own.
struct ShownValue {
    qor::STRING text;
    bool sameBytes;
};

ShownValue shownValue(const qor::STRING& value)
{
    qor::STRING text = runText(value);
    // Compares the bytes and not the charset tags: a value of plain ASCII in a code page converts
    // to itself, whereas an accented letter of one byte becomes two and makes this false.
    const bool same = text.getLength() == value.getLength() &&
                      std::equal(text.getText(), text.getText() + text.getLength(), value.getText());
    return {std::move(text), same};
}

qor::STRING taggedText(const std::string& bytes, int32_t tag)
{
    qor::STRING result;
    result.assignText(bytes.data(), static_cast<int>(bytes.size()));
    // An empty result keeps the charset a new string has.
    if (!result.isEmpty())
        result.setCharSet(tag);
    return result;
}

} // namespace

qor::STRING normalizeText(const qor::STRING& text, bool preserveSpaces, bool preserveNewlines)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.getLength()));
    // The emitted value indexes are ignored here, so it does not matter that sameBytes is simply
    // true.
    walkShown(text, true, preserveSpaces, preserveNewlines,
              [&](int, int, const char* bytes, int count) { out.append(bytes, static_cast<std::size_t>(count)); });
    return taggedText(out, text.getCharSet() == qor::STRING::asciiCharSet ? qor::STRING::asciiCharSet
                                                                           : qor::STRING::utf8CharSet);
}

qor::STRING shownText(const qor::STRING& value, bool preserveSpaces, bool preserveNewlines)
{
    return normalizeText(runText(value), preserveSpaces, preserveNewlines);
}

// Finds the value bytes behind one display byte, together with the white space collapsed into it.
// In "a  b" display index 1 gives 1 to 3, so erasing the one blank shown removes both spaces. An
// index past the display text gives an empty span at the value's end.
ValueSpan valueSpanOf(const qor::STRING& value, bool preserveSpaces, bool preserveNewlines, int displayIndex)
{
    const ShownValue shown = shownValue(value);
    ValueSpan span{value.getLength(), value.getLength()};
    int position = 0;
    bool found = false;
    bool done = false;
    walkShown(shown.text, shown.sameBytes, preserveSpaces, preserveNewlines,
              [&](int begin, int end, const char*, int count) {
                  if (done)
                      return;
                  if (found) {
                      if (count > 0)
                          done = true;
                      else
                          span.end = end;
                      return;
                  }
                  // A tab's blanks share one emission, so an index on one of them gives the tab
                  // itself.
                  if (count > 0 && position <= displayIndex && displayIndex < position + count) {
                      span = {begin, end};
                      found = true;
                  }
                  position += count;
              });
    return span;
}

int valueIndexBefore(const qor::STRING& value, bool preserveSpaces, bool preserveNewlines, int displayIndex)
{
    if (displayIndex <= 0)
        return 0;
    // The place behind the character before the index, past its collapsed white space: display
    // index 2 in "a  b" gives 3.
    return valueSpanOf(value, preserveSpaces, preserveNewlines, displayIndex - 1).end;
}

int displayIndexOf(const qor::STRING& value, bool preserveSpaces, bool preserveNewlines, int valueIndex)
{
    const ShownValue shown = shownValue(value);
    int position = 0;
    walkShown(shown.text, shown.sameBytes, preserveSpaces, preserveNewlines,
              [&](int, int end, const char*, int count) {
                  // Counts only characters that end at or before valueIndex. In "a  b" both 2 and
                  // 3 give 2, since the second space shows nothing.
                  if (end <= valueIndex)
                      position += count;
              });
    return position;
}

std::string utf8Of(uint32_t codePoint)
{
    char bytes[4];
    const int n = qor::encodeUTF8(codePoint, bytes);
    return std::string(bytes, static_cast<std::size_t>(n));
}

// An ASCII character, or a value that is UTF-8 or ASCII, takes the bytes directly; a code page
// takes one byte if it has the character; otherwise the value is converted. insertedEnd is the
// offset behind the new character in the returned value.
qor::STRING insertIntoValue(const qor::STRING& value, int index, uint32_t codePoint, int& insertedEnd)
{
    const int32_t tag = value.getCharSet();
    std::string bytes(value.getText(), static_cast<std::size_t>(value.getLength()));
    index = std::clamp(index, 0, value.getLength());
    const bool utf8 = tag == qor::STRING::utf8CharSet || tag == qor::STRING::utf8WideCharSet;
    if (codePoint < 0x80 || utf8 || tag == qor::STRING::asciiCharSet) {
        const std::string inserted = utf8Of(codePoint);
        bytes.insert(static_cast<std::size_t>(index), inserted);
        insertedEnd = index + static_cast<int>(inserted.size());
        // An ASCII character leaves a code page's tag alone. Another one turns an ASCII value into
        // UTF-8, which its old bytes already are.
        const int32_t newTag = codePoint < 0x80 && !utf8 ? tag : qor::STRING::utf8CharSet;
        return taggedText(bytes, value.isEmpty() && codePoint < 0x80 ? qor::STRING::asciiCharSet : newTag);
    }
    // A code page of its own holds the character as one byte when it has one.
    if (tag != qor::STRING::oemCharSet && codePoint <= 0xFFFF) {
        // A result of 0 counts as no such character and leads to the conversion below.
        if (const uint8_t ansi = qor::unicodeToAnsi(static_cast<uint16_t>(codePoint))) {
            bytes.insert(bytes.begin() + index, static_cast<char>(ansi));
            insertedEnd = index + 1;
            return taggedText(bytes, tag == qor::STRING::unknownCharSet ? qor::STRING::ansiCharSet : tag);
        }
    }
    // Otherwise the value becomes UTF-8, each of its characters as it was.
    const qor::STRING converted = runText(value);
    // In the old value one byte was one character, so index counts characters here. Behind two
    // letters that take two UTF-8 bytes each, index 2 becomes 4.
    int at = 0;
    for (int k = 0; k < index && at < converted.getLength(); ++k)
        at += characterLength(converted, at);
    std::string out(converted.getText(), static_cast<std::size_t>(converted.getLength()));
    const std::string inserted = utf8Of(codePoint);
    out.insert(static_cast<std::size_t>(at), inserted);
    insertedEnd = at + static_cast<int>(inserted.size());
    return taggedText(out, qor::STRING::utf8CharSet);
}

qor::STRING eraseFromValue(const qor::STRING& value, ValueSpan span)
{
    const int begin = std::clamp(span.begin, 0, value.getLength());
    // Bounded below by begin, so a reversed span erases nothing.
    const int end = std::clamp(span.end, begin, value.getLength());
    std::string bytes(value.getText(), static_cast<std::size_t>(value.getLength()));
    bytes.erase(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
    return taggedText(bytes, value.getCharSet());
}

} // namespace frond
