/*
 * Builds the string index of the input and checks each key and position against the raw bytes.
 * Keys come in three forms told apart by a space: in front for a phonetic form, at the end for a
 * lower-case form, and neither for text as it stands. The form decides which checks apply, since
 * only the last kind must match the bytes at its positions. The result is the number of keys.
 */
#include <string>

#include "Source/Ledra/search/index_words.h"
#include "fuzz_entry.h"
#include "qor/charset.h"
#include "qor/string_buffer.h"

namespace qor_fuzz {

namespace {

bool isLetter(char c) { return qor::hasCharClass(c, qor::classUpper | qor::classLower); }
bool isSeparator(char c) { return qor::hasCharClass(c, qor::classWhiteSpace | qor::classControl); }

bool allLetters(const std::string& bytes)
{
    // Empty bytes pass, so callers that need at least one letter test the length themselves.
    for (char c : bytes)
        if (!isLetter(c))
            return false;
    return true;
}

const StopWordList& stopWords()
{
    // Built on the first call and kept for the life of the process, so every input is split with
    // the same stop words.
    static const StopWordList list = [] {
        StopWordList words;
        for (const char* w : {"a", "the", "The,", "und", "\xE4"})
            words.addElement(qor::STRING(w));
        return words;
    }();
    return list;
}

} // namespace

uint32_t splitIndexInput(const uint8_t* data, std::size_t size)
{
    qor::STRING text;
    text.setBuffer(qor::buffer::appendBytes(nullptr, reinterpret_cast<const char*>(data), static_cast<uint32_t>(size)));
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Length of the text before its first NUL, or all of it: the bytes of "ab", NUL, "cd" give 2.
    // No position may reach beyond it.
    const std::size_t read = bytes.find('\0') == std::string::npos ? size : bytes.find('\0');

    const qor::StringIndex keys = buildStringIndex(text, stopWords());
    for (uint32_t i = 0; i < keys.size(); ++i) {
        const qor::STRING& key = keys[i].key;
        const std::string form(key.getText(), static_cast<std::size_t>(key.getLength()));
        check(!form.empty(), "no empty key");
        check(key.getCharSet() == qor::STRING::unknownCharSet, "keys untagged");
        // Strict order also rules out the same key appearing twice.
        if (i > 0)
            check(keys[i - 1].key.compare(key) < 0, "keys strictly ascending");
        const bool phonetic = form.front() == ' ';
        // The front is tested first, so a form with a space at both ends counts as phonetic and
        // then fails the letter check.
        const bool lowerCase = !phonetic && form.back() == ' ';
        if (phonetic)
            check(allLetters(form.substr(1)), "a phonetic form of letters");
        if (lowerCase)
            check(form.size() > 1 && allLetters(form.substr(0, form.size() - 1)), "a lower-case form of letters");
        if (!phonetic && !lowerCase)
            check(stopWords().findElement(key) < 0, "no stop word");
        const qor::Positions& positions = keys[i].value;
        check(positions.size() > 0, "a key has a position");
        for (uint32_t p = 0; p < positions.size(); ++p) {
            const qor::Position at = positions[p];
            if (p > 0)
                check(positions[p - 1].compare(at) < 0, "positions strictly ascending");
            // The start is compared before the subtraction, which could otherwise wrap round. With
            // 5 bytes read and a start of 3, a length of 2 passes and 3 fails.
            check(at.length > 0 && at.start < read && at.length <= read - at.start, "inside the text before its NUL");
            const std::string found = bytes.substr(at.start, at.length);
            if (phonetic || lowerCase) {
                check(allLetters(found), "a derived form at a word");
            } else {
                check(found == form, "a key where it stands");
                bool letter = false;
                for (char c : found) {
                    check(!isSeparator(c), "no separator in a key");
                    letter = letter || isLetter(c);
                }
                check(letter, "a key holds a letter");
                // In "x-ray" the key "ray" may start at 2, because it is all letters and follows a
                // byte that is no letter. A key "-ray" at 1 would fail, since a key with other
                // characters must follow a separator or start the text.
                check(at.start == 0 || isSeparator(bytes[at.start - 1]) || (allLetters(found) && !isLetter(bytes[at.start - 1])),
                      "a key starts a word or a token");
            }
        }
    }
    return keys.size();
}

} // namespace qor_fuzz

#ifdef LEDRA_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qor_fuzz::splitIndexInput(data, size);
    return 0;
}
#endif
