// The full-text index's query language over a fixture index shaped as the background
// program stores its word forms (derived forms with their blanks, words untagged as a
// loaded file has them): the signs, quotes, the options and their forms, the wildcard
// patterns, the ranking with its relevances, and which key of one identity a hit keeps.
// Also the key's identity and the operations the index writer builds with.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/search/ledra_index.h"
#include "tests/qor/support.h"
#include "tests/support/index_file_writer.h"

namespace {

using namespace qor_test;

// Item n's key: its three ids n, 10n and 100n, volume 1.
StorageKey key(int32_t n, int32_t volume = 1)
{
    return {n, 10 * n, 100 * n, 1000 * n, volume, 1, 1};
}

// The words with their keys and positions, as tag-0 texts: the index as a file loads it.
LedraIndex indexOf(const std::vector<IndexedWord>& words)
{
    LedraIndex index;
    for (const IndexedWord& w : words) {
        auto& postings = index.getOrCreateElement(withBytes(w.word, 0)).value;
        for (const IndexedKey& k : w.keys) {
            qor::Positions& positions = postings.getOrCreateElement(k.key).value;
            for (const qor::Position& p : k.positions)
                positions.addElement(p);
        }
    }
    return index;
}

// Texts 1 to 7 as the writer would have stored them, word form by word form.
const LedraIndex& fixture()
{
    static const LedraIndex index = indexOf({
        {"a", {{key(1), {{0, 1}}}, {key(2), {{5, 1}}}}},
        {"b", {{key(2), {{7, 1}}}, {key(3), {{9, 1}}}}},
        {"a b", {{key(4), {{0, 3}}}}},
        // "Phone" in text 1, with its phonetic and its lower-case form; "phone" in text 2.
        {"Phone", {{key(1), {{10, 5}}}}},
        {" fone", {{key(1), {{10, 5}}}}},
        {"phone ", {{key(1), {{10, 5}}}}},
        {"phone", {{key(2), {{20, 5}}}}},
        {"x", {{key(1), {{1, 1}}}, {key(2), {{2, 1}}}, {key(3), {{3, 1}, {4, 1}, {5, 1}}}}},
        {"abc", {{key(1), {{30, 3}}}}},
        {"abd", {{key(2), {{30, 3}}}}},
        {"Abe", {{key(3), {{30, 3}}}}},
        {"abe ", {{key(3), {{30, 3}}}}},
        {"xab", {{key(4), {{30, 3}}}}},
        {"qa", {{key(5), {{40, 2}}}}},
        {"qb", {{key(5), {{43, 2}}}}},
        // "bär" in UTF-8.
        {"b\xC3\xA4r", {{key(6), {{0, 4}}}}},
        // One version reached through two words whose keys differ outside the identity.
        {"p", {{key(7, 1), {{0, 1}}}}},
        {"q", {{key(7, 2), {{2, 1}}}}},
    });
    return index;
}

// "item:positions" of each hit in the order of the result.
std::string describe(const LedraSearchResult& hits)
{
    std::string text;
    for (uint32_t i = 0; i < hits.size(); ++i) {
        text += (i ? " " : "") + std::to_string(hits[i].key.ITEM_ID) + ":";
        for (uint32_t p = 0; p < hits[i].positions.size(); ++p)
            text += (p ? "/" : "") + std::to_string(hits[i].positions[p].start) + "." +
                    std::to_string(hits[i].positions[p].length);
    }
    return text;
}

// The query as the window hands it over: its UTF-8 bytes with tag 0.
LedraSearchResult search(const std::string& query, bool fuzzy, bool ignoreCase, bool wildcard)
{
    return fixture().search(withBytes(query, 0), fuzzy, ignoreCase, wildcard);
}

TEST(IndexQuery, FindsExactlyWhatTheQueryLanguageSays)
{
    struct Case {
        const char* query;
        bool fuzzy, ignoreCase, wildcard;
        const char* hits;
    };
    const Case cases[] = {
        {"", false, false, false, ""},
        {" \t ", true, true, true, ""},
        {"a", false, false, false, "1:0.1 2:5.1"},
        // The first word narrows the empty running result: "+a b" is "b".
        {"+a b", false, false, false, "2:7.1 3:9.1"},
        // A lone "+" looks up the empty word, which is never stored; a lone "-" drops nothing.
        {"a +", false, false, false, ""},
        {"a -", false, false, false, "1:0.1 2:5.1"},
        {"a -a", false, false, false, ""},
        {"a -b", false, false, false, "1:0.1"},
        {"a +b", false, false, false, "2:5.1/7.1"},
        {"a b", false, false, false, "2:5.1/7.1 1:0.1 3:9.1"},
        {"a a", false, false, false, "1:0.1 2:5.1"},
        {"\"a b\"", false, false, false, "4:0.3"},
        {"a\" \"b", false, false, false, "4:0.3"},
        // The word, its phonetic and its lower-case form reach one occurrence of text 1:
        // one hit there; the lower-case form also finds text 2.
        {"Phone", true, true, false, "1:10.5 2:20.5"},
        {"Phone", true, false, false, "1:10.5"},
        {"fone", true, false, false, "1:10.5"},
        {"fone", false, false, false, ""},
        // Only the form typed without the options; the exact form always.
        {"Phone", false, false, false, "1:10.5"},
        {"phone", false, false, false, "2:20.5"},
        {"phone", false, true, false, "1:10.5 2:20.5"},
        {"PHONE", false, true, false, "1:10.5 2:20.5"},
        {"PHONE", false, false, false, ""},
        // Ranking: greatest count first, equal counts in key order.
        {"x", false, false, false, "3:3.1/4.1/5.1 1:1.1 2:2.1"},
        // Patterns match every form, case-sensitively ("abe " begins with "ab"); with
        // ignoreCase also the lower-cased pattern and it followed by a blank, with fuzzy
        // the phonetic pattern and it behind a blank.
        {"ab*", false, false, true, "1:30.3 2:30.3 3:30.3"},
        {"Ab*", false, false, true, "3:30.3"},
        {"AB*", false, false, true, ""},
        {"AB*", false, true, true, "1:30.3 2:30.3 3:30.3"},
        {"ab?", false, false, true, "1:30.3 2:30.3"},
        {"AB?", false, true, true, "1:30.3 2:30.3 3:30.3"},
        {"fo*", false, false, true, ""},
        {"fo*", true, false, true, "1:10.5"},
        {"?b?", false, false, true, "1:30.3 2:30.3 3:30.3"},
        {"ab", false, false, true, ""},
        {"qa qb", false, false, true, "5:40.2/43.2"},
        {"q?", false, false, true, "5:40.2/43.2"},
        {"x -ab?", false, false, true, "3:3.1/4.1/5.1"},
        // A UTF-8 query word finds the UTF-8 bytes of a word, also with the options on.
        {"b\xC3\xA4r", false, false, false, "6:0.4"},
        {"b\xC3\xA4r", true, true, false, "6:0.4"},
        {"b\xC3\xA4*", false, false, true, "6:0.4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(search(c.query, c.fuzzy, c.ignoreCase, c.wildcard)), c.hits)
            << "\"" << c.query << "\" fuzzy " << c.fuzzy << " ignoreCase " << c.ignoreCase << " wildcard "
            << c.wildcard;
}

TEST(IndexQuery, RelevanceIsTheHitCountOverAllHitsOfTheSearch)
{
    const LedraSearchResult hits = search("x", false, false, false);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_DOUBLE_EQ(hits[0].relevance, 0.6);
    EXPECT_DOUBLE_EQ(hits[1].relevance, 0.2);
    EXPECT_DOUBLE_EQ(hits[2].relevance, 0.2);
    EXPECT_DOUBLE_EQ(search("\"a b\"", false, false, false)[0].relevance, 1.0);

    // The result list's own insertion puts a hit behind every hit of its count.
    LedraSearchResult list;
    for (int32_t n : {1, 2, 3, 4}) {
        LedraIndex::HitRelevance hit;
        hit.key = key(n);
        for (uint32_t p = 0; p < (n == 3 ? 2u : 1u); ++p)
            hit.positions.addElement({p, 1});
        list.addElement(hit);
    }
    EXPECT_EQ(describe(list), "3:0.1/1.1 1:0.1 2:0.1 4:0.1");
}

TEST(IndexQuery, AHitKeepsTheKeyOfTheWordThatFoundItFirst)
{
    struct Case {
        const char* query;
        bool wildcard;
        int32_t volume;
    };
    const Case cases[] = {{"p q", false, 1}, {"q p", false, 2}, {"p +q", false, 1},
                          {"q +p", false, 2}, {"p q", true, 1},  {"q p", true, 2}};
    for (const Case& c : cases) {
        const LedraSearchResult hits = search(c.query, false, false, c.wildcard);
        ASSERT_EQ(describe(hits), "7:0.1/2.1") << c.query << " wildcard " << c.wildcard;
        EXPECT_EQ(hits[0].key.VOLUME_ID, c.volume) << c.query << " wildcard " << c.wildcard;
    }
}

// The query as the rules give it, form by form: each lookup united into the running
// result one posting list at a time, every pattern matched against every word form.
LedraPositionMap referenceLookup(const LedraIndex& index, const qor::STRING& word, bool fuzzy, bool ignoreCase,
                                 bool wildcard)
{
    std::vector<qor::STRING> forms{word};
    if (fuzzy) {
        forms.push_back(qor::simplifyWord(word));
        forms.push_back(" " + qor::simplifyWord(word));
    }
    if (ignoreCase) {
        forms.push_back(word.lowerCaseCopy());
        forms.push_back(word.lowerCaseCopy() + " ");
    }
    LedraPositionMap result;
    const qor::ArrayOfStrings words = index.getWords();
    for (const qor::STRING& form : forms) {
        if (!wildcard) {
            LedraIndex::uniteResults(result, index.getPositionMap(form));
            continue;
        }
        for (uint32_t i = 0; i < words.size(); ++i)
            if (words[i].match(form.getText()))
                LedraIndex::uniteResults(result, index.getPositionMap(words[i]));
    }
    return result;
}

// Every field of every hit, in the order of the result, with its relevance.
std::string describeWhole(const LedraSearchResult& hits)
{
    std::string text;
    for (uint32_t i = 0; i < hits.size(); ++i) {
        const StorageKey& k = hits[i].key;
        for (int32_t field : {k.ITEM_ID, k.FILE_ID, k.VERSION_ID, k.STORAGE_ID, k.VOLUME_ID, k.CUR_VERSION, k.VERSION})
            text += std::to_string(field) + ",";
        for (uint32_t p = 0; p < hits[i].positions.size(); ++p)
            text += std::to_string(hits[i].positions[p].start) + "." + std::to_string(hits[i].positions[p].length) + "/";
        text += std::to_string(hits[i].relevance) + " ";
    }
    return text;
}

// The hits of combined postings as the rules rank them: each put behind every hit with
// the same or a greater count.
LedraSearchResult rankedOneByOne(const LedraPositionMap& expected)
{
    LedraSearchResult ranked;
    double total = 0;
    for (uint32_t i = 0; i < expected.size(); ++i)
        total += expected[i].value.size();
    for (uint32_t i = 0; i < expected.size(); ++i) {
        LedraIndex::HitRelevance hit;
        hit.key = expected[i].key;
        hit.positions = expected[i].value;
        hit.relevance = total > 0 ? hit.hitCount() / total : 0;
        ranked.addElement(hit);
    }
    return ranked;
}

TEST(IndexQuery, RandomQueriesFindWhatFormByFormUnionsFind)
{
    std::mt19937 random(1618);
    auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    // Forms of few letters, some in capitals, some with a blank in front or behind, so
    // that words, patterns and their derived forms meet often; one identity under
    // several words with other fields, so that which key a hit keeps shows.
    const std::string letters = "abAB";
    auto text = [&] {
        std::string t;
        for (int n = draw(1, 3); n > 0; --n)
            t += letters[static_cast<std::size_t>(draw(0, 3))];
        return t;
    };
    for (int round = 0; round < 40; ++round) {
        std::vector<IndexedWord> words;
        for (int w = draw(5, 30); w > 0; --w) {
            const int shape = draw(0, 3);
            IndexedWord word{shape == 1 ? " " + text() : shape == 2 ? text() + " " : text(), {}};
            for (int k = draw(1, 4); k > 0; --k) {
                IndexedKey entry{{draw(1, 6), 0, 0, draw(0, 99), draw(0, 9), 0, 0}, {}};
                for (int p = draw(0, 3); p > 0; --p)
                    entry.positions.push_back({static_cast<uint32_t>(draw(0, 30)), static_cast<uint32_t>(draw(1, 2))});
                word.keys.push_back(entry);
            }
            words.push_back(word);
        }
        const LedraIndex index = indexOf(words);
        for (int q = 0; q < 20; ++q) {
            std::string query;
            for (int n = draw(1, 3); n > 0; --n) {
                const int sign = draw(0, 5);
                query += std::string(query.empty() ? "" : " ") + (sign == 0 ? "+" : sign == 1 ? "-" : "") + text() +
                         (draw(0, 2) == 0 ? "*" : draw(0, 3) == 0 ? "?" : "");
            }
            const bool fuzzy = draw(0, 1), ignoreCase = draw(0, 1), wildcard = draw(0, 1);
            SCOPED_TRACE("round " + std::to_string(round) + ": \"" + query + "\" fuzzy " + std::to_string(fuzzy) +
                         " ignoreCase " + std::to_string(ignoreCase) + " wildcard " + std::to_string(wildcard));
            // The running result of the rules, then the ranking of the search.
            qor::ArrayOfStrings queryWords;
            queryWords.createWords(withBytes(query, 0).getText());
            LedraPositionMap expected;
            for (uint32_t i = 0; i < queryWords.size(); ++i) {
                const qor::STRING& word = queryWords[i];
                const char sign = word.charAt(0);
                const qor::STRING rest = sign == '+' || sign == '-' ? word.subString(1, word.getLength() - 1) : word;
                const LedraPositionMap found = referenceLookup(index, rest, fuzzy, ignoreCase, wildcard);
                if (sign == '+')
                    LedraIndex::intersectResults(expected, found);
                else if (sign == '-')
                    LedraIndex::subtractResults(expected, found);
                else
                    LedraIndex::uniteResults(expected, found);
            }
            EXPECT_EQ(describeWhole(index.search(withBytes(query, 0), fuzzy, ignoreCase, wildcard)),
                      describeWhole(rankedOneByOne(expected)));
        }
    }
}

// Prefixes that match hundreds of forms whose lists hold tens of thousands of keys
// together, more than the union takes at a time: hit counts below and above the number
// of hits, and keys that one form or many share.
TEST(IndexQuery, LargePrefixUnionsFindWhatFormByFormUnionsFind)
{
    struct Shape {
        const char* what;
        int forms;
        int keysPerForm;
        int keyRange;
        int positionsPerKey;
        bool banded; // each form's keys in a range of their own, one after the other
    };
    const Shape shapes[] = {
        {"many lists, keys shared by a few", 400, 120, 30000, 2, false},
        {"few long lists, keys shared by most", 12, 6000, 8000, 1, false},
        {"counts above the number of hits", 300, 40, 500, 30, false},
        {"one list per key range", 200, 80, 16000, 1, true},
    };
    std::mt19937 random(2718);
    auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        std::vector<IndexedWord> words;
        for (int w = 0; w < shape.forms; ++w) {
            // "ab..." forms, some in capitals or with their derived blank, and a few others.
            const int kind = draw(0, 9);
            std::string form = (kind == 0 ? "AB" : kind == 1 ? "ba" : "ab") + std::to_string(w);
            if (kind == 2)
                form += " ";
            IndexedWord word{form, {}};
            const int spread = shape.keyRange / shape.forms;
            for (int k = 0; k < shape.keysPerForm; ++k) {
                const int item = shape.banded ? 1 + w * spread + draw(0, spread - 1) : draw(1, shape.keyRange);
                IndexedKey entry{{item, 0, 0, draw(0, 99), draw(0, 9), 0, 0}, {}};
                for (int p = draw(0, shape.positionsPerKey); p > 0; --p)
                    entry.positions.push_back({static_cast<uint32_t>(draw(0, 500)), static_cast<uint32_t>(draw(1, 2))});
                word.keys.push_back(entry);
            }
            words.push_back(word);
        }
        const LedraIndex index = indexOf(words);
        for (const bool ignoreCase : {false, true}) {
            LedraPositionMap expected = referenceLookup(index, withBytes("ab*", 0), false, ignoreCase, true);
            ASSERT_GT(expected.size(), 400u);
            EXPECT_EQ(describeWhole(index.search(withBytes("ab*", 0), false, ignoreCase, true)),
                      describeWhole(rankedOneByOne(expected)));
        }
    }
}

// Each thread keeps what its queries work in for the next one: queries of several
// threads at once on one index, each after queries of other sizes and shapes, find what
// the same queries find one after the other.
TEST(IndexQuery, QueriesOnSeveralThreadsAtOnceFindWhatEachFindsAlone)
{
    std::mt19937 random(1414);
    auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<IndexedWord> words;
    for (int w = 0; w < 300; ++w) {
        IndexedWord word{(w % 7 == 0 ? "AB" : "ab") + std::to_string(w), {}};
        for (int k = draw(1, 200); k > 0; --k) {
            IndexedKey entry{{draw(1, 20000), 0, 0, draw(0, 99), 0, 0, 0}, {}};
            for (int p = draw(0, 3); p > 0; --p)
                entry.positions.push_back({static_cast<uint32_t>(draw(0, 500)), 1});
            word.keys.push_back(entry);
        }
        words.push_back(word);
    }
    const LedraIndex index = indexOf(words);
    struct Query {
        const char* text;
        bool ignoreCase;
        bool wildcard;
    };
    const Query queries[] = {
        {"ab*", true, true}, {"ab1*", false, true}, {"ab12", true, false}, {"ab* -ab1*", true, true},
        {"ab2?", false, true}, {"+ab1* ab2*", true, true}, {"zz*", true, true},
    };
    std::vector<std::string> alone;
    for (const Query& q : queries)
        alone.push_back(describeWhole(index.search(withBytes(q.text, 0), false, q.ignoreCase, q.wildcard)));
    ASSERT_NE(alone[0], alone[1]);
    constexpr std::size_t threads = 4;
    constexpr std::size_t rounds = 6;
    std::vector<std::vector<std::string>> found(threads);
    std::vector<std::thread> running;
    for (std::size_t t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            // Each thread in an order of its own, so that the sizes before a query differ.
            for (std::size_t r = 0; r < rounds * std::size(queries); ++r) {
                const Query& q = queries[(r * (t + 1) + t) % std::size(queries)];
                found[t].push_back(describeWhole(index.search(withBytes(q.text, 0), false, q.ignoreCase, q.wildcard)));
            }
        });
    for (std::thread& thread : running)
        thread.join();
    for (std::size_t t = 0; t < threads; ++t)
        for (std::size_t r = 0; r < found[t].size(); ++r) {
            const std::size_t q = (r * (t + 1) + t) % std::size(queries);
            EXPECT_EQ(found[t][r], alone[q]) << "thread " << t << ", query " << queries[q].text;
        }
}

TEST(StorageKey, ComparesTheFirstThreeFieldsAsSignedNumbers)
{
    struct Case {
        StorageKey a, b;
        int sign;
    };
    const Case cases[] = {
        {{1, 2, 3, 9, 9, 9, 9}, {1, 2, 3, 0, 0, 0, 0}, 0},
        {{-1, 9, 9}, {1, 0, 0}, -1},
        {{5, -3, 9}, {5, 2, 0}, -1},
        {{5, 2, 7}, {5, 2, -7}, 1},
        {{2, 0, 0}, {1, 9, 9}, 1},
    };
    for (const Case& c : cases) {
        const int got = c.a.compare(c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a.ITEM_ID << "/" << c.a.FILE_ID << "/" << c.a.VERSION_ID;
    }
}

TEST(StorageKey, APostingListGetsAnAbsentKeyWhole)
{
    // The writer's step: a key is inserted at its place with all seven fields and no
    // positions; a key of the same identity finds the element as it was made.
    LedraPositionMap postings;
    postings.getOrCreateElement({3, 0, 0, 31, 32, 33, 34}).value.addElement({1, 1});
    postings.getOrCreateElement({1, 0, 0, 11, 12, 13, 14});
    const auto& again = postings.getOrCreateElement({3, 0, 0, 99, 99, 99, 99});
    EXPECT_EQ(again.key.STORAGE_ID + again.key.VOLUME_ID + again.key.CUR_VERSION + again.key.VERSION,
              31 + 32 + 33 + 34);
    EXPECT_EQ(again.value.size(), 1u);
    ASSERT_EQ(postings.size(), 2u);
    EXPECT_EQ(postings[0].key.ITEM_ID, 1);
    EXPECT_EQ(postings[0].key.STORAGE_ID, 11);
    EXPECT_EQ(postings[0].key.VERSION, 14);
    EXPECT_EQ(postings[0].value.size(), 0u);
}

} // namespace
