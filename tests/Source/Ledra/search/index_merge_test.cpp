// One text's keys merged into the full-text index, as the index update job does for
// every result in storage order: positions replaced per key and handed over, new words
// at their sorted places, the key fields of the first merge kept, the growth steps; and
// the word statistics of the job's log.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Source/Ledra/search/ledra_index.h"
#include "tests/qor/support.h"

namespace {

using namespace qor_test;

struct TextKeys {
    StorageKey key;
    std::vector<std::pair<std::string, std::vector<qor::Position>>> words;
};

qor::StringIndex stringIndexOf(const TextKeys& text)
{
    qor::StringIndex keys;
    for (const auto& [word, positions] : text.words)
        for (const qor::Position& p : positions)
            keys.getOrCreateElement(withBytes(word, 0)).value.addElement(p);
    return keys;
}

// "word: ITEM_ID/STORAGE_ID [start.length/...], ...; ..." in the index's order.
std::string describe(const LedraIndex& index)
{
    std::string text;
    for (uint32_t w = 0; w < index.size(); ++w) {
        text += (w ? "; " : "") + bytes(index[w].key) + ":";
        for (uint32_t k = 0; k < index[w].value.size(); ++k) {
            const auto& entry = index[w].value[k];
            text += std::string(k ? "," : "") + " " + std::to_string(entry.key.ITEM_ID) + "/" +
                    std::to_string(entry.key.STORAGE_ID) + " [";
            for (uint32_t p = 0; p < entry.value.size(); ++p)
                text += (p ? "/" : "") + std::to_string(entry.value[p].start) + "." +
                        std::to_string(entry.value[p].length);
            text += "]";
        }
    }
    return text;
}

TEST(MergeResult, ReplacesPositionsPerKeyAndInsertsNewWordsInOrder)
{
    const StorageKey one{1, 1, 1, 10, 1, 1, 1};
    const StorageKey oneAgain{1, 1, 1, 11, 2, 2, 2}; // the same identity, other fields
    const StorageKey two{2, 2, 2, 20, 1, 1, 1};
    struct Case {
        const char* what;
        std::vector<TextKeys> merges;
        const char* index;
    };
    const Case cases[] = {
        {"a second result for a key replaces its words' positions and leaves its other words",
         {{one, {{"a", {{0, 1}}}, {"b", {{2, 1}}}}}, {two, {{"a", {{5, 1}}}}}, {oneAgain, {{"a", {{9, 1}, {11, 1}}}}}},
         "a: 1/10 [9.1/11.1], 2/20 [5.1]; b: 1/10 [2.1]"},
        {"the key element keeps the fields of its first merge",
         {{one, {{"a", {{0, 1}}}}}, {oneAgain, {{"a", {{1, 1}}}, {"c", {{3, 1}}}}}},
         "a: 1/10 [1.1]; c: 1/11 [3.1]"},
        {"new words at their places in the library's order, not the bytes'",
         {{one, {{"a", {{0, 1}}}, {"b", {{2, 1}}}}}, {two, {{"\xE4", {{0, 1}}}, {" b", {{2, 1}}}}}},
         "a: 1/10 [0.1]; \xE4: 2/20 [0.1]; b: 1/10 [2.1];  b: 2/20 [2.1]"},
        {"several new words at one place, before the first and behind the last",
         {{two, {{"b", {{0, 1}}}, {"d", {{2, 1}}}}},
          {one, {{"a", {{0, 1}}}, {"c", {{2, 1}}}, {"ca", {{4, 2}}}, {"cb", {{7, 2}}}, {"e", {{9, 1}}}, {"f", {{11, 1}}}}}},
         "a: 1/10 [0.1]; b: 2/20 [0.1]; c: 1/10 [2.1]; ca: 1/10 [4.2]; cb: 1/10 [7.2]; d: 2/20 [2.1]; "
         "e: 1/10 [9.1]; f: 1/10 [11.1]"},
        {"an empty result changes nothing", {{one, {{"a", {{0, 1}}}}}, {two, {}}}, "a: 1/10 [0.1]"},
    };
    for (const Case& c : cases) {
        LedraIndex index;
        for (const TextKeys& text : c.merges) {
            qor::StringIndex keys = stringIndexOf(text);
            index.mergeResult(text.key, keys);
            // Handed over: the text's sets are left new.
            for (uint32_t i = 0; i < keys.size(); ++i) {
                EXPECT_EQ(keys[i].value.size(), 0u) << c.what;
                EXPECT_EQ(keys[i].value.getStorage(), nullptr) << c.what;
                EXPECT_EQ(keys[i].value.getGrowthStep(), 32u) << c.what;
            }
        }
        EXPECT_EQ(describe(index), c.index) << c.what;
    }
}

TEST(MergeResult, MovesThePositionSetsAndSetsTheGrowthSteps)
{
    LedraIndex index;
    for (int32_t item = 1; item <= 5; ++item) {
        qor::StringIndex keys = stringIndexOf({{item, 0, 0, 0, 0, 0, 0}, {{"a", {{0, 1}}}}});
        index.mergeResult({item, 0, 0, 0, 0, 0, 0}, keys);
    }
    qor::StringIndex keys = stringIndexOf({{9, 0, 0, 0, 0, 0, 0}, {{"a", {{0, 1}, {4, 1}}}, {"b", {{2, 1}}}, {"c", {{3, 1}}}}});
    const qor::Position* block = keys[0].value.getStorage();
    index.mergeResult({9, 0, 0, 0, 0, 0, 0}, keys);
    // The table by the text's three keys, a's list by half its five keys.
    EXPECT_EQ(index.getGrowthStep(), 3u);
    ASSERT_EQ(index[0].value.size(), 6u);
    EXPECT_EQ(index[0].value.getGrowthStep(), 2u);
    EXPECT_EQ(index[1].value.getGrowthStep(), 0u);
    // The block itself, not a copy.
    EXPECT_EQ(index[0].value[5].value.getStorage(), block);
}

TEST(MergeResult, ManyTextsGiveTheIndexOfAllTheirWords)
{
    // Random texts over a small vocabulary, merged one by one and some of them again:
    // the index holds, for each word and key, the positions of the key's last text
    // that had the word, words in the library's order.
    std::mt19937 random(11);
    std::map<std::string, std::map<int32_t, std::vector<qor::Position>>> expected;
    LedraIndex index;
    for (int text = 0; text < 300; ++text) {
        const int32_t item = static_cast<int32_t>(random() % 120);
        TextKeys keys{{item, 0, 0, text, 0, 0, 0}, {}};
        std::set<std::string> words;
        const int count = static_cast<int>(random() % 40);
        for (int w = 0; w < count; ++w) {
            std::string word;
            for (int n = static_cast<int>(random() % 3); n >= 0; --n)
                word += "aAb\xE4 c"[random() % 6];
            words.insert(word);
        }
        for (const std::string& word : words) {
            const qor::Position position{static_cast<uint32_t>(text), static_cast<uint32_t>(word.size())};
            keys.words.push_back({word, {position}});
            expected[word][item] = {position};
        }
        qor::StringIndex result = stringIndexOf(keys);
        index.mergeResult(keys.key, result);
    }
    ASSERT_EQ(index.size(), expected.size());
    for (uint32_t w = 0; w < index.size(); ++w) {
        if (w > 0) {
            EXPECT_LT(index[w - 1].key.compare(index[w].key), 0) << w;
        }
        const auto& keys = expected[bytes(index[w].key)];
        ASSERT_EQ(index[w].value.size(), keys.size()) << bytes(index[w].key);
        uint32_t k = 0;
        for (const auto& [item, positions] : keys) {
            EXPECT_EQ(index[w].value[k].key.ITEM_ID, item);
            ASSERT_EQ(index[w].value[k].value.size(), 1u);
            EXPECT_EQ(index[w].value[k].value[0], positions[0]);
            ++k;
        }
    }
}

TEST(IndexStatistics, CountsEveryPositionOfAWordGreatestFirst)
{
    LedraIndex index;
    auto add = [&](const char* word, int32_t item, std::vector<qor::Position> positions) {
        qor::StringIndex keys = stringIndexOf({{item, 0, 0, 0, 0, 0, 0}, {{word, positions}}});
        index.mergeResult({item, 0, 0, 0, 0, 0, 0}, keys);
    };
    add("b", 1, {{0, 1}, {2, 1}});
    add("b", 2, {{5, 1}});
    add("a", 1, {{1, 1}, {3, 1}, {7, 1}});
    add("c", 3, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}});
    const qor::StatistikData data = qor::createIndexStatistics(index);
    ASSERT_EQ(data.size(), 3u);
    std::ostringstream out;
    qor::writeIndexStatistics(out, data);
    EXPECT_EQ(out.str(), "c\t5\na\t3\nb\t3\n");
}

} // namespace
