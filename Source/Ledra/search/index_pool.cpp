/*
 * Turns stored text versions into key sets on the pool's threads: setParameters equips each worker
 * before the start, then serve reads one job's file, splits it and queues the result for the job's
 * thread to merge.
 */
#include "Source/Ledra/search/index_pool.h"

#include "Source/Ledra/repository/storage/storage.h"
#include "Source/Ledra/repository/unshared_text.h"
#include "Source/Ledra/search/index_words.h"
#include "qor/exceptions.h"

StorageKey storageKeyOf(const StorageInfo& info)
{
    // Filled by position: numbers swapped here would still compile but give wrong keys.
    return {info.ITEM_ID, info.FILE_ID, info.VERSION_ID, info.STORAGE_ID, info.VOLUME_ID, info.CUR_VERSION,
            info.VERSION};
}

IndexResult::IndexResult(const StorageInfo& info, qor::StringIndex& keys) : qor::SharedObject(true), info(info)
{
    this->keys.adoptStorage(keys);
}

void IndexProcessor::setParameters(Pool& pool, IndexResultQueue& results, const StopWordList& stopWords,
                                   const qor::STRING& storageRoot)
{
    for (int32_t i = 0; i < pool.size(); ++i) {
        IndexProcessor& processor = pool.worker(i).server;
        // Only the addresses are kept, so the queue and the stop words must outlive the pool's
        // threads.
        processor.results = &results;
        processor.stopWords = &stopWords;
        processor.storageRoot = unsharedCopy(storageRoot);
    }
}

void IndexProcessor::serve(const Job& job)
{
    if (!job || !results || !stopWords || storageRoot.isEmpty())
        return;
    qor::STRING text;
    try {
        text.readFromFileBelow(storageRoot, storedRelativePath(job->FILE_PATH));
    } catch (const qor::LibraryException&) {
        return; // missing, not of the layout, a link, not a regular file: no result
    }
    qor::StringIndex keys = buildStringIndex(text, *stopWords);
    text = qor::STRING(); // the text goes before its result waits in the queue
    // Pushed even when the text gave no keys: updateIndex takes the new indexStart from the
    // results it pops.
    results->push(IndexResultPointer(new IndexResult(*job, keys)));
}
