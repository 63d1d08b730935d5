#include "Source/Ledra/search/index_words.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qor/charset.h"
#include "qor/phonetic.h"

using qor::Position;
using qor::STRING;

namespace {

bool isLetter(uint8_t byte) { return (qor::charTables::classes[byte] & (qor::classUpper | qor::classLower)) != 0; }
bool isSeparator(uint8_t byte)
{
    return (qor::charTables::classes[byte] & (qor::classWhiteSpace | qor::classControl)) != 0;
}

// A text of these bytes without a character-set tag.
STRING untagged(const char* bytes, std::size_t length)
{
    STRING text;
    text.assignText(bytes, static_cast<int>(length));
    // assignText tags a text of ASCII bytes as such; the index's words carry no tag.
    if (!text.isEmpty())
        text.setCharSet(STRING::unknownCharSet);
    return text;
}

std::string bytesOf(const STRING& text) { return {text.getText(), static_cast<std::size_t>(text.getLength())}; }

// The text's keys while it is read: found by hashing, put into their order once at the
// end, so that a new key does not move every key after it.
class KeyCollector {
public:
    KeyCollector(const char* text, const StopWordList& stopWords) : text(text), stopWords(stopWords) {}

    // The keys of the word at start, unless it is a stop word. The derived forms of
    // each word are made once per text.
    void addWord(uint32_t start, uint32_t length)
    {
        const std::string_view word(text + start, length);
        auto found = words.find(word);
        if (found == words.end())
            found = words.emplace(word, formsOf(word)).first;
        for (std::vector<Position>* positions : found->second)
            if (positions)
                add(*positions, {start, length});
    }

    void addToken(uint32_t start, uint32_t length)
    {
        const std::string_view token(text + start, length);
        if (!isStopWord(untagged(token.data(), token.size())))
            add(keys[std::string(token)], {start, length});
    }

    qor::StringIndex result()
    {
        std::vector<std::pair<const std::string, std::vector<Position>>*> ordered;
        ordered.reserve(keys.size());
        for (auto& key : keys)
            ordered.push_back(&key);
        std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
            return qor::compareSortOrder(a->first.c_str(), static_cast<uint32_t>(a->first.size()), b->first.c_str(),
                                         static_cast<uint32_t>(b->first.size())) < 0;
        });
        qor::StringIndex index;
        index.setCapacity(static_cast<uint32_t>(ordered.size()), true);
        for (uint32_t i = 0; i < ordered.size(); ++i) {
            auto& entry = index.elementAt(i);
            entry.key = untagged(ordered[i]->first.data(), ordered[i]->first.size());
            const std::vector<Position>& positions = ordered[i]->second;
            const auto n = static_cast<uint32_t>(positions.size());
            // Sized to its count: the set goes into the index as it is.
            entry.value.setCapacity(n, true);
            entry.value.elementAt(n - 1);
            std::memcpy(static_cast<void*>(entry.value.getStorage()), positions.data(), n * sizeof(Position));
        }
        return index;
    }

private:
    // The position sets of a word's keys; none for a stop word.
    struct Forms {
        std::vector<Position>* keys[3] = {};
        std::vector<Position>** begin() { return keys; }
        std::vector<Position>** end() { return keys + 3; }
    };

    Forms formsOf(std::string_view bytes)
    {
        Forms forms;
        const STRING word = untagged(bytes.data(), bytes.size());
        if (isStopWord(word))
            return forms;
        forms.keys[0] = &keys[std::string(bytes)];
        const STRING phonetic = qor::simplifyWord(word);
        if (qor::CI_STRING(phonetic).compare(word) != 0)
            forms.keys[1] = &keys[" " + bytesOf(phonetic)];
        const STRING lower = word.lowerCaseCopy();
        if (lower.compare(word) != 0)
            forms.keys[2] = &keys[bytesOf(lower) + " "];
        return forms;
    }

    bool isStopWord(const STRING& word) const { return stopWords.size() > 0 && stopWords.findElement(word) >= 0; }

    // Positions come in ascending order for each key but for the derived forms of
    // different words; an equal one is there already.
    static void add(std::vector<Position>& positions, Position position)
    {
        if (positions.empty() || positions.back().compare(position) < 0) {
            positions.push_back(position);
            return;
        }
        const auto at = std::lower_bound(positions.begin(), positions.end(), position,
                                         [](const Position& a, const Position& b) { return a.compare(b) < 0; });
        if (at == positions.end() || at->compare(position) != 0)
            positions.insert(at, position);
    }

    const char* text;
    const StopWordList& stopWords;
    std::unordered_map<std::string, std::vector<Position>> keys;
    std::unordered_map<std::string_view, Forms> words;
};

} // namespace

qor::StringIndex buildStringIndex(const STRING& text, const StopWordList& stopWords)
{
    const char* bytes = text.getText();
    const auto n = static_cast<uint32_t>(strnlen(bytes, static_cast<std::size_t>(text.getLength())));
    KeyCollector keys(bytes, stopWords);
    uint32_t wordStart = 0;
    uint32_t wordLength = 0;
    uint32_t tokenStart = 0;
    uint32_t tokenLength = 0;
    uint32_t lastWordStart = 0;
    uint32_t lastWordLength = 0;
    bool tokenHasLetter = false;
    // Word scanner first, then token scanner, for each byte; a NUL at the end ends what
    // is still open.
    auto scan = [&](uint32_t offset, uint8_t byte) {
        if (isLetter(byte)) {
            if (wordLength == 0) {
                wordStart = offset;
                tokenHasLetter = true;
            }
            ++wordLength;
        } else if (wordLength != 0) {
            keys.addWord(wordStart, wordLength);
            lastWordStart = wordStart;
            lastWordLength = wordLength;
            wordLength = 0;
        }
        if (isSeparator(byte)) {
            if (tokenLength != 0) {
                const bool sameAsLastWord = tokenLength == lastWordLength &&
                                            std::memcmp(bytes + tokenStart, bytes + lastWordStart, tokenLength) == 0;
                if (tokenHasLetter && !sameAsLastWord)
                    keys.addToken(tokenStart, tokenLength);
                tokenLength = 0;
                tokenHasLetter = false;
            }
        } else {
            if (tokenLength == 0)
                tokenStart = offset;
            ++tokenLength;
        }
    };
    for (uint32_t i = 0; i < n; ++i)
        scan(i, static_cast<uint8_t>(bytes[i]));
    if (wordLength != 0 || tokenLength != 0)
        scan(n, 0);
    return keys.result();
}
