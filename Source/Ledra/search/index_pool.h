#pragma once
// The index threads of the background program's index job: one pool thread per
// processor splits the stored text versions of one window into their keys, each into
// a result for the job's thread to merge.
//
// The job's thread pushes one job per text version (a counted copy of its StorageInfo)
// into the pool; the dispatcher hands each to a free thread, whose IndexProcessor reads
// the stored file, splits it with the job's stop words and puts an IndexResult into
// the result queue, which keeps the results by ascending STORAGE_ID (equal ids in the
// order they came). Pool threads never touch the database.
//
// A stored file is read only as the storage layout names it (storedRelativePath), below
// the thread's own copy of the storage root, never through a link, only when it is a
// regular file and without waiting on a pipe: otherwise whoever can write I_STORAGE or
// plant a link in the shared storage folder would have every user's background
// program read that user's files into the shared index. A file that cannot be read so
// gives no result; nothing is reported.

#include <cstdint>

#include "Source/Ledra/repository/session/storage_info.h"
#include "Source/Ledra/search/stop_words.h"
#include "Source/Ledra/search/storage_key.h"
#include "qor/queue.h"
#include "qor/shared_object.h"
#include "qor/string.h"
#include "qor/thread_pool.h"
#include "qor/word_index.h"

// The index key of a stored version: its seven numbers.
StorageKey storageKeyOf(const StorageInfo& info);

// One text version split: a copy of its StorageInfo and its keys.
class IndexResult : public qor::SharedObject {
public:
    // Takes the keys over (keys is left empty).
    IndexResult(const StorageInfo& info, qor::StringIndex& keys);

    // The result queue's order: the lowest STORAGE_ID first.
    int32_t priority() const { return -info.STORAGE_ID; }

    StorageInfo info;
    qor::StringIndex keys;
};

using IndexResultPointer = qor::SharedObjectPointer<IndexResult>;
using IndexResultQueue =
    qor::LockQueue<IndexResultPointer,
                   qor::PriorityQueue<IndexResultPointer, int32_t, qor::PointerPriorityExtractor<IndexResult, int32_t>>>;

// What one pool thread works with: the shared result queue and stop words (read only
// while the pool runs) and a storage root of its own.
class IndexProcessor {
public:
    using Job = qor::SharedPointer<StorageInfo>;
    using Pool = qor::ThreadPool<Job, qor::PoolThread<IndexProcessor>>;
    // A stored text takes about as long as the next one: a busy thread holds jobs
    // ahead and goes on with them without waiting for the dispatcher.
    static constexpr uint32_t jobsAhead = 8;

    // Gives every thread of the pool the result queue, the stop words and its own copy
    // of the storage root (ending in '/'); before the pool starts.
    static void setParameters(Pool& pool, IndexResultQueue& results, const StopWordList& stopWords,
                              const qor::STRING& storageRoot);

    // Splits the job's stored file into a result; nothing for a file that cannot be
    // read as the header says, for an empty job and before setParameters.
    void serve(const Job& job);
    // A job nobody serves holds nothing to give back.
    static void discard(Job&) {}

private:
    IndexResultQueue* results = nullptr;
    const StopWordList* stopWords = nullptr;
    qor::STRING storageRoot;
};

using IndexPool = IndexProcessor::Pool;
