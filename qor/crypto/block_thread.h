#pragma once
// Blocks of bytes worked off on a thread of their own, in the order given, while the
// caller makes the next one: the digest of bytes copied elsewhere, the writing of a
// container's pieces while the next is enciphered. At most two blocks wait, so that a
// slow consumer holds the caller back instead of taking memory.
//
// The blocks belong to this object and are reused; their bytes are cleared when it
// goes, since they may hold a plain document.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qor {

class BlockThread {
public:
    using Consumer = std::function<void(const char* bytes, std::size_t count)>;

    // Starts the thread; the failures of starting one.
    explicit BlockThread(Consumer consume);
    // Waits until the blocks handed over have been worked off and the thread has ended.
    ~BlockThread();
    BlockThread(const BlockThread&) = delete;
    BlockThread& operator=(const BlockThread&) = delete;

    // The block to fill next, count bytes; valid until handOver. AllocError.
    char* nextBlock(std::size_t count);
    // Hands the block filled to the thread; waits while two blocks wait already.
    void handOver();
    // Waits until every block handed over has been worked off; then what the consumer
    // threw, once (the blocks after that failure were not worked off).
    void finish();
    // Whether the consumer has thrown since the last finish.
    bool failed();

private:
    static constexpr std::size_t waitingBlocks = 2;

    void workAll();

    Consumer consume;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<char> filling;
    std::deque<std::vector<char>> waiting; // oldest first
    std::vector<std::vector<char>> spare;  // worked off, for reuse
    bool working = false;                  // the thread works on a block taken out
    bool ending = false;
    std::exception_ptr failure;
    std::thread worker; // last: started once the rest is made
};

} // namespace qor
