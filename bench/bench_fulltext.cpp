// The full-text index against SQLite's FTS5 on one corpus: 5,000 documents of 2 to 8 KiB
// (and ten times as many) drawn from a vocabulary of 50,000 words of ASCII letters, some
// capitalised or in capitals, some with punctuation attached.
//
// Ours: the index as the background program builds it: each document split into its
// keys (buildStringIndex: the word, its phonetic form behind a blank, its lower-case form
// followed by a blank, a token with punctuation as written) on one thread per processor,
// as the index job's pool splits a window's files (here from memory, not from files),
// the results merged into the index in document order and in batches
// (LedraIndex::mergeResults whenever mergeDue says so, new words inserted at their
// sorted places; the same index as mergeResult of each in turn) and the index written as
// index.dat (writeIndex); then loadIndex and a first search,
// and the queries with ignoreCase (FTS5 folds case) and, for prefixes, the wildcard
// option. Beside FTS5, loadIndex is also set against reading index.dat's bytes into
// memory, into a new block and into one the process had touched before.
// The peer: the same documents inserted into an FTS5 table in one transaction; then the
// database opened and a first query, and the same queries ranked (ORDER BY rank), as the
// search window shows its hits by relevance.
//
// After the build's rounds, one more build of ours with the time of each of its steps.
// Every query must find the same documents on both sides, or the program stops with an
// error. Neither side flushes what it writes (index.dat through the library's stream,
// renamed into place, FTS5 with synchronous off). Every figure comes from interleaved
// rounds of the two sides after a warm-up (the build too, each round a new index and a
// new database): the median, minimum and maximum of each side with what it does as they
// come, then a table of the build rate, the time to the first answer and the query
// times, each with its ratio to FTS5, and ours at 10x over ours at 1x.
//
// Usage: bench_fulltext [--base-only]   (--base-only: the 5,000 documents alone, for a
// quick look; the ratios at 10x need the whole run, about 6 GiB of memory at its peak)

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"

#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/search/index_file.h"
#include "Source/Ledra/search/index_words.h"
#include "Source/Ledra/search/index_writer.h"

namespace {

constexpr int baseDocuments = 5000;
constexpr int vocabularySize = 50000;

// ---- The corpus ----

std::vector<std::string> makeVocabulary(std::mt19937_64& random)
{
    std::set<std::string> words;
    std::uniform_int_distribution<int> length(2, 10);
    std::uniform_int_distribution<int> letter('a', 'z');
    while (words.size() < vocabularySize) {
        std::string word(static_cast<std::size_t>(length(random)), 'a');
        for (char& c : word)
            c = static_cast<char>(letter(random));
        words.insert(word);
    }
    std::vector<std::string> list(words.begin(), words.end());
    std::shuffle(list.begin(), list.end(), random);
    return list;
}

// Word ranks drawn log-uniformly (a Zipf-like law: rank r about as often as 1/r), so that
// some words are in nearly every document and most in few.
std::size_t drawRank(std::mt19937_64& random)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto rank = static_cast<std::size_t>(std::exp(u(random) * std::log(double(vocabularySize))));
    return std::min<std::size_t>(rank == 0 ? 0 : rank - 1, vocabularySize - 1);
}

std::vector<std::string> makeDocuments(int count, const std::vector<std::string>& vocabulary, uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> size(2048, 8192);
    std::uniform_int_distribution<int> percent(0, 99);
    const char* after[] = {",", ".", ";", ":", "!", "?", ")"};
    std::vector<std::string> documents;
    documents.reserve(static_cast<std::size_t>(count));
    for (int d = 0; d < count; ++d) {
        const auto target = static_cast<std::size_t>(size(random));
        std::string text;
        while (text.size() < target) {
            std::string word = vocabulary[drawRank(random)];
            const int shape = percent(random);
            if (shape < 10)
                word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
            else if (shape < 11)
                for (char& c : word)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (percent(random) < 2)
                word = "(" + word;
            if (percent(random) < 10)
                word += after[percent(random) % 7];
            if (!text.empty())
                text += percent(random) < 5 ? '\n' : ' ';
            text += word;
        }
        documents.push_back(std::move(text));
    }
    return documents;
}

// ---- Ours ----

StorageKey keyOf(int document)
{
    const int32_t id = document + 1;
    return {id, id, id, id, 1, 1, 1};
}

// Each text's keys, split on one thread per processor as the index job's pool does,
// each thread taking the next text not yet taken.
std::vector<qor::StringIndex> splitOnThreads(const std::vector<qor::STRING>& texts, const StopWordList& stopWords)
{
    std::vector<qor::StringIndex> keys(texts.size());
    std::atomic<std::size_t> next{0};
    const auto split = [&] {
        for (std::size_t d; (d = next++) < texts.size();) {
            qor::StringIndex made = buildStringIndex(texts[d], stopWords);
            keys[d].adoptStorage(made);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        threads.emplace_back(split);
    split();
    for (std::thread& thread : threads)
        thread.join();
    return keys;
}

// The build of ours, the time of each step added to the seconds given.
struct BuildSteps {
    double split = 0, merge = 0, write = 0, release = 0;
};

uint32_t buildOurs(const std::vector<qor::STRING>& texts, const StopWordList& stopWords, BuildSteps& steps)
{
    auto index = std::make_unique<LedraIndex>();
    std::vector<qor::StringIndex> keys;
    steps.split += bench::seconds([&] { keys = splitOnThreads(texts, stopWords); });
    steps.merge += bench::seconds([&] {
        std::vector<LedraIndex::PendingResult> pending;
        uint64_t pendingKeys = 0;
        for (std::size_t d = 0; d < keys.size(); ++d) {
            pendingKeys += keys[d].size();
            pending.emplace_back(keyOf(static_cast<int>(d)), std::move(keys[d]));
            if (index->mergeDue(pendingKeys)) {
                index->mergeResults(pending);
                pending.clear();
                pendingKeys = 0;
            }
        }
        index->mergeResults(pending);
    });
    const uint32_t forms = index->size();
    steps.write += bench::seconds([&] { writeIndex(*index); });
    steps.release += bench::seconds([&] {
        index.reset();
        keys.clear();
    });
    return forms;
}

std::vector<int> documentsOf(const LedraSearchResult& hits)
{
    std::vector<int> ids;
    for (uint32_t i = 0; i < hits.size(); ++i)
        ids.push_back(hits[i].key.ITEM_ID);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// ---- FTS5 ----

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        std::exit(1);
    }
}

void exec(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

void buildFts(const std::string& path, const std::vector<std::string>& documents)
{
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db, "open");
    exec(db, "pragma synchronous = off");
    exec(db, "create virtual table docs using fts5(body)");
    exec(db, "begin");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "insert into docs(rowid, body) values (?, ?)", -1, &insert, nullptr), db, "prepare");
    for (std::size_t d = 0; d < documents.size(); ++d) {
        sqlite3_bind_int(insert, 1, keyOf(static_cast<int>(d)).ITEM_ID);
        sqlite3_bind_text(insert, 2, documents[d].data(), static_cast<int>(documents[d].size()), SQLITE_STATIC);
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec(db, "commit");
    sqlite3_close(db);
}

std::vector<int> queryFts(sqlite3* db, const std::string& match)
{
    sqlite3_stmt* select = nullptr;
    check(sqlite3_prepare_v2(db, "select rowid from docs where docs match ? order by rank", -1, &select, nullptr), db,
          "prepare");
    sqlite3_bind_text(select, 1, match.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<int> ids;
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int(select, 0));
    check(rc, db, "query");
    sqlite3_finalize(select);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// ---- The run ----

struct Query {
    const char* kind;
    std::string ours;
    bool wildcard;
    std::string fts;
};

// Words of a frequent, a middle and a rare rank; the prefix is the start of a frequent word.
std::vector<Query> makeQueries(const std::vector<std::string>& vocabulary)
{
    const std::string& frequent = vocabulary[3];
    const std::string& middle = vocabulary[300];
    const std::string& rare = vocabulary[20000];
    const std::string& other = vocabulary[7];
    const std::string prefix = vocabulary[40].substr(0, 2);
    const auto quoted = [](const std::string& w) { return "\"" + w + "\""; };
    return {
        {"exact, frequent word", frequent, false, quoted(frequent)},
        {"exact, middle word", middle, false, quoted(middle)},
        {"exact, rare word", rare, false, quoted(rare)},
        {"AND (+)", frequent + " +" + other, false, quoted(frequent) + " AND " + quoted(other)},
        {"NOT (-)", frequent + " -" + middle, false, quoted(frequent) + " NOT " + quoted(middle)},
        {"prefix (2 letters*)", prefix + "*", true, prefix + "*"},
    };
}

struct Figures {
    bench::Times build;
    bench::Times first;
    bench::Times loadOverRead;
    bench::Times loadOverMapped;
    std::vector<bench::Times> queries;
    double megabytes = 0;
    std::size_t indexBytes = 0, ftsBytes = 0;
    uint32_t forms = 0;
    uint64_t keys = 0, positions = 0;
};

// Ours against FTS5 in interleaved rounds, printed as they come.
bench::Times compareWithFts(const std::string& title, bench::Side ours, bench::Side fts)
{
    const std::vector<bench::Side> sides = {std::move(ours), std::move(fts)};
    const std::vector<bench::Stats> stats = bench::compare(sides);
    bench::printComparison(title.c_str(), sides, stats);
    return {stats[0], stats[1]};
}

Figures runScale(int scale, const std::vector<std::string>& vocabulary, const std::string& folder)
{
    const std::vector<std::string> documents = makeDocuments(baseDocuments * scale, vocabulary, 1000 + scale);
    Figures f;
    for (const std::string& d : documents)
        f.megabytes += d.size() / (1024.0 * 1024.0);
    const std::string at = " " + std::to_string(scale) + "x";

    const std::string indexPath = folder + "/index.dat";
    const std::string ftsPath = folder + "/fts.db";
    // The texts as the index threads read them from their files.
    std::vector<qor::STRING> texts;
    texts.reserve(documents.size());
    for (const std::string& d : documents) {
        qor::STRING text;
        text.assignText(d.data(), static_cast<int>(d.size()));
        texts.push_back(text);
    }
    setStorageRoot(qor::STRING(folder.c_str()));
    const StopWordList noStopWords;
    uint32_t forms = 0;
    f.build = compareWithFts(
        "build" + at,
        {"ours", "texts split on threads, merged in batches in turn, index.dat written (no flush)",
         [&] {
             BuildSteps steps;
             forms = buildOurs(texts, noStopWords, steps);
         }},
        {"FTS5", "a new table filled in one transaction, synchronous off (no flush)",
         [&] { buildFts(ftsPath, documents); }, [&] { std::filesystem::remove(ftsPath); }});
    f.forms = forms;
    BuildSteps steps;
    buildOurs(texts, noStopWords, steps);
    std::printf("steps of one more build of ours%s: split %.3f s, merge %.3f s, write %.3f s, release %.3f s\n",
                at.c_str(), steps.split, steps.merge, steps.write, steps.release);
    f.indexBytes = std::filesystem::file_size(indexPath);
    f.ftsBytes = std::filesystem::file_size(ftsPath);

    const std::vector<Query> queries = makeQueries(vocabulary);
    TConfigDataModule config;
    LedraIndex index;
    const auto ourSearch = [&](const Query& q) {
        return index.search(qor::STRING(q.ours.c_str()), false, true, q.wildcard);
    };
    // The first answer, from the file and the database as they lie on disk (both in the
    // page cache after their build); the index loaded by the last run is released
    // before the next, outside the time.
    auto loaded = std::make_unique<LedraIndex>();
    f.first = compareWithFts(
        "first answer" + at,
        {"ours", "loadIndex of index.dat, then the first query",
         [&] {
             loadIndex(*loaded, config);
             (void)loaded->search(qor::STRING(queries[0].ours.c_str()), false, true, queries[0].wildcard);
         },
         [&] { loaded = std::make_unique<LedraIndex>(); }},
        {"FTS5", "the database opened, the first query ranked, closed", [&] {
             sqlite3* db = nullptr;
             check(sqlite3_open_v2(ftsPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
             (void)queryFts(db, queries[0].fts);
             sqlite3_close(db);
         }});
    // loadIndex against the least any reader of the file does: its bytes read into a new
    // block of memory (which the system maps page by page as the read fills it), and
    // into a block mapped and touched before.
    std::unique_ptr<char[]> bytes;
    // What the last run of a side took is released before the next run of any, untimed.
    const auto release = [&] {
        loaded.reset();
        bytes.reset();
    };
    release();
    auto touched = std::make_unique<char[]>(f.indexBytes);
    std::memset(touched.get(), 1, f.indexBytes);
    const auto readInto = [&](char* block) {
        std::FILE* file = std::fopen(indexPath.c_str(), "rb");
        if (!file || std::fread(block, 1, f.indexBytes, file) != f.indexBytes) {
            std::perror(indexPath.c_str());
            std::exit(1);
        }
        std::fclose(file);
    };
    {
        const std::vector<bench::Side> sides = {
            {"loadIndex", "index.dat read and decoded into a new index", [&] { loadIndex(*loaded, config); },
             [&] {
                 release();
                 loaded = std::make_unique<LedraIndex>();
             }},
            {"bytes read, new block", "index.dat read whole into a new block (open, read, close)",
             [&] {
                 bytes.reset(new char[f.indexBytes]);
                 readInto(bytes.get());
             },
             release},
            {"bytes read, mapped block", "the same into a block mapped and touched before",
             [&] { readInto(touched.get()); }, release},
        };
        const std::vector<bench::Stats> stats = bench::compare(sides);
        bench::printComparison(("loadIndex against reading its file" + at).c_str(), sides, stats, "overhead");
        f.loadOverRead = {stats[0], stats[1]};
        f.loadOverMapped = {stats[0], stats[2]};
    }
    release();
    touched.reset();
    // The index that the queries search, loaded once more: only one index at a time takes
    // memory (at 10x some 3.5 GiB each).
    loadIndex(index, config);
    for (uint32_t w = 0; w < index.size(); ++w) {
        f.keys += index[w].value.size();
        for (uint32_t k = 0; k < index[w].value.size(); ++k)
            f.positions += index[w].value[k].value.size();
    }

    sqlite3* db = nullptr;
    check(sqlite3_open_v2(ftsPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    for (const Query& q : queries) {
        const std::vector<int> ours = documentsOf(ourSearch(q));
        const std::vector<int> peer = queryFts(db, q.fts);
        if (ours != peer) {
            std::fprintf(stderr, "%s (\"%s\" against '%s'): ours finds %zu documents, FTS5 %zu\n", q.kind,
                         q.ours.c_str(), q.fts.c_str(), ours.size(), peer.size());
            std::exit(1);
        }
        if (ours.empty()) {
            std::fprintf(stderr, "%s: no document found, the comparison would prove nothing\n", q.kind);
            std::exit(1);
        }
        f.queries.push_back(compareWithFts(q.kind + at + " (" + std::to_string(ours.size()) + " documents)",
                                           {"ours", "search of the loaded index, case folded", [&] { (void)ourSearch(q); }},
                                           {"FTS5", "the query ranked (ORDER BY rank) on the open database",
                                            [&] { (void)queryFts(db, q.fts); }}));
    }
    sqlite3_close(db);
    std::filesystem::remove(indexPath);
    std::filesystem::remove(ftsPath);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    bench::fixHeapPolicy();
    bench::printLoadAverage();
    std::mt19937_64 random(63);
    const std::vector<std::string> vocabulary = makeVocabulary(random);
    char pattern[] = "/tmp/bench_fulltext.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;

    const Figures small = runScale(1, vocabulary, folder);
    if (argc > 1 && std::string(argv[1]) == "--base-only") {
        std::filesystem::remove_all(folder);
        return 0;
    }
    const Figures large = runScale(10, vocabulary, folder);
    std::filesystem::remove_all(folder);

    std::filesystem::remove_all(folder);

    std::printf("\n%-30s %-26s %-26s %6s %-26s %-26s %6s %7s\n", "medians (min-max), s", "ours 1x", "FTS5 1x",
                "ratio", "ours 10x", "FTS5 10x", "ratio", "growth");
    const auto line = [](const char* what, const bench::Times& t1, const bench::Times& t10) {
        std::printf("%-30s %-26s %-26s %6.2f %-26s %-26s %6.2f %7.2f\n", what, bench::spread(t1.ours).c_str(),
                    bench::spread(t1.peer).c_str(), t1.ratio(), bench::spread(t10.ours).c_str(),
                    bench::spread(t10.peer).c_str(), t10.ratio(), t10.ours.median / t1.ours.median);
    };
    std::printf("corpus: %.1f MiB in %d documents at 1x, %.1f MiB in %d at 10x\n", small.megabytes, baseDocuments,
                large.megabytes, baseDocuments * 10);
    std::printf("word forms: %u at 1x, %u at 10x; keys %llu / %llu, positions %llu / %llu\n", small.forms, large.forms,
                static_cast<unsigned long long>(small.keys), static_cast<unsigned long long>(large.keys),
                static_cast<unsigned long long>(small.positions), static_cast<unsigned long long>(large.positions));
    std::printf("files: index.dat %.1f / %.1f MiB, FTS5 database %.1f / %.1f MiB\n", small.indexBytes / 1048576.0,
                large.indexBytes / 1048576.0, small.ftsBytes / 1048576.0, large.ftsBytes / 1048576.0);
    // A rate of the medians: the ratio is FTS5's time over ours (above 1 is faster), the
    // growth ours at 10x over 1x.
    const auto rate = [](double megabytes, const bench::Stats& s) { return megabytes / s.median; };
    std::printf("%-30s %-26.2f %-26.2f %6.2f %-26.2f %-26.2f %6.2f %7.2f  %s\n", "build rate (MiB/s)",
                rate(small.megabytes, small.build.ours), rate(small.megabytes, small.build.peer),
                1 / small.build.ratio(), rate(large.megabytes, large.build.ours),
                rate(large.megabytes, large.build.peer), 1 / large.build.ratio(),
                rate(large.megabytes, large.build.ours) / rate(small.megabytes, small.build.ours),
                "ratio FTS5 time / ours");
    line("build", small.build, large.build);
    line("first answer (load + query)", small.first, large.first);
    line("loadIndex / bytes, new block", small.loadOverRead, large.loadOverRead);
    line("loadIndex / bytes, mapped", small.loadOverMapped, large.loadOverMapped);
    const std::vector<Query> queries = makeQueries(vocabulary);
    for (std::size_t i = 0; i < queries.size(); ++i)
        line(queries[i].kind, small.queries[i], large.queries[i]);
    return 0;
}
