/*
 * Moves blocks in a circle: the caller fills one and queues it, the worker gives it to the
 * consumer, and it then goes to a spare list from which the caller takes its next. One mutex
 * guards the queue, the spare list and the flags, and one condition variable signals changes in
 * both directions. Only the caller's side touches the block being filled, so that needs no lock.
 */
#include "qor/crypto/block_thread.h"

#include <openssl/crypto.h>

#include <utility>

#include "qor/exceptions.h"

namespace qor {

namespace {
void clearBlock(std::vector<char>& block)
{
    if (!block.empty())
        OPENSSL_cleanse(block.data(), block.size());
}
} // namespace

BlockThread::BlockThread(Consumer consume) : consume(std::move(consume)), worker([this] { workAll(); }) {}

BlockThread::~BlockThread()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        ending = true;
    }
    changed.notify_all();
    worker.join();
    clearBlock(filling);
    for (std::vector<char>& block : spare)
        clearBlock(block);
}

void BlockThread::workAll()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        changed.wait(guard, [this] { return ending || !waiting.empty(); });
        // Tests the queue and not ending, so blocks still queued when the destructor starts are
        // taken out before the thread returns.
        if (waiting.empty())
            return;
        std::vector<char> block = std::move(waiting.front());
        waiting.pop_front();
        // Tells finish that a block is still in hand, although the queue may already be empty.
        working = true;
        const bool skip = failure != nullptr;
        guard.unlock();
        std::exception_ptr thrown;
        try {
            if (!skip)
                consume(block.data(), block.size());
        } catch (...) {
            thrown = std::current_exception();
        }
        guard.lock();
        if (thrown)
            failure = thrown;
        working = false;
        spare.push_back(std::move(block));
        changed.notify_all();
    }
}

char* BlockThread::nextBlock(std::size_t count)
{
    if (filling.capacity() < count) {
        const std::lock_guard<std::mutex> guard(lock);
        if (!spare.empty()) {
            // The move below frees the old storage of filling, so its bytes are cleared first.
            clearBlock(filling);
            filling = std::move(spare.back());
            spare.pop_back();
        }
    }
    withAllocError([&] { filling.resize(count); });
    return filling.data();
}

void BlockThread::handOver()
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return waiting.size() < waitingBlocks; });
    withAllocError([&] { waiting.push_back(std::move(filling)); });
    filling = std::vector<char>();
    if (!spare.empty()) {
        filling = std::move(spare.back());
        spare.pop_back();
    }
    changed.notify_all();
}

void BlockThread::finish()
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return waiting.empty() && !working; });
    // The exchange resets failure, so the consumer gets blocks again after this call; left set, it
    // would make workAll skip them all.
    if (failure)
        std::rethrow_exception(std::exchange(failure, nullptr));
}

bool BlockThread::failed()
{
    const std::lock_guard<std::mutex> guard(lock);
    return failure != nullptr;
}

} // namespace qor
