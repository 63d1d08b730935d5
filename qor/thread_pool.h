#pragma once
// A fixed pool of worker threads fed from a blocking queue: a dispatcher thread takes
// each job from the queue and hands it to the first idle worker in array order. The
// worker type is a PoolThread<T>, which owns one object of T for the whole run and
// serves each job with it. T names its job type (Job), serves one (serve, whose
// exceptions the worker drops) and releases one that nobody will serve (discard,
// static): the socket server's T closes the connection there.
//
// The pool counts the jobs in hand, from push until a worker has served the job or it
// was discarded: queued, held by the dispatcher or being worked. waitIdle waits for
// that count to be 0, so that no job between the queue and a worker is missed.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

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

// The number of jobs a pool has in hand, under one lock, with the wait for none.
class JobsInHand {
public:
    void add()
    {
        const std::lock_guard<std::mutex> guard(lock);
        ++count;
    }
    void done()
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (count > 0 && --count == 0)
            none.notify_all();
    }
    void waitForNone()
    {
        std::unique_lock<std::mutex> guard(lock);
        none.wait(guard, [this] { return count == 0; });
    }
    uint64_t inHand()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return count;
    }

private:
    std::mutex lock;
    std::condition_variable none;
    uint64_t count = 0;
};

// Signalled by a worker that finished, so that a dispatcher waiting for an idle worker
// scans again at once; the job it served leaves the pool's count.
class JobDispatcher : public Thread {
public:
    explicit JobDispatcher(JobsInHand* jobs = nullptr) : Thread(false), jobs(jobs) {}
    void workerFinished()
    {
        getStopEvent().signal();
        if (jobs)
            jobs->done();
    }

private:
    JobsInHand* const jobs;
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
        queue.drain([this](Slot& slot) { discard(slot); });
        for (int32_t i = 0; i < count; ++i)
            workers[i].startThread();
        dispatcher.startThread();
    }

    // The dispatcher first, which releases the job it holds; then every queued job is
    // released; then the workers in array order, each after its job.
    void shutdown()
    {
        dispatcher.stopThread();
        queue.push(Slot{Job{}, false}); // wakes a dispatcher waiting for a job
        stopAndWait(dispatcher);
        queue.drain([this](Slot& slot) { discard(slot); });
        for (int32_t i = 0; i < count; ++i)
            stopAndWait(workers[i]);
    }

    void push(const Job& job)
    {
        jobs.add();
        try {
            queue.push(Slot{job, true});
        } catch (...) {
            jobs.done();
            throw;
        }
    }

    // Returns once every job pushed so far has been served or discarded.
    void waitIdle() { jobs.waitForNone(); }
    // The jobs pushed and neither served nor discarded yet.
    uint64_t jobsInHand() { return jobs.inHand(); }

    int32_t size() const { return count; }
    Worker& worker(int32_t i) { return workers[i]; }

private:
    // A queued job; the dispatcher's wake-up is not one of the pool's jobs.
    struct Slot {
        Job job;
        bool counted;
    };

    void discard(Slot& slot)
    {
        Worker::discard(slot.job);
        if (slot.counted)
            jobs.done();
    }

    class PoolDispatcher : public JobDispatcher {
    public:
        explicit PoolDispatcher(ThreadPool& pool) : JobDispatcher(&pool.jobs), pool(pool) {}
        ~PoolDispatcher() override { stopAndWait(*this); }

        void ExecuteThread() override
        {
            while (!isStopRequested()) {
                Slot slot = pool.queue.pop(INFINITE);
                bool handed = false;
                while (!handed && !isStopRequested()) {
                    for (int32_t i = 0; i < pool.count && !handed; ++i) {
                        if (!pool.workers[i].isBusy()) {
                            pool.workers[i].handOver(slot.job, this);
                            handed = true;
                        }
                    }
                    if (!handed)
                        getStopEvent().wait(rescanMilliseconds);
                }
                if (!handed)
                    pool.discard(slot);
            }
        }

    private:
        ThreadPool& pool;
    };

    // While every worker is busy the dispatcher looks again this often at the latest.
    static constexpr uint32_t rescanMilliseconds = 100;

    const int32_t count;
    std::unique_ptr<Worker[]> workers;
    JobsInHand jobs;
    BlockedQueue<Slot> queue;
    PoolDispatcher dispatcher;
};

} // namespace qor
