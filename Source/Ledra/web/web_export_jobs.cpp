#include "Source/Ledra/web/web_export_jobs.h"

#include <system_error>
#include <utility>

#include "Source/Ledra/repository/storage/storage.h"
#include "qor/file.h"

void placeStoredCopy(const StoredCopy& copy)
{
    // The copy replaces a link at the name instead of writing where it points.
    if (qor::isSymbolicLink(copy.target))
        qor::removeFile(copy.target);
    copyStoredFileUnflushed(copy.version, copy.target);
}

namespace {
constexpr std::size_t jobsPerWake = 4;
} // namespace

WebExportJobs::~WebExportJobs() { stop(); }

std::size_t WebExportJobs::push(std::function<void()> job)
{
    std::unique_lock<std::mutex> held(lock);
    const std::size_t index = pushed++;
    failures.emplace_back();
    if (!worker.joinable() && !stopping) {
        try {
            worker = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            held.unlock();
            std::exception_ptr failure;
            try {
                job();
            } catch (...) {
                failure = std::current_exception();
            }
            record(index, std::move(failure));
            return index;
        }
    }
    queue.push_back(std::move(job));
    // Each wake costs the pushing thread a call: an idle thread is woken for a few jobs
    // at once, or when someone waits for one.
    if (idle && queue.size() >= jobsPerWake)
        changed.notify_all();
    return index;
}

void WebExportJobs::record(std::size_t index, std::exception_ptr failure)
{
    const std::lock_guard<std::mutex> held(lock);
    failures[index] = std::move(failure);
    ran = index + 1;
    changed.notify_all();
}

void WebExportJobs::work()
{
    for (;;) {
        std::function<void()> job;
        std::size_t index;
        {
            std::unique_lock<std::mutex> held(lock);
            idle = true;
            changed.wait(held, [&] { return stopping || !queue.empty(); });
            idle = false;
            if (stopping)
                return;
            job = std::move(queue.front());
            queue.pop_front();
            index = ran;
        }
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        // What the job holds goes before it counts as run, so that whoever shares it
        // with the job frees it on the thread that made it.
        job = nullptr;
        record(index, std::move(failure));
    }
}

bool WebExportJobs::isDone(std::size_t index)
{
    const std::lock_guard<std::mutex> held(lock);
    return index < ran;
}

void WebExportJobs::take(std::size_t index)
{
    std::unique_lock<std::mutex> held(lock);
    if (idle && !queue.empty())
        changed.notify_all();
    changed.wait(held, [&] { return index < ran || stopping; });
    if (index < ran && failures[index])
        std::rethrow_exception(failures[index]);
}

void WebExportJobs::stop()
{
    {
        const std::lock_guard<std::mutex> held(lock);
        stopping = true;
        queue.clear();
        changed.notify_all();
    }
    if (worker.joinable())
        worker.join();
}

bool WebExportJobs::succeeded(std::size_t index)
{
    const std::lock_guard<std::mutex> held(lock);
    return index < ran && !failures[index];
}
