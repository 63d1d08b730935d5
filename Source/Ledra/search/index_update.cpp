#include "Source/Ledra/search/index_update.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/config_entries.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "Source/Ledra/search/index_file.h"
#include "Source/Ledra/search/index_pool.h"
#include "Source/Ledra/search/index_writer.h"
#include "Source/Ledra/search/stop_words.h"
#include "frond/open_file.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/side_by_side.h"

using qor::STRING;

namespace {

constexpr const char* updateTitle = "Update Index";
constexpr const char* stoppingText = "Stoping Pool";
constexpr const char* queueTitle = "Indexing#1";
constexpr const char* savingIndexText = "Saving Index";
constexpr const char* creatingStatText = "Creating Stat";
constexpr const char* savingStatText = "Saving Stat";
constexpr const char* logFileName = "index.log";
constexpr const char* logHeading = "Index:\n";
constexpr const char* textTypePrefix = "text/";
// The log is the user's own.
constexpr mode_t logMode = 0600;

bool stoppedBeforeNext(StatusSink& sink)
{
    return jobStopRequested(sink) || waitForUserIdle(sink, userIdleMilliseconds);
}

STRING mergeTitle(uint32_t left, uint32_t queued)
{
    return STRING(("Indexing#2 (" + std::to_string(left) + "/" + std::to_string(queued) + ")").c_str());
}

// The statistics of index.log, taken on a thread of their own while index.dat is
// written: both only read the index, and each takes about as long over a large one.
// Ended with its owner, so that no thread outlives the pass.
class StatisticsAhead {
public:
    explicit StatisticsAhead(const LedraIndex& index)
    {
        try {
            taking = std::async(std::launch::async, [&index] { return qor::createIndexStatistics(index); });
        } catch (const std::system_error&) {
            // No thread to be had: they are taken when asked for.
        }
    }
    qor::StatistikData take(const LedraIndex& index)
    {
        return taking.valid() ? taking.get() : qor::createIndexStatistics(index);
    }

private:
    std::future<qor::StatistikData> taking;
};

// index.log, opened for the user; neither the write nor the opening is looked at.
void writeLog(const LedraIndex& index, StatisticsAhead& ahead, StatusSink& sink)
{
    sink.setStatus(updateTitle, creatingStatText);
    const qor::StatistikData statistics = ahead.take(index);
    sink.setStatus(updateTitle, savingStatText);
    try {
        std::ostringstream text;
        text << logHeading;
        qor::writeIndexStatistics(text, statistics);
        const STRING path = getTempDirectory() + logFileName;
        qor::replaceFile(path, text.str(), logMode, 0);
        openWithDefaultApplication(path);
    } catch (const qor::LibraryException&) {
    }
}

// Releases the index's posting lists on several threads. The sets merged from the
// texts are blocks of their own, millions of them spread over the heap: freed in turn
// each is a cache miss of its own, and that takes about as long as the merge did.
void releaseSideBySide(LedraIndex& index)
{
    constexpr uint32_t wordsAtOnce = 1024;
    constexpr unsigned maxThreads = 8;
    const uint32_t words = index.size();
    const unsigned threads =
        std::min({maxThreads, std::max(1u, std::thread::hardware_concurrency()), words / wordsAtOnce + 1});
    auto* slots = index.getStorage();
    std::atomic<uint32_t> next{0};
    qor::runSideBySide(threads, [&](unsigned) {
        for (uint32_t first = next.fetch_add(wordsAtOnce); first < words; first = next.fetch_add(wordsAtOnce)) {
            const uint32_t last = std::min(words, first + wordsAtOnce);
            for (uint32_t i = first; i < last; ++i)
                slots[i].value.clear();
        }
    });
    index.clear();
}

} // namespace

void updateIndex(TConfigDataModule& config, TLedraDataModule& data)
{
    const STRING root = storageRoot();
    if (root.isEmpty())
        return; // index.dat and the stop words would be looked for in the current folder
    StatusSink& sink = statusSink();
    sink.pushStatus(updateTitle, updateTitle);
    struct PopAtEnd {
        StatusSink& sink;
        ~PopAtEnd() { sink.popStatus(); }
    } popAtEnd{sink};

    const int32_t start = config.getInteger(config_entry::indexStart, 0);
    LedraIndex index;
    IndexResultQueue results;
    loadIndex(index, config);
    const StopWordList stopWords = loadStopWords(stopWordsFilePath());
    // Made after what its threads read, so that it stops before any of that goes.
    IndexPool pool(static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())));
    IndexProcessor::setParameters(pool, results, stopWords, root);
    pool.start();

    std::vector<StorageInfo> items;
    data.loadStorageItems(start, items);

    bool stopped = false;
    uint32_t queued = 0;
    int32_t highestRead = start;
    for (const StorageInfo& item : items) {
        if (stoppedBeforeNext(sink)) {
            stopped = true;
            break;
        }
        highestRead = std::max(highestRead, item.STORAGE_ID);
        if (!item.MIME_TYPE.beginsWithI(textTypePrefix))
            continue;
        ++queued;
        sink.setStatus(queueTitle, item.FILE_PATH);
        pool.push(IndexProcessor::Job(item));
    }

    sink.setStatus(updateTitle, stoppingText);
    pool.waitIdle();
    pool.shutdown();
    sink.popStatus();

    // Results are merged in batches (what merging each in turn gives, with the table's
    // entries moved once per batch instead of once per text that brings a new word),
    // and the last batch before anything else happens, also after a stop.
    int32_t newStart = start;
    bool merged = false;
    std::vector<LedraIndex::PendingResult> pending;
    uint64_t pendingKeys = 0;
    while (results.size() != 0 && !jobStopRequested(sink)) {
        if (waitForUserIdle(sink, userIdleMilliseconds))
            break;
        const STRING title = mergeTitle(results.size(), queued);
        IndexResultPointer result = results.pop();
        newStart = result->info.STORAGE_ID;
        sink.setStatus(title, result->info.FILE_PATH);
        pendingKeys += result->keys.size();
        pending.emplace_back(storageKeyOf(result->info), std::move(result->keys));
        merged = true;
        if (index.mergeDue(pendingKeys)) {
            index.mergeResults(pending);
            pending.clear();
            pendingKeys = 0;
        }
    }
    index.mergeResults(pending);
    pending.clear();
    stopped = stopped || jobStopRequested(sink);

    if (queued > 0) {
        sink.setStatus(updateTitle, savingIndexText);
        // Texts that all gave no result: the window is done all the same.
        if (!merged && !stopped)
            newStart = highestRead;
        std::optional<StatisticsAhead> statistics;
        if (!jobStopRequested(sink))
            statistics.emplace(index);
        writeIndex(index);
        config.setInteger(config_entry::indexStart, newStart);
        if (!jobStopRequested(sink)) {
            if (!statistics)
                statistics.emplace(index);
            writeLog(index, *statistics, sink);
        }
    } else if (!stopped) {
        if (!items.empty()) {
            config.setInteger(config_entry::indexStart, highestRead);
        } else if (const std::optional<int32_t> beyond =
                       data.firstStorageIdAbove(start + TLedraDataModule::storageWindow - 1)) {
            config.setInteger(config_entry::indexStart, *beyond - 1);
        }
    }
    releaseSideBySide(index);
}
