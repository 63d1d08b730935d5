/*
 * Reduces words to a rough sound key, so that spellings that sound alike compare equal. Each step
 * lowers a character, merges letter groups such as "ph" or "sch" into one letter, folds that
 * through a table built at compile time, and drops it when it equals the folded character before
 * it. "Schmidt" and "Schmitt" both give "smid".
 */
#include "qor/phonetic.h"

#include <cstring>

#include "qor/charset.h"
#include "qor/string_buffer.h"

namespace qor {

namespace {
// The first row whose set holds the character gives its replacement.
struct FoldRow {
    char replacement;
    const char* characters;
};
// Order matters for a character in two rows: 0xF1 is listed under 'n' and 'o' and becomes 'n'. No
// replacement occurs in another row's set, so one lookup is enough.
constexpr FoldRow foldRows[] = {
    {'a', "\xE0\xE1\xE2\xE3\xE4\xE5\xE6"},
    {'b', "p"},
    {'c', "\xE7z\x9E"},
    {'d', "t\xF0\xFE"},
    {'e', "\xE8\xE9\xEA\xEB"},
    {'f', "\x83"},
    {'g', "kq"},
    {'i', "\xEC\xED\xEE\xEF"},
    {'j', "y\xFD\xFF"},
    {'n', "\xF1"},
    {'o', "\x9C\xF1\xF2\xF3\xF4\xF5\xF6\xF8"},
    {'s', "\x9A\xDF"},
    {'u', "\xF9\xFA\xFB\xFC"},
};

// The rows as one table, looked up once per character. Like strchr, a row's set holds
// the NUL that ends it.
struct FoldTable {
    char folded[256];
};
constexpr FoldTable buildFoldTable()
{
    FoldTable t{};
    for (int c = 0; c < 256; ++c) {
        t.folded[c] = static_cast<char>(c);
        for (const FoldRow& row : foldRows) {
            bool held = c == 0;
            for (const char* p = row.characters; *p && !held; ++p)
                held = static_cast<unsigned char>(*p) == c;
            if (held) {
                t.folded[c] = row.replacement;
                break;
            }
        }
    }
    return t;
}
constexpr FoldTable foldTable = buildFoldTable();

char foldPhonetic(char c) { return foldTable.folded[static_cast<unsigned char>(c)]; }
} // namespace

void appendSimplifiedWord(const char* word, std::size_t length, std::string& out)
{
    length = strnlen(word, length);
    // Past the end this yields NUL, which matches no letter group, so looking ahead never reads
    // beyond the word.
    auto lowerAt = [word, length](std::size_t i) {
        return i < length ? static_cast<char>(toLowerAnsi(word[i])) : '\0';
    };
    char previous = 0;
    for (std::size_t i = 0; i < length; ++i) {
        char c = lowerAt(i);
        const char next = lowerAt(i + 1);
        // Groups are recognised on the unfolded letters, and the extra ++i skips the letters
        // merged. The result is still folded: "ck" becomes 'k' here and 'g' below.
        if (c == 'c' && next == 'k') {
            c = 'k';
            ++i;
        } else if (c == 'p' && next == 'h') {
            c = 'f';
            ++i;
        } else if (c == 's' && (next == 'h' || next == 'z')) {
            ++i;
        } else if (c == 's' && next == 'c' && lowerAt(i + 2) == 'h') {
            i += 2;
        } else if (c == 't' && next == 'h') {
            ++i;
        }
        // Comparing after folding also merges different letters of one sound: in "dt" the 't'
        // becomes 'd' and is dropped.
        c = foldPhonetic(c);
        if (c != previous)
            out += c;
        previous = c;
    }
}

STRING simplifyWord(const STRING& word)
{
    std::string folded;
    const char* p = word.getText();
    appendSimplifiedWord(p, static_cast<std::size_t>(word.getLength()), folded);
    STRING result;
    if (!folded.empty())
        result.setBuffer(buffer::appendBytes(nullptr, folded.data(), static_cast<uint32_t>(folded.size())));
    return result;
}

} // namespace qor
