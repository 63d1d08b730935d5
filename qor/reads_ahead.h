#pragma once
// Reads that a routine will need soon, done ahead of its turn on a few threads of their
// own, as git status reads its work tree. The threads start with the first read asked
// for, so that a routine that asks for none starts none. A read's failure is raised
// where its result is taken.

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

namespace qor {

// ThreadState is made once on each reading thread and handed to every read it does,
// for what a read may keep from one to the next (a cache of that thread's own).
template <class Result, class ThreadState = std::monostate>
class ReadsAhead {
public:
    using Work = std::function<Result(ThreadState&)>;

    // One read asked for. Whatever its work refers to must live until the read is
    // taken, or until the readers end.
    class Read {
        friend ReadsAhead;
        Work work;
        Result result{};
        std::exception_ptr failure;
        bool finished = false;
    };

    explicit ReadsAhead(unsigned maxReaders) : maxReaders(maxReaders) {}
    ~ReadsAhead()
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            done = true;
        }
        wanted.notify_all();
        for (std::thread& reader : readers)
            reader.join();
    }
    ReadsAhead(const ReadsAhead&) = delete;
    ReadsAhead& operator=(const ReadsAhead&) = delete;

    // Reads are done in the order they were asked for.
    std::shared_ptr<Read> ask(Work work)
    {
        auto read = std::make_shared<Read>();
        read->work = std::move(work);
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (readers.empty()) {
                const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, maxReaders);
                for (unsigned i = 0; i < threads; ++i)
                    readers.emplace_back([this] { readUntilDone(); });
            }
            queue.push_back(read);
        }
        wanted.notify_one();
        return read;
    }

    // Waits until the read is done; its result, or its failure raised.
    Result take(Read& read)
    {
        std::unique_lock<std::mutex> guard(lock);
        finished.wait(guard, [&] { return read.finished; });
        if (read.failure)
            std::rethrow_exception(read.failure);
        return std::move(read.result);
    }

private:
    void readUntilDone()
    {
        ThreadState state;
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            wanted.wait(guard, [&] { return done || !queue.empty(); });
            if (done)
                return;
            const std::shared_ptr<Read> read = std::move(queue.front());
            queue.pop_front();
            const Work work = std::move(read->work);
            guard.unlock();
            Result result{};
            std::exception_ptr failure;
            try {
                result = work(state);
            } catch (...) {
                failure = std::current_exception();
            }
            guard.lock();
            read->result = std::move(result);
            read->failure = failure;
            read->finished = true;
            finished.notify_all();
        }
    }

    const unsigned maxReaders;
    std::mutex lock;
    std::condition_variable wanted;
    std::condition_variable finished;
    std::deque<std::shared_ptr<Read>> queue;
    bool done = false;
    std::vector<std::thread> readers;
};

} // namespace qor
