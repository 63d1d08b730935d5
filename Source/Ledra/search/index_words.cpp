#include "Source/Ledra/search/index_words.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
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

// A text of these bytes without a character-set tag: a new buffer has none.
STRING untagged(const char* bytes, std::size_t length)
{
    STRING text;
    text.setBuffer(qor::buffer::appendBytes(nullptr, bytes, static_cast<uint32_t>(length)));
    return text;
}

// Whether CI_STRING::compare finds the two texts (without NUL) equal: the same length
// and at each place bytes of the same weight once in upper case.
bool sameIgnoringCase(const char* a, uint32_t na, const char* b, uint32_t nb)
{
    if (na != nb)
        return false;
    for (uint32_t i = 0; i < na; ++i)
        if (qor::charTables::sortOrderI[static_cast<uint8_t>(a[i])] !=
            qor::charTables::sortOrderI[static_cast<uint8_t>(b[i])])
            return false;
    return true;
}

// The text's keys while it is read: found by hashing, put into their order once at the
// end, so that a new key does not move every key after it. A key's bytes lie in the text
// or, for the derived forms, in a block made large enough for all of them beforehand.
class KeyCollector {
public:
    KeyCollector(const char* text, uint32_t length, const StopWordList& stopWords)
        : text(text), stopWords(stopWords), scratch(threadScratch()), keys(scratch.keys), slots(scratch.slots),
          derived(scratch.derived), positions(scratch.positions)
    {
        keys.clear();
        slots.assign(slots.size(), none);
        derived.clear();
        positions.clear();
        // A word of n letters derives at most n + 1 bytes per form, and words are apart.
        derived.reserve(2 * (std::size_t{length} + 1));
    }
    ~KeyCollector()
    {
        // What a huge text needed is not held for the texts after it.
        if (positions.capacity() > keptPositions)
            scratch = Scratch();
        // Emptied for each text: a table sized for a large one would cost every small one.
        if (slots.size() > keptSlots)
            std::vector<uint32_t>().swap(slots);
    }
    KeyCollector(const KeyCollector&) = delete;
    KeyCollector& operator=(const KeyCollector&) = delete;

    // The keys of the word at start, unless it is a stop word. The derived forms of
    // each word are made once per text.
    void addWord(uint32_t start, uint32_t length)
    {
        const uint32_t k = find(text + start, length);
        if (!keys[k].formsKnown)
            findForms(k);
        if (keys[k].stop)
            return;
        add(k, {start, length});
        if (keys[k].phonetic != none)
            add(keys[k].phonetic, {start, length});
        if (keys[k].lower != none)
            add(keys[k].lower, {start, length});
    }

    void addToken(uint32_t start, uint32_t length)
    {
        const uint32_t k = find(text + start, length);
        if (!isStopWord(k))
            add(k, {start, length});
    }

    qor::StringIndex result()
    {
        // Sorted by their prefixes, the keys themselves only where those are equal.
        std::vector<std::pair<uint64_t, uint32_t>> ordered;
        for (uint32_t k = 0; k < keys.size(); ++k)
            if (keys[k].count > 0)
                ordered.emplace_back(qor::detail::weightPrefix(keys[k].bytes, keys[k].length), k);
        std::sort(ordered.begin(), ordered.end(), [this](const auto& a, const auto& b) {
            if (a.first != b.first)
                return a.first < b.first;
            const Key& x = keys[a.second];
            const Key& y = keys[b.second];
            return qor::detail::sortsBefore(x.bytes, x.length, y.bytes, y.length);
        });
        qor::StringIndex index;
        index.setCapacity(static_cast<uint32_t>(ordered.size()), true);
        // Each key's block, sized to its count (the set goes into the index as it is),
        // filled in the order the text gave the positions. The blocks are cut from a
        // few shared chunks: a heap block apiece, taken here and freed with the index,
        // costs more than splitting.
        uint64_t slots = 0;
        for (const auto& [prefix, k] : ordered)
            slots += uint64_t{keys[k].count} + 1;
        const qor::PositionArena arena(slots);
        std::vector<Position*> fill(keys.size());
        for (uint32_t i = 0; i < ordered.size(); ++i) {
            const Key& key = keys[ordered[i].second];
            auto& entry = index.elementAt(i);
            entry.key = untagged(key.bytes, key.length);
            entry.value.setCapacity(key.count, true);
            entry.value.elementAt(key.count - 1);
            fill[ordered[i].second] = entry.value.getStorage();
        }
        for (const auto& [k, position] : positions)
            *fill[k]++ = position;
        return index;
    }

private:
    static constexpr uint32_t none = UINT32_MAX;

    struct Key {
        const char* bytes;
        uint32_t length;
        uint32_t count = 0;
        // The derived forms' keys when the key is a word.
        uint32_t phonetic = none;
        uint32_t lower = none;
        bool formsKnown = false;
        bool stopKnown = false;
        bool stop = false;
        // The last position recorded.
        Position last{};
    };

    // The key of these bytes, made when new.
    uint32_t find(const char* bytes, uint32_t length)
    {
        if (2 * (keys.size() + 1) > slots.size())
            grow();
        uint64_t slot = hash(bytes, length) & (slots.size() - 1);
        for (;; slot = (slot + 1) & (slots.size() - 1)) {
            const uint32_t k = slots[slot];
            if (k == none) {
                slots[slot] = static_cast<uint32_t>(keys.size());
                keys.push_back({bytes, length});
                return slots[slot];
            }
            if (keys[k].length == length && std::memcmp(keys[k].bytes, bytes, length) == 0)
                return k;
        }
    }

    static uint64_t hash(const char* bytes, uint32_t length)
    {
        return std::hash<std::string_view>()(std::string_view(bytes, length));
    }

    void grow()
    {
        std::vector<uint32_t> larger(slots.empty() ? 1024 : 2 * slots.size(), none);
        for (uint32_t k = 0; k < keys.size(); ++k) {
            uint64_t slot = hash(keys[k].bytes, keys[k].length) & (larger.size() - 1);
            while (larger[slot] != none)
                slot = (slot + 1) & (larger.size() - 1);
            larger[slot] = k;
        }
        slots.swap(larger);
    }

    // The bytes appended to the derived block, as a key.
    uint32_t derivedKey(const char* bytes, uint32_t length)
    {
        const std::size_t at = derived.size();
        derived.append(bytes, length);
        return find(derived.data() + at, length);
    }

    // The derived forms, folded from the word's bytes: a text apiece for each word of
    // each text costs more than the folding.
    void findForms(uint32_t k)
    {
        keys[k].formsKnown = true;
        if (isStopWord(k))
            return;
        const char* bytes = keys[k].bytes;
        const uint32_t length = keys[k].length;
        std::size_t at = derived.size();
        derived += ' ';
        qor::appendSimplifiedWord(bytes, length, derived);
        const auto folded = static_cast<uint32_t>(derived.size() - at - 1);
        if (!sameIgnoringCase(derived.data() + at + 1, folded, bytes, length))
            keys[k].phonetic = find(derived.data() + at, folded + 1);
        else
            derived.resize(at);
        // The lower-case form differs where a byte changes: every byte has a weight of
        // its own.
        at = derived.size();
        bool changed = false;
        for (uint32_t i = 0; i < length; ++i) {
            const char lower = static_cast<char>(qor::toLowerAnsi(bytes[i]));
            changed |= lower != bytes[i];
            derived += lower;
        }
        if (!changed) {
            derived.resize(at);
            return;
        }
        derived += ' ';
        const uint32_t form = find(derived.data() + at, static_cast<uint32_t>(derived.size() - at));
        keys[k].lower = form;
    }

    bool isStopWord(uint32_t k)
    {
        if (!keys[k].stopKnown) {
            keys[k].stopKnown = true;
            keys[k].stop =
                stopWords.size() > 0 && stopWords.findElement(untagged(keys[k].bytes, keys[k].length)) >= 0;
        }
        return keys[k].stop;
    }

    // A key's positions come in the order of the text: its word or token is met once per
    // start, in order, and a derived form (holding a blank) is never a token.
    void add(uint32_t k, Position position)
    {
        Key& key = keys[k];
        if (key.count > 0 && key.last == position)
            return;
        key.last = position;
        ++key.count;
        positions.emplace_back(k, position);
    }

    // The working lists of one thread, kept from text to text: new ones for every text
    // cost their allocations and the first touch of their pages, more than a small
    // text's split.
    struct Scratch {
        std::vector<Key> keys;
        std::vector<uint32_t> slots;
        std::string derived;
        std::vector<std::pair<uint32_t, Position>> positions;
    };
    static constexpr std::size_t keptPositions = std::size_t{1} << 20;
    static constexpr std::size_t keptSlots = std::size_t{1} << 14;
    static Scratch& threadScratch()
    {
        thread_local Scratch scratch;
        return scratch;
    }

    const char* text;
    const StopWordList& stopWords;
    Scratch& scratch;
    std::vector<Key>& keys;
    std::vector<uint32_t>& slots;
    std::string& derived;
    std::vector<std::pair<uint32_t, Position>>& positions;
};

} // namespace

qor::StringIndex buildStringIndex(const STRING& text, const StopWordList& stopWords)
{
    const char* bytes = text.getText();
    const auto n = static_cast<uint32_t>(strnlen(bytes, static_cast<std::size_t>(text.getLength())));
    KeyCollector keys(bytes, n, stopWords);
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
