#include "Source/Ledra/search/index_update.h"

#include <algorithm>
#include <future>
#include <mutex>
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

// The text of index.log, its statistics taken and put into words on a thread of their
// own while index.dat is written: both only read the index, and each takes about as
// long over a large one. Ended with its owner, so that no thread outlives the pass.
class LogTextAhead {
public:
    explicit LogTextAhead(const LedraIndex& index)
    {
        try {
            making = std::async(std::launch::async, [&index] { return logTextOf(index); });
        } catch (const std::system_error&) {
            // No thread to be had: the text is made when asked for.
        }
    }
    // Nothing where the statistics could not be put into words: no log then.
    std::optional<std::string> take(const LedraIndex& index)
    {
        return making.valid() ? making.get() : logTextOf(index);
    }

private:
    static std::optional<std::string> logTextOf(const LedraIndex& index)
    {
        const qor::StatistikData statistics = qor::createIndexStatistics(index);
        try {
            std::ostringstream text;
            text << logHeading;
            qor::writeIndexStatistics(text, statistics);
            return std::move(text).str();
        } catch (const qor::LibraryException&) {
            return std::nullopt;
        }
    }

    std::future<std::optional<std::string>> making;
};

// index.log, opened for the user; neither the write nor the opening is looked at.
void writeLog(const LedraIndex& index, LogTextAhead& ahead, StatusSink& sink)
{
    sink.setStatus(updateTitle, creatingStatText);
    const std::optional<std::string> text = ahead.take(index);
    sink.setStatus(updateTitle, savingStatText);
    if (!text)
        return;
    try {
        const STRING path = getTempDirectory() + logFileName;
        qor::replaceFile(path, *text, logMode, 0);
        openWithDefaultApplication(path);
    } catch (const qor::LibraryException&) {
    }
}

// What a file under a name is. A file written anew, by this job or by another user's,
// differs in its inode, or where the number came back in its size or times.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    timespec changed;

    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

std::optional<FileIdentity> identityOf(const STRING& path)
{
    struct stat info;
    if (qor::statFile(path, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// The index that a pass wrote, kept for the next pass while stored ids beyond its
// window wait for it: loading the file just written and freeing the index only to
// load it again take about as long as merging a window. The next pass takes it over
// only while index.dat is still the file written then and indexStart still the value
// stored then; otherwise (another user's program wrote the file, the index was reset)
// it goes and the file is loaded. Never destroyed: nothing to free at the program's end.
class KeptIndex {
public:
    static KeptIndex& shared()
    {
        static KeptIndex* const kept = new KeptIndex;
        return *kept;
    }

    // Whether index (empty) now holds the kept index, which is the one of the file at
    // path and of indexStart start; with its identity in file. Otherwise the kept one
    // is gone.
    bool take(LedraIndex& index, const STRING& path, int32_t start, std::optional<FileIdentity>& file)
    {
        const std::lock_guard<std::mutex> guard(lock);
        const bool same = kept && path == keptPath && start == keptStart && identityOf(path) == kept;
        if (same) {
            index.adoptStorage(keptIndex);
            file = kept;
        } else {
            keptIndex.clear();
        }
        kept.reset();
        return same;
    }

    // Keeps the index (left empty) as the one of the file at path, of that identity,
    // and of indexStart start.
    void keep(LedraIndex& index, const STRING& path, int32_t start, const FileIdentity& file)
    {
        const std::lock_guard<std::mutex> guard(lock);
        keptIndex.clear();
        keptIndex.adoptStorage(index);
        keptPath = path;
        keptStart = start;
        kept = file;
    }

private:
    KeptIndex() = default;

    std::mutex lock;
    LedraIndex keptIndex;
    STRING keptPath;
    int32_t keptStart = 0;
    std::optional<FileIdentity> kept;
};

// Whether the database holds stored ids above indexStart: then the next pass has a
// window to index. A failure here says no; the next pass meets it again.
bool storedIdsAbove(TLedraDataModule& data, int32_t start)
{
    try {
        return data.firstStorageIdAbove(start).has_value();
    } catch (const qor::LibraryException&) {
        return false;
    }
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
    const STRING indexPath = indexFilePath();
    LedraIndex index;
    IndexResultQueue results;
    // The identity of index.dat that the index is the content of, where it is known.
    std::optional<FileIdentity> indexFile;
    if (!KeptIndex::shared().take(index, indexPath, start, indexFile))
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
    int32_t stored = start;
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
        std::optional<LogTextAhead> logText;
        if (!jobStopRequested(sink))
            logText.emplace(index);
        indexFile.reset();
        writeIndex(index);
        indexFile = identityOf(indexPath);
        config.setInteger(config_entry::indexStart, newStart);
        stored = newStart;
        if (!jobStopRequested(sink)) {
            if (!logText)
                logText.emplace(index);
            writeLog(index, *logText, sink);
        }
    } else if (!stopped) {
        if (!items.empty()) {
            config.setInteger(config_entry::indexStart, highestRead);
            stored = highestRead;
        } else if (const std::optional<int32_t> beyond =
                       data.firstStorageIdAbove(start + TLedraDataModule::storageWindow - 1)) {
            config.setInteger(config_entry::indexStart, *beyond - 1);
            stored = *beyond - 1;
        }
    }
    if (indexFile && !jobStopRequested(sink) && storedIdsAbove(data, stored))
        KeptIndex::shared().keep(index, indexPath, stored, *indexFile);
}
