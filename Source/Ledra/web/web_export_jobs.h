#pragma once
// Work of a web export that touches only files (stored files copied, pages written),
// done in order on a thread of its own while the export reads items and transforms
// pages on its own thread. The export takes each job's outcome in its walk's order, so
// that its log reads as without the thread and a failure is logged in its place.
//
// A job touches neither the database nor the items: the export plans it (versions
// read, target folders made) and hands it texts of its own.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/files/file_item.h"
#include "qor/string.h"

// One stored file's copy: the version's bytes, checked against its checksum, under
// target, replacing a link there instead of writing where it points.
struct StoredCopy {
    THE_FILE_VERSION version;
    qor::STRING target;
};

// Makes the copy; what the storage throws (BadChecksumError, the file errors).
void placeStoredCopy(const StoredCopy& copy);

class WebExportJobs {
public:
    WebExportJobs() = default;
    // Drops the jobs not yet begun and waits for the one under way.
    ~WebExportJobs();
    WebExportJobs(const WebExportJobs&) = delete;
    WebExportJobs& operator=(const WebExportJobs&) = delete;

    // Queues the job, to run after those queued before; its number. Without a thread
    // (the system refused one) the job runs here. The job is destroyed before it counts
    // as run.
    std::size_t push(std::function<void()> job);
    // Whether the job has run.
    bool isDone(std::size_t index);
    // Waits until the job has run (or was dropped by stop); rethrows its failure.
    void take(std::size_t index);
    // Drops the jobs not yet begun and waits for the one under way.
    void stop();
    // After stop: whether the job ran without failure.
    bool succeeded(std::size_t index);

private:
    void work();
    void record(std::size_t index, std::exception_ptr failure);

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    std::size_t pushed = 0;
    std::size_t ran = 0; // jobs 0..ran-1 have run
    std::vector<std::exception_ptr> failures;
    bool stopping = false;
    bool idle = false; // the thread waits for a job
    std::thread worker;
};
