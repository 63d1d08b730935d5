// The background program's index job against SQLite's FTS5, and its pool against a
// plain one: 20,000 stored text versions of 1 to 4 KiB (words of ASCII letters drawn
// from a vocabulary of 50,000 by a Zipf-like law, some capitalised, some with
// punctuation), each the one version of a file item of a SQLite repository.
//
// The whole job: updateIndex pass after pass from an empty index until indexStart has
// passed the last storage id (a pass takes one window of 9,999 ids: three passes),
// each pass the query, the pool splitting the window's files on one thread per
// processor, the merge, index.dat written and indexStart stored. Its peer: the same
// stored files read and inserted into an FTS5 table in one transaction, committed.
//
// The pool alone: the 20,000 jobs through IndexPool (dispatcher, a thread per
// processor, the result queue by storage id) until waitIdle returns. Its peer: as many
// std::jthreads taking the same jobs from one std::queue under a mutex, each reading
// and splitting the file the same way and pushing its result into a std::priority_queue
// under a mutex.
//
// Both comparisons check that every side made the same number of results (words for
// the job, rows for FTS5). Prints the load average, the data set, each side's median,
// minimum and maximum, and both ratios.
//
// Usage: bench_index_pool [files [--pool-only]]   (20000; --pool-only: the pools alone)

#include <sqlite3.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_children.h"
#include "bench_timing.h"

#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "Source/Ledra/search/index_file.h"
#include "Source/Ledra/search/index_pool.h"
#include "Source/Ledra/search/index_update.h"
#include "Source/Ledra/search/index_words.h"
#include "frond/open_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int vocabularySize = 50000;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_index_pool: %s\n", what.c_str());
    std::exit(1);
}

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

std::string makeText(std::mt19937_64& random, const std::vector<std::string>& vocabulary)
{
    std::uniform_int_distribution<std::size_t> size(1024, 4096);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::size_t target = size(random);
    std::string text;
    while (text.size() < target) {
        const auto rank = static_cast<std::size_t>(std::exp(unit(random) * std::log(double(vocabularySize))));
        std::string word = vocabulary[std::min<std::size_t>(rank == 0 ? 0 : rank - 1, vocabularySize - 1)];
        const double shape = unit(random);
        if (shape < 0.1)
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        else if (shape < 0.13)
            word += ',';
        text += word;
        text += ' ';
    }
    text.resize(target);
    return text;
}

// The stored files with their rows.
void fillRepository(const fs::path& storage, int files)
{
    std::mt19937_64 random(45);
    const std::vector<std::string> vocabulary = makeVocabulary(random);
    QSqlDatabase db = qor::vcl::threadConnection(TLedraDataModule::databaseName);
    QSqlQuery insert(db);
    auto run = [&](const QString& sql) {
        if (!insert.exec(sql))
            fail("insert: " + insert.lastError().text().toStdString());
    };
    db.transaction();
    for (int id = 1; id <= files; ++id) {
        const std::string text = makeText(random, vocabulary);
        const std::string relative = storageRelativePath(id).getText();
        const fs::path path = storage / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        const QString n = QString::number(id);
        run(QStringLiteral("INSERT INTO I_STORAGE (ID, USAGE_COUNT, FILE_PATH) VALUES (%1, 1, '%2')")
                .arg(n, QString::fromStdString(relative)));
        run(QStringLiteral("INSERT INTO I_FILES (ID, USAGECOUNT, VERSION) VALUES (%1, 1, 1)").arg(n));
        run(QStringLiteral("INSERT INTO I_FILE_VERS (ID, FILE_ID, VERSION, MIME_TYPE, FILENAME, FILESIZE, CREATEDBY, "
                           "CREATEDDATE, MODIFIEDDATE, FILECREATEDDATE, FILEMODIFIEDDATE, STORAGE_ID) VALUES (%1, %1, 1, "
                           "'text/plain', 'f%1.txt', %2, 1, '2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000', "
                           "'2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000', %1)")
                .arg(n, QString::number(text.size())));
        run(QStringLiteral("INSERT INTO ITEM_TREE (ID, PARENTID, COPYID, VOLUME_ID, ITEM_TYPE, NAME, CREATEDBY, "
                           "CREATEDDATE, MODIFIEDDATE, FILE_ID) VALUES (%1, 0, 0, 1, 1, 'n%1', 1, "
                           "'2024-05-01T08:00:00.000', '2024-05-01T08:00:00.000', %1)")
                .arg(n));
    }
    if (!db.commit())
        fail("commit: " + db.lastError().text().toStdString());
}

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

// The stored files into a new FTS5 table, one transaction; the rows it holds.
long buildFts(const std::string& path, const fs::path& storage, int files)
{
    fs::remove(path);
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db, "open");
    check(sqlite3_exec(db, "create virtual table docs using fts5(body)", nullptr, nullptr, nullptr), db, "create");
    check(sqlite3_exec(db, "begin", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "insert into docs(rowid, body) values (?, ?)", -1, &insert, nullptr), db, "prepare");
    std::string text;
    for (int id = 1; id <= files; ++id) {
        std::ifstream in(storage / storageRelativePath(id).getText(), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        sqlite3_bind_int(insert, 1, id);
        sqlite3_bind_text(insert, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_stmt* count = nullptr;
    check(sqlite3_prepare_v2(db, "select count(*) from docs", -1, &count, nullptr), db, "count");
    check(sqlite3_step(count), db, "count");
    const long rows = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}

StorageInfo infoOf(int id)
{
    StorageInfo info;
    info.ITEM_ID = info.FILE_ID = info.VERSION_ID = info.STORAGE_ID = id;
    info.FILE_PATH = storageRelativePath(id);
    info.MIME_TYPE = "text/plain";
    return info;
}

// The plain pool: threads over one queue of jobs, results into a priority queue.
long plainPool(const std::vector<IndexProcessor::Job>& jobs, const qor::STRING& root, int threads)
{
    struct ByStorageId {
        bool operator()(const IndexResultPointer& a, const IndexResultPointer& b) const
        {
            return a->info.STORAGE_ID > b->info.STORAGE_ID;
        }
    };
    std::mutex jobLock;
    std::condition_variable jobReady;
    std::queue<IndexProcessor::Job> queue;
    bool closed = false;
    std::mutex resultLock;
    std::priority_queue<IndexResultPointer, std::vector<IndexResultPointer>, ByStorageId> results;
    const StopWordList stopWords;
    {
        std::vector<std::jthread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, folder = qor::STRING(root.getText())] {
                for (;;) {
                    IndexProcessor::Job job;
                    {
                        std::unique_lock<std::mutex> guard(jobLock);
                        jobReady.wait(guard, [&] { return closed || !queue.empty(); });
                        if (queue.empty())
                            return;
                        job = queue.front();
                        queue.pop();
                    }
                    qor::STRING text;
                    try {
                        text.readFromFileBelow(folder, storedRelativePath(job->FILE_PATH));
                    } catch (const qor::LibraryException&) {
                        continue;
                    }
                    qor::StringIndex keys = buildStringIndex(text, stopWords);
                    IndexResultPointer result(new IndexResult(*job, keys));
                    const std::lock_guard<std::mutex> guard(resultLock);
                    results.push(result);
                }
            });
        for (const IndexProcessor::Job& job : jobs) {
            const std::lock_guard<std::mutex> guard(jobLock);
            queue.push(job);
            jobReady.notify_one();
        }
        {
            const std::lock_guard<std::mutex> guard(jobLock);
            closed = true;
        }
        jobReady.notify_all();
    } // the threads join here
    return static_cast<long>(results.size());
}

long ourPool(const std::vector<IndexProcessor::Job>& jobs, const qor::STRING& root, int threads)
{
    const StopWordList stopWords;
    IndexResultQueue results;
    IndexPool pool(threads);
    IndexProcessor::setParameters(pool, results, stopWords, root);
    pool.start();
    for (const IndexProcessor::Job& job : jobs)
        pool.push(job);
    pool.waitIdle();
    pool.shutdown();
    return static_cast<long>(results.size());
}

} // namespace

int main(int argc, char** argv)
{
    bench::printLoadAverage();
    const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
    const bool poolOnly = argc > 2 && std::string(argv[2]) == "--pool-only";
    if (files < 1)
        fail("usage: bench_index_pool [files [--pool-only]]");
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

    bench::ItemRepository repository("bench-index-pool");
    TLedraDataModule module;
    TConfigDataModule config;
    config.setDatabase(repository.database);
    const fs::path storage = fs::path(repository.folder) / "storage";
    fs::create_directories(storage);
    setStorageRoot(storage.c_str());
    installOpenFileHook([](const qor::STRING&) {}); // the log is not shown
    fillRepository(storage, files);
    std::printf("data set: %d stored text files of 1 to 4 KiB, %d threads\n", files, threads);
    std::fflush(stdout);

    const std::string ftsPath = repository.folder + "/fts.db";
    long words = 0;
    int passes = 0;
    if (!poolOnly) {
    const std::vector<bench::Side> job = {
        {"updateIndex", "passes from an empty index until every stored id is indexed: query, pool, merge, index.dat",
         [&] {
             passes = 0;
             while (config.getInteger("indexStart", 0) < files) {
                 updateIndex(config, module);
                 ++passes;
             }
             LedraIndex index;
             loadIndex(index, config);
             words = index.size();
         },
         [&] { resetIndex(config); }},
        {"FTS5", "the same stored files read and inserted into an FTS5 table in one transaction, committed",
         [&] { bench::expectSame(buildFts(ftsPath, storage, files), files, "rows in the FTS5 table"); }},
    };
    bench::printComparison("the whole job against FTS5", job, bench::compare(job));
    std::printf("updateIndex: %d passes, %ld word forms in index.dat\n", passes, words);
    }

    std::vector<IndexProcessor::Job> jobs;
    for (int id = 1; id <= files; ++id)
        jobs.emplace_back(infoOf(id));
    const qor::STRING root = storageRoot();
    const std::vector<bench::Side> pools = {
        {"IndexPool", "the jobs through the dispatcher to a thread per processor, results by storage id",
         [&] { bench::expectSame(ourPool(jobs, root, threads), files, "results of IndexPool"); }},
        {"std::jthread pool", "as many std::jthreads over one std::queue, results into a std::priority_queue",
         [&] { bench::expectSame(plainPool(jobs, root, threads), files, "results of the plain pool"); }},
    };
    bench::printComparison("the pool alone against a plain one", pools, bench::compare(pools));
    return 0;
}
