// The splitting of a text into the keys of the full-text index: words, their phonetic and
// lower-case forms, tokens and stop words with their positions, the byte classes of
// Windows-1252 over any text, and input that must never stop an index pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <random>
#include <string>
#include <vector>

#include "Source/Ledra/search/index_words.h"
#include "qor/charset.h"
#include "qor/phonetic.h"
#include "tests/qor/support.h"

namespace {

using namespace qor_test;

StopWordList stopWordsOf(const std::vector<std::string>& words)
{
    StopWordList list;
    for (const std::string& w : words)
        list.addElement(qor::STRING(w.c_str()));
    return list;
}

// "key start.length/start.length" per key, joined by " | " in byte order (the result's
// own order is checked apart), then a line for each fault of the result's form (no key
// holds a line end): a key tagged, keys out of STRING::compare order or given twice,
// positions out of order.
std::string describe(const qor::StringIndex& keys)
{
    std::vector<std::string> lines;
    std::string faults;
    for (uint32_t i = 0; i < keys.size(); ++i) {
        std::string line = bytes(keys[i].key) + " ";
        const qor::Positions& positions = keys[i].value;
        for (uint32_t p = 0; p < positions.size(); ++p) {
            line += (p ? "/" : "") + std::to_string(positions[p].start) + "." + std::to_string(positions[p].length);
            if (p > 0 && positions[p - 1].compare(positions[p]) >= 0)
                faults += "\n[positions of '" + bytes(keys[i].key) + "' out of order]";
        }
        if (keys[i].key.getCharSet() != 0)
            faults += "\n[tag " + std::to_string(keys[i].key.getCharSet()) + " on '" + bytes(keys[i].key) + "']";
        if (i > 0 && keys[i - 1].key.compare(keys[i].key) >= 0)
            faults += "\n['" + bytes(keys[i].key) + "' out of order]";
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : " | ") + line;
    return text + faults;
}

std::string split(const qor::STRING& text, const std::vector<std::string>& stopWords = {})
{
    return describe(buildStringIndex(text, stopWordsOf(stopWords)));
}

TEST(BuildStringIndex, WordsTheirFormsAndTokens)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> stopWords;
        const char* keys;
    };
    const Case cases[] = {
        {"a capital word: its lower-case form, no phonetic form (it differs in case only)", "Haus", {},
         "Haus 0.4 | haus  0.4"},
        {"phonetic and lower-case forms at the word's own start and length", "Schmidt", {},
         " smid 0.7 | Schmidt 0.7 | schmidt  0.7"},
        {"two words and the token joining them", "e-mail", {}, "e 0.1 | e-mail 0.6 | mail 2.4"},
        {"tokens with punctuation", "Hello, world.", {},
         " helo 0.5 | Hello 0.5 | Hello, 0.6 | hello  0.5 | world 7.5 | world. 7.6"},
        {"tokens without a letter are not stored", "123 4.5", {}, ""},
        {"digits end words but not the token", "abc123def", {}, "abc 0.3 | abc123def 0.9 | def 6.3"},
        {"a stop word gives no word, its token stays", "the,", {"the"}, "the, 0.4"},
        {"stop words are case-sensitive", "The,", {"the"}, " de 0.3 | The 0.3 | The, 0.4 | the  0.3"},
        {"a token that is a stop word is not stored", "the, x", {"the", "the,"}, "x 5.1"},
        {"a word twice: one key, two positions", "Haus Haus", {}, "Haus 0.4/5.4 | haus  0.4/5.4"},
        {"a word that ends the text", "ab cd", {}, "ab 0.2 | cd 3.2"},
        {"an empty text", "", {}, ""},
        {"a text that starts with NUL", std::string("\0abc", 4), {}, ""},
        {"the text ends at its first NUL", std::string("ab\0cd", 5), {}, "ab 0.2"},
        {"UTF-8 bytes classed as Windows-1252: C3 a letter, A4 a symbol", "b\xC3\xA4r", {},
         " ba 0.2 | b\xC3 0.2 | b\xC3\xA4r 0.4 | b\xE3  0.2 | r 3.1"},
        {"0xD7 separates words, not tokens", "a\xD7" "b", {}, "a 0.1 | a\xD7" "b 0.3 | b 2.1"},
        {"0xF7 separates words, not tokens", "a\xF7" "b", {}, "a 0.1 | a\xF7" "b 0.3 | b 2.1"},
        {"0xAA, 0xB5 and 0xBA are no letters", "a\xAA" "b\xB5" "c\xBA", {},
         "a 0.1 | a\xAA" "b\xB5" "c\xBA 0.6 | b 2.1 | c 4.1"},
        {"a run ending in 0xA0, a separator", "ab.\xA0" "cd", {}, "ab 0.2 | ab. 0.3 | cd 4.2"},
        {"control bytes separate", "ab\x7F" "cd\x81" "ef", {}, "ab 0.2 | cd 3.2 | ef 6.2"},
        {"letters above 0x80 and their folded forms", "\xC0" "b", {}, " ab 0.2 | \xC0" "b 0.2 | \xE0" "b  0.2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split(withBytes(c.text, 0), c.stopWords), c.keys) << c.what;
}

TEST(BuildStringIndex, KeysOfATaggedTextCarryNoTag)
{
    // A text from a UTF-8 file, tagged as its reader finds it: the keys are its bytes,
    // classed one by one, untagged like the words of a loaded index.
    TempFolder folder;
    writeBytes(folder / "text.txt", "B\xC3\xA4r");
    qor::STRING text;
    text.readFromFile((folder / "text.txt").c_str());
    ASSERT_TRUE(qor::isValidUTF8(text.getText(), static_cast<uint32_t>(text.getLength())));
    text.setCharSet(qor::STRING::utf8CharSet);
    EXPECT_EQ(split(text), " ba 0.2 | B\xC3 0.2 | B\xC3\xA4r 0.4 | b\xE3  0.2 | r 3.1");
}

TEST(BuildStringIndex, BadInputGivesKeysOrNoneAndNeverStopsThePass)
{
    TempFolder folder;
    // Binary bytes, every value many times over.
    std::mt19937 random(7);
    std::string binary(200000, '\0');
    for (char& b : binary)
        b = static_cast<char>(random() % 255 + 1); // no NUL: all of it is read
    binary[0] = 'x';
    const qor::StringIndex fromBinary = buildStringIndex(withBytes(binary, 0), stopWordsOf({"x"}));
    const std::string described = describe(fromBinary);
    EXPECT_EQ(described.find('\n'), std::string::npos) << described.substr(std::min(described.find('\n'), described.size()), 300);

    // 10 MB without a separator: one word, kept whole.
    const std::string run(10 * 1024 * 1024, 'x');
    EXPECT_EQ(split(withBytes(run, 0)), " x 0.10485760 | " + run + " 0.10485760");

    // Only stop words: the tokens that add punctuation stay.
    EXPECT_EQ(split(withBytes("the, the the.", 0), {"the"}), "the, 0.4 | the. 9.4");

    // UTF-16 as the file reader gives it: converted to Windows-1252.
    writeBytes(folder / "utf16.txt", std::string("\xFF\xFE" "H\0i\0 \0w\0\xF6\0r\0l\0d\0", 18));
    qor::STRING utf16;
    utf16.readFromFile((folder / "utf16.txt").c_str());
    EXPECT_EQ(split(utf16), " world 3.5 | Hi 0.2 | hi  0.2 | w\xF6rld 3.5");
}

// The rules of the splitter spelt out with the library's text operations, word by word:
// what the splitter's keys must be for any text.
std::string splitByTheRules(const std::string& whole, const StopWordList& stopWords)
{
    const std::string text = whole.substr(0, whole.find('\0'));
    std::map<std::string, std::set<std::pair<uint32_t, uint32_t>>> keys;
    const auto isStop = [&](const std::string& word) {
        return stopWords.findElement(withBytes(word, 0)) >= 0;
    };
    const auto classOf = [](char c) { return qor::charTables::classes[static_cast<uint8_t>(c)]; };
    std::string lastWord;
    std::size_t wordStart = std::string::npos;
    std::size_t tokenStart = std::string::npos;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\0';
        const bool letter = (classOf(c) & (qor::classUpper | qor::classLower)) != 0;
        const bool separator = (classOf(c) & (qor::classWhiteSpace | qor::classControl)) != 0;
        if (letter && wordStart == std::string::npos)
            wordStart = i;
        if (!letter && wordStart != std::string::npos) {
            const std::string word = text.substr(wordStart, i - wordStart);
            const std::pair<uint32_t, uint32_t> at{static_cast<uint32_t>(wordStart), static_cast<uint32_t>(word.size())};
            if (!isStop(word)) {
                const qor::STRING w = withBytes(word, 0);
                keys[word].insert(at);
                const qor::STRING phonetic = qor::simplifyWord(w);
                if (qor::CI_STRING(phonetic).compare(w) != 0)
                    keys[" " + bytes(phonetic)].insert(at);
                const qor::STRING lower = w.lowerCaseCopy();
                if (lower.compare(w) != 0)
                    keys[bytes(lower) + " "].insert(at);
            }
            lastWord = word;
            wordStart = std::string::npos;
        }
        if (!separator && tokenStart == std::string::npos)
            tokenStart = i;
        if (separator && tokenStart != std::string::npos) {
            const std::string token = text.substr(tokenStart, i - tokenStart);
            const bool withLetter = std::any_of(token.begin(), token.end(), [&](char t) {
                return (classOf(t) & (qor::classUpper | qor::classLower)) != 0;
            });
            if (withLetter && token != lastWord && !isStop(token))
                keys[token].insert({static_cast<uint32_t>(tokenStart), static_cast<uint32_t>(token.size())});
            tokenStart = std::string::npos;
        }
    }
    std::vector<std::string> lines;
    for (const auto& [key, positions] : keys) {
        std::string line = key + " ";
        bool first = true;
        for (const auto& [start, length] : positions) {
            line += (first ? "" : "/") + std::to_string(start) + "." + std::to_string(length);
            first = false;
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string described;
    for (const std::string& line : lines)
        described += (described.empty() ? "" : " | ") + line;
    return described;
}

TEST(BuildStringIndex, GeneratedTextsGiveTheKeysOfTheRules)
{
    // Texts of words from a small vocabulary (folding pairs, capitals, letters above
    // 0x80, words that are stop words in some case only), joined by blanks,
    // punctuation, digits and bytes that separate words but not tokens, now and then a
    // NUL: many words recur within a text, so their forms are made once and used again.
    const std::vector<std::string> vocabulary = {
        "Schmidt", "schmidt", "SCHULE", "Philipp", "the", "The", "Back", "ck", "sch", "Th", "M\xFCller",
        "\xC0" "b", "\xE4\xF6", "a", "A", "zz", "Otto", "x\xB5y", "ab1cd", "Stra\xDF" "e", "yY", "\xFF\xDF",
    };
    const std::vector<std::string> joins = {" ", " ", "  ", ", ", ".", "-", "\n", "\xD7", "\xF7", "\xA0", "(", "7",
                                            "\t", "\x81", ";"};
    const StopWordList stopWords = stopWordsOf({"the", "Back,", "zz"});
    std::mt19937 random(17);
    for (int t = 0; t < 400; ++t) {
        std::string text;
        const int words = static_cast<int>(random() % 60);
        for (int w = 0; w < words; ++w) {
            text += vocabulary[random() % vocabulary.size()];
            text += joins[random() % joins.size()];
            if (random() % 500 == 0)
                text += '\0';
        }
        if (random() % 2)
            text += vocabulary[random() % vocabulary.size()]; // a word that ends the text
        const qor::StringIndex keys = buildStringIndex(withBytes(text, 0), stopWords);
        EXPECT_EQ(describe(keys), splitByTheRules(text, stopWords)) << bytes(withBytes(text, 0));
    }
}

} // namespace
