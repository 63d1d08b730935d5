// One text's keys merged into the full-text index, as the index update job does for
// every result in storage order: positions replaced per key and handed over, new words
// at their sorted places, the key fields of the first merge kept, the growth steps; and
// the word statistics of the job's log.

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(MergeResults, APostingListGrowsByTheGrowthRuleHoweverItsTextsCome)
{
    // 300 texts of one word each, merged one by one and in batches, their keys ascending
    // (each behind the list's last), descending (each in front) and one key twice: the
    // list ends with the capacity and growth step that adding each new key in turn gives
    // by the library's rule, the growth step half the keys listed before each text.
    struct Case {
        const char* what;
        std::vector<int32_t> items;
    };
    std::vector<int32_t> ascending, descending, repeated;
    for (int32_t t = 0; t < 300; ++t) {
        ascending.push_back(t + 1);
        descending.push_back(300 - t);
        repeated.push_back(t == 150 ? 7 : t + 1);
    }
    const Case cases[] = {{"ascending", ascending}, {"descending", descending}, {"one key twice", repeated}};
    for (const Case& c : cases) {
        uint32_t count = 0;
        uint32_t capacity = 0;
        uint32_t step = 32;
        std::set<int32_t> listed;
        for (const int32_t item : c.items) {
            step = count / 2;
            if (listed.insert(item).second) {
                if (count + 1 > capacity) {
                    const uint32_t n = count + 1;
                    const uint32_t chunk = std::max({n / 8, step, 32u});
                    capacity = chunk * (n / chunk + 1);
                }
                ++count;
            }
        }
        for (const std::size_t batchSize : {std::size_t{1}, std::size_t{7}, c.items.size()}) {
            LedraIndex index;
            std::vector<LedraIndex::PendingResult> pending;
            for (std::size_t t = 0; t < c.items.size(); ++t) {
                const StorageKey key{c.items[t], 0, 0, static_cast<int32_t>(t), 0, 0, 0};
                pending.emplace_back(key, stringIndexOf({key, {{"a", {{static_cast<uint32_t>(t), 1}}}}}));
                if (pending.size() == batchSize || t + 1 == c.items.size()) {
                    index.mergeResults(pending);
                    pending.clear();
                }
            }
            ASSERT_EQ(index.size(), 1u) << c.what;
            EXPECT_EQ(index[0].value.size(), count) << c.what << ", batches of " << batchSize;
            EXPECT_EQ(index[0].value.getCapacity(), capacity) << c.what << ", batches of " << batchSize;
            EXPECT_EQ(index[0].value.getGrowthStep(), step) << c.what << ", batches of " << batchSize;
        }
    }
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

// Everything of the index a merge decides: words, all seven fields of every key, the
// positions, and the growth steps and capacities of the table and its posting lists.
std::string describeAll(const LedraIndex& index)
{
    std::string text = "table " + std::to_string(index.getCapacity()) + "/" + std::to_string(index.getGrowthStep());
    for (uint32_t w = 0; w < index.size(); ++w) {
        const auto& keys = index[w].value;
        text += "; " + bytes(index[w].key) + " " + std::to_string(keys.getCapacity()) + "/" +
                std::to_string(keys.getGrowthStep()) + ":";
        for (uint32_t k = 0; k < keys.size(); ++k) {
            const StorageKey& key = keys[k].key;
            for (int32_t field : {key.ITEM_ID, key.FILE_ID, key.VERSION_ID, key.STORAGE_ID, key.VOLUME_ID,
                                  key.CUR_VERSION, key.VERSION})
                text += " " + std::to_string(field);
            for (uint32_t p = 0; p < keys[k].value.size(); ++p)
                text += " " + std::to_string(keys[k].value[p].start) + "." + std::to_string(keys[k].value[p].length);
        }
    }
    return text;
}

// The texts' keys in random order, so that a batch's keys of a form come before keys
// already listed and equal ones meet; or ascending, as the job's results come, so that
// a batch appends all of a form's keys behind the list's last, the list growing through
// several capacities in one batch.
class MergeResultsByKeyOrder : public ::testing::TestWithParam<bool> {};

TEST_P(MergeResultsByKeyOrder, GiveWhatMergingEachTextInTurnGives)
{
    const bool ascending = GetParam();
    // Random texts over a vocabulary with words out of byte order, two words that differ
    // only behind a NUL (one form: the comparison ends at a NUL), an empty word, keys of one identity with other fields, texts without keys;
    // merged one by one, and in batches of several sizes.
    const std::string vocabulary[] = {"a", "B", "\xE4", "b", "ab", "abcdefghij", "abcdefghik", " ab", "ab ",
                                      std::string("x\0y", 3), std::string("x\0z", 3), "", "zz", "\xC4hre", "9"};
    std::mt19937 random(5);
    std::vector<TextKeys> texts;
    for (int text = 0; text < 400; ++text) {
        const auto item = ascending ? static_cast<int32_t>(text) : static_cast<int32_t>(random() % 60);
        TextKeys keys{{item, 1, 2, text, text % 3, text % 5, text}, {}};
        const int count = text % 17 == 0 ? 0 : static_cast<int>(random() % 9);
        for (int w = 0; w < count; ++w) {
            const std::string& word = vocabulary[random() % std::size(vocabulary)];
            const uint32_t start = static_cast<uint32_t>(random() % 50);
            keys.words.push_back({word, {{start, 1}, {start + 3, 2}}});
        }
        // A large text now and then, so that the table's growth step changes.
        if (text % 97 == 5)
            for (int w = 0; w < 300; ++w)
                keys.words.push_back({"w" + std::to_string(text) + "." + std::to_string(w), {{0, 4}}});
        texts.push_back(keys);
    }
    LedraIndex oneByOne;
    for (const TextKeys& text : texts) {
        qor::StringIndex keys = stringIndexOf(text);
        oneByOne.mergeResult(text.key, keys);
    }
    const std::string expected = describeAll(oneByOne);
    for (const std::size_t batchSize : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}, texts.size()}) {
        LedraIndex batched;
        std::vector<LedraIndex::PendingResult> pending;
        std::vector<const qor::Position*> blocks;
        for (std::size_t t = 0; t < texts.size(); ++t) {
            pending.emplace_back(texts[t].key, stringIndexOf(texts[t]));
            if (pending.size() == batchSize || t + 1 == texts.size()) {
                blocks.clear();
                for (const auto& result : pending)
                    for (uint32_t i = 0; i < result.file.size(); ++i)
                        blocks.push_back(result.file[i].value.getStorage());
                batched.mergeResults(pending);
                // Handed over: the texts' sets are left new, their blocks in the index.
                for (const auto& result : pending)
                    for (uint32_t i = 0; i < result.file.size(); ++i)
                        ASSERT_EQ(result.file[i].value.getStorage(), nullptr) << batchSize;
                pending.clear();
            }
        }
        EXPECT_EQ(describeAll(batched), expected) << "batches of " << batchSize;
    }
}

TEST(MergeResults, ABatchMergedOnSeveralThreadsGivesWhatMergingEachTextInTurnGives)
{
    // Enough keys in one batch for its forms to be merged in parts at once: texts of
    // many forms each, keys in random order (some of a form's keys behind the list's
    // last, some before it, some of one identity).
    std::mt19937 random(23);
    std::vector<TextKeys> texts;
    uint64_t entries = 0;
    for (int text = 0; entries <= 2 * qor::detail::threadPartEntries; ++text) {
        TextKeys keys{{static_cast<int32_t>(random() % 1500), 1, 2, text, 3, 4, text}, {}};
        std::set<uint32_t> forms;
        while (forms.size() < 300)
            forms.insert(static_cast<uint32_t>(random() % 4000));
        for (const uint32_t form : forms)
            keys.words.push_back({"w" + std::to_string(form), {{form, 1}, {form + 7, 2}}});
        entries += keys.words.size();
        texts.push_back(keys);
    }
    LedraIndex oneByOne;
    for (const TextKeys& text : texts) {
        qor::StringIndex keys = stringIndexOf(text);
        oneByOne.mergeResult(text.key, keys);
    }
    LedraIndex batched;
    std::vector<LedraIndex::PendingResult> pending;
    for (const TextKeys& text : texts)
        pending.emplace_back(text.key, stringIndexOf(text));
    batched.mergeResults(pending);
    // Megabytes each: only where they part is shown.
    const std::string got = describeAll(batched);
    const std::string expected = describeAll(oneByOne);
    const std::size_t at = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin();
    EXPECT_EQ(got.substr(at, 120), expected.substr(at, 120)) << "from byte " << at;
}

INSTANTIATE_TEST_SUITE_P(KeyOrders, MergeResultsByKeyOrder, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Ascending" : "Random");
                         });

TEST(MergeResults, ABatchWithAFormTaggedUtf8MergesAsTextsInTurn)
{
    // A form tagged UTF-8 compares in its converted form: "\xC3\xA4" tagged UTF-8 is the
    // same form as "\xE4" untagged, which equal bytes would not tell.
    auto merge = [](LedraIndex& index, bool batched) {
        std::vector<std::pair<StorageKey, qor::StringIndex>> texts(3);
        texts[0].first = {1, 0, 0, 0, 0, 0, 0};
        texts[0].second.getOrCreateElement(withBytes("\xE4", 0)).value.addElement({0, 1});
        texts[1].first = {2, 0, 0, 0, 0, 0, 0};
        texts[1].second.getOrCreateElement(withBytes("\xC3\xA4", qor::STRING::utf8CharSet)).value.addElement({4, 2});
        texts[2].first = {3, 0, 0, 0, 0, 0, 0};
        texts[2].second.getOrCreateElement(withBytes("b", 0)).value.addElement({1, 1});
        if (!batched) {
            for (auto& [key, keys] : texts)
                index.mergeResult(key, keys);
            return;
        }
        std::vector<LedraIndex::PendingResult> pending;
        for (auto& [key, keys] : texts)
            pending.emplace_back(key, std::move(keys));
        index.mergeResults(pending);
    };
    LedraIndex oneByOne;
    merge(oneByOne, false);
    ASSERT_EQ(oneByOne.size(), 2u);
    EXPECT_EQ(oneByOne[0].value.size(), 2u);
    LedraIndex batched;
    merge(batched, true);
    EXPECT_EQ(describeAll(batched), describeAll(oneByOne));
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
