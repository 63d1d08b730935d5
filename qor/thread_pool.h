#pragma once
// A fixed pool of worker threads fed from a blocking queue: a dispatcher thread takes
// each job from the queue and hands it to the first idle worker in array order. The
// worker type is a PoolThread<T>, which owns one object of T for the whole run and
// serves each job with it. T names its job type (Job), serves one (serve, whose
// exceptions the worker drops) and releases one that nobody will serve (discard,
// static): the socket server's T closes the connection there.

#include <atomic>
#include <cstdint>
#include <memory>

#include "qor/handle.h"
#include "qor/queue.h"
#include "qor/thread.h"

namespace qor {

// Asks thread to stop and waits until its body has ended (a thread never started has
// nothing to wait for), then cleans the registry.
inline void stopAndWait(Thread& thread)
{
    thread.stopThread();
    if (const windows::HANDLE handle = thread.getThreadHandle())
        handle->wait(INFINITE);
    Thread::countRunningThreads();
}

// Signalled by a worker that finished, so that a dispatcher waiting for an idle worker
// scans again at once.
class JobDispatcher : public Thread {
public:
    JobDispatcher() : Thread(false) {}
    void workerFinished() { getStopEvent().signal(); }
};

template <class T>
class PoolThread : public Thread {
public:
    using Job = typename T::Job;

    PoolThread() : Thread(false) {}
    ~PoolThread() override { stopAndWait(*this); }

    bool isBusy() const { return busy.load(std::memory_order_acquire); }

    // The dispatcher's side: gives an idle worker its job and wakes it.
    void handOver(const Job& newJob, JobDispatcher* from)
    {
        job = newJob;
        dispatcher.store(from, std::memory_order_relaxed);
        busy.store(true, std::memory_order_release);
        getStopEvent().signal();
    }

    static void discard(Job& job) { T::discard(job); }

    void ExecuteThread() override
    {
        // A job handed over is served even when a stop came with it: the pool stops
        // its dispatcher first, so none comes after the stop.
        while (!isStopRequested() || isBusy()) {
            if (!isBusy())
                getStopEvent().wait(INFINITE);
            if (!isBusy())
                continue; // a stop, or a wake-up meant for an earlier job
            try {
                server.serve(job);
            } catch (...) {
                // The server has dealt with the connection; the worker goes on.
            }
            JobDispatcher* from = dispatcher.load(std::memory_order_relaxed);
            busy.store(false, std::memory_order_release);
            if (from)
                from->workerFinished();
        }
    }

    T server;

private:
    Job job{};                                  // written by the dispatcher while idle
    std::atomic<bool> busy{false};              // from the hand-over until the job is done
    std::atomic<JobDispatcher*> dispatcher{nullptr};
};

template <class Job, class Worker>
class ThreadPool {
public:
    explicit ThreadPool(int32_t threadCount)
        : count(threadCount > 0 ? threadCount : 1), workers(new Worker[count]), dispatcher(*this)
    {
    }
    ~ThreadPool() { shutdown(); }
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Clears the queue and starts the workers in array order, then the dispatcher;
    // nothing when the dispatcher runs already.
    void start()
    {
        if (dispatcher.isRunning())
            return;
        queue.drain(&Worker::discard);
        for (int32_t i = 0; i < count; ++i)
            workers[i].startThread();
        dispatcher.startThread();
    }

    // The dispatcher first, which releases the job it holds; then every queued job is
    // released; then the workers in array order, each after its job.
    void shutdown()
    {
        dispatcher.stopThread();
        queue.push(Job{}); // wakes a dispatcher waiting for a job
        stopAndWait(dispatcher);
        queue.drain(&Worker::discard);
        for (int32_t i = 0; i < count; ++i)
            stopAndWait(workers[i]);
    }

    void push(const Job& job) { queue.push(job); }

    int32_t size() const { return count; }
    Worker& worker(int32_t i) { return workers[i]; }

private:
    class PoolDispatcher : public JobDispatcher {
    public:
        explicit PoolDispatcher(ThreadPool& pool) : pool(pool) {}
        ~PoolDispatcher() override { stopAndWait(*this); }

        void ExecuteThread() override
        {
            while (!isStopRequested()) {
                Job job = pool.queue.pop(INFINITE);
                bool handed = false;
                while (!handed && !isStopRequested()) {
                    for (int32_t i = 0; i < pool.count && !handed; ++i) {
                        if (!pool.workers[i].isBusy()) {
                            pool.workers[i].handOver(job, this);
                            handed = true;
                        }
                    }
                    if (!handed)
                        getStopEvent().wait(rescanMilliseconds);
                }
                if (!handed)
                    Worker::discard(job);
            }
        }

    private:
        ThreadPool& pool;
    };

    // While every worker is busy the dispatcher looks again this often at the latest.
    static constexpr uint32_t rescanMilliseconds = 100;

    const int32_t count;
    std::unique_ptr<Worker[]> workers;
    BlockedQueue<Job> queue;
    PoolDispatcher dispatcher;
};

} // namespace qor
