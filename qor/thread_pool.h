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
//
// A T whose jobs are short and alike names how many jobs a busy worker may hold after
// its own (static constexpr uint32_t jobsAhead): when no worker is idle, the dispatcher
// hands the next job to the first busy worker in array order with room, and the worker
// goes on with its next job as soon as one is done, without waiting for the dispatcher
// to be woken and to wake it in turn; the dispatcher is woken only when a worker has
// run down to half of them, and then fills them all again. So a dispatcher that a busy
// machine gives the processor late holds no thread up. One worker still serves its
// jobs in queue order. A server whose jobs may take long (a connection) holds none
// ahead, so that no job waits behind another while a worker is idle.

#include <array>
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

// Signalled by a worker that finished while the dispatcher waits for a worker, so that
// it scans again at once; the job served leaves the pool's count. A dispatcher busy
// elsewhere is not woken for every job: it marks that it waits (waitingForWorker)
// before it scans the workers, and a worker freed after that scan sees the mark.
class JobDispatcher : public Thread {
public:
    explicit JobDispatcher(JobsInHand* jobs = nullptr) : Thread(false), jobs(jobs) {}
    // wanted: the worker is idle, or holds few enough jobs ahead to take more.
    void workerFinished(bool wanted = true)
    {
        // After the worker's busy flag or jobs ahead changed: of that and the
        // dispatcher's mark, at least one side sees the other's.
        if (wanted && waitingForWorker.load(std::memory_order_seq_cst))
            getStopEvent().signal();
        if (jobs)
            jobs->done();
    }

protected:
    // Set before the dispatcher scans the workers, cleared after its wait.
    std::atomic<bool> waitingForWorker{false};

private:
    JobsInHand* const jobs;
};

template <class T>
constexpr uint32_t jobsAheadOf()
{
    if constexpr (requires { T::jobsAhead; })
        return T::jobsAhead;
    else
        return 0;
}

template <class T>
class PoolThread : public Thread {
public:
    using Job = typename T::Job;
    static constexpr uint32_t jobsAhead = jobsAheadOf<T>();
    // The ring's length for the arithmetic: no division by 0 where none are held.
    static constexpr uint32_t ringSize = jobsAhead > 0 ? jobsAhead : 1;

    PoolThread() : Thread(false) {}
    ~PoolThread() override { stopAndWait(*this); }

    // Sequentially consistent, as the dispatcher's mark (JobDispatcher).
    bool isBusy() const { return busy.load(std::memory_order_seq_cst); }

    // The dispatcher's side: gives an idle worker its job and wakes it.
    void handOver(const Job& newJob, JobDispatcher* from)
    {
        {
            const std::lock_guard<std::mutex> guard(slots);
            job = newJob;
        }
        dispatcher.store(from, std::memory_order_relaxed);
        busy.store(true, std::memory_order_release);
        getStopEvent().signal();
    }

    // The jobs held ahead; read without the lock, it may be behind.
    uint32_t jobsHeldAhead() const { return aheadCount.load(std::memory_order_relaxed); }

    // The dispatcher's side: queues a job behind a busy worker's own; false when the
    // worker is idle meanwhile or holds as many ahead as T allows.
    bool handOverAhead(const Job& newJob)
    {
        if constexpr (jobsAhead == 0) {
            return false;
        } else {
            const std::lock_guard<std::mutex> guard(slots);
            if (!isBusy() || aheadCount == jobsAhead)
                return false;
            ahead[(aheadFirst + aheadCount) % ringSize] = newJob;
            aheadCount.store(aheadCount + 1, std::memory_order_relaxed);
            return true;
        }
    }

    static void discard(Job& job) { T::discard(job); }

    void ExecuteThread() override
    {
        // A job handed over is served even when a stop came with it: the pool stops
        // its dispatcher first, so none comes after the stop. Jobs held ahead at the
        // stop are released unserved, as the queued ones are.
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
            uint32_t released = 0;
            bool wanted = true;
            {
                const std::lock_guard<std::mutex> guard(slots);
                if (aheadCount > 0 && !isStopRequested()) {
                    job = takeAhead();
                    wanted = aheadCount <= jobsAhead / 2;
                } else {
                    for (; aheadCount > 0; ++released) {
                        Job dropped = takeAhead();
                        T::discard(dropped);
                    }
                    busy.store(false, std::memory_order_seq_cst);
                }
            }
            if (from) {
                from->workerFinished(wanted);
                for (uint32_t i = 0; i < released; ++i)
                    from->workerFinished(false);
            }
        }
    }

    T server;

private:
    // The first job ahead, its place emptied; under slots.
    Job takeAhead()
    {
        Job first = std::move(ahead[aheadFirst]);
        ahead[aheadFirst] = Job{};
        aheadFirst = (aheadFirst + 1) % ringSize;
        aheadCount.store(aheadCount - 1, std::memory_order_relaxed);
        return first;
    }

    std::mutex slots;                           // job and the jobs ahead, between the worker and the dispatcher
    Job job{};                                  // written by the dispatcher while idle
    std::array<Job, jobsAhead> ahead{};         // a ring, in queue order
    uint32_t aheadFirst = 0;
    std::atomic<uint32_t> aheadCount{0};        // written under slots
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
                    waitingForWorker.store(true, std::memory_order_seq_cst);
                    for (int32_t i = 0; i < pool.count && !handed; ++i) {
                        if (!pool.workers[i].isBusy()) {
                            pool.workers[i].handOver(slot.job, this);
                            handed = true;
                        }
                    }
                    if (!handed && Worker::jobsAhead > 0)
                        handed = handOverAhead(slot.job);
                    if (!handed)
                        getStopEvent().wait(rescanMilliseconds);
                    waitingForWorker.store(false, std::memory_order_relaxed);
                }
                if (!handed)
                    pool.discard(slot);
            }
        }

    private:
        // To the busy worker that holds the fewest jobs ahead, the first in array order
        // of those: the jobs stay spread in queue order over the workers, so that their
        // results come about in that order too.
        bool handOverAhead(const Job& job)
        {
            int32_t chosen = -1;
            uint32_t fewest = Worker::jobsAhead;
            for (int32_t i = 0; i < pool.count; ++i) {
                const uint32_t held = pool.workers[i].jobsHeldAhead();
                if (held < fewest) {
                    fewest = held;
                    chosen = i;
                }
            }
            return chosen >= 0 && pool.workers[chosen].handOverAhead(job);
        }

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
