/*
 * Passes numbered blocks round a ring of buffers: a reader thread fills a slot, the calling thread
 * changes it in place, and a writer thread takes it out and so frees it for the reader. The stages
 * share one mutex and three counts of finished blocks, and each stage waits until the count of the
 * stage before it has passed its own block. The first exception is kept in the ring, makes the
 * stages return at their next wait, and is rethrown to the caller after both threads have been
 * joined.
 */
#include "qor/crypto/block_pipeline.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "qor/exceptions.h"

namespace qor {

namespace {

// Counts of blocks that each stage has done; block i lives in slot i % slots.
class Ring {
public:
    // Rounds the block count up: 10 bytes in blocks of 4 give (10 + 3) / 4 = 3 blocks. The
    // division needs a blockSize of at least 1, which runBlockPipeline sees to.
    Ring(uint64_t length, std::size_t blockSize, std::size_t slots)
        : length(length), blockSize(blockSize), slots(slots), blocks((length + blockSize - 1) / blockSize)
    {
        bytes = withAllocError([&] { return std::make_unique_for_overwrite<char[]>(size()); });
    }
    ~Ring() { OPENSSL_cleanse(bytes.get(), size()); }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    // One stage's loop: waits until block i is ready for it (ready(i) under the lock),
    // does it, counts it in done and wakes the next stage.
    template <class Ready, class Step>
    void stage(uint64_t& done, std::condition_variable& mine, std::condition_variable& next, Ready ready, Step step)
    {
        try {
            for (uint64_t i = 0; i < blocks; ++i) {
                {
                    std::unique_lock<std::mutex> guard(lock);
                    // A failure must end the wait too, since a stage that has stopped never raises
                    // the count waited for here.
                    mine.wait(guard, [&] { return failure != nullptr || ready(i); });
                    if (failure)
                        return;
                }
                const uint64_t start = i * blockSize;
                // Runs without the lock, so that the stages overlap; the counts keep two of them
                // out of the same slot. For 10 bytes in blocks of 4, block 2 starts at 8 and gets
                // min(4, 2) = 2 bytes.
                step(bytes.get() + (i % slots) * blockSize, static_cast<std::size_t>(std::min<uint64_t>(blockSize, length - start)));
                {
                    const std::lock_guard<std::mutex> guard(lock);
                    done = i + 1;
                }
                // One waiter is enough, as each condition variable has a single stage waiting on
                // it.
                next.notify_one();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void fail(std::exception_ptr thrown)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (!failure)
                failure = thrown;
        }
        canRead.notify_all();
        canWork.notify_all();
        canWrite.notify_all();
    }

    const uint64_t length;
    const std::size_t blockSize;
    const std::size_t slots;
    const uint64_t blocks;
    std::mutex lock;
    std::condition_variable canRead; // a slot was written and is free
    std::condition_variable canWork;
    std::condition_variable canWrite;
    uint64_t read = 0;
    uint64_t worked = 0;
    uint64_t written = 0;
    std::exception_ptr failure;

private:
    // A short run takes no full ring: 10 bytes with 4 slots of 4 need 10 bytes, not 16.
    std::size_t size() const { return static_cast<std::size_t>(std::min<uint64_t>(length, uint64_t{blockSize} * slots)); }

    std::unique_ptr<char[]> bytes;
};

} // namespace

void runBlockPipeline(uint64_t length, const BlockStages& stages, std::size_t blockSize, std::size_t blockCount)
{
    if (length == 0)
        return;
    blockSize = std::max<std::size_t>(blockSize, 1);
    Ring ring(length, blockSize, std::max<std::size_t>(blockCount, 1));
    {
        // Joined before the ring goes, also when the second one cannot start.
        std::jthread reader([&] {
            // With 4 slots, block 4 goes into slot 0 again, so it waits until written is at least
            // 1.
            ring.stage(ring.read, ring.canRead, ring.canWork,
                       [&](uint64_t i) { return i < ring.written + ring.slots; }, stages.read);
        });
        std::jthread writer;
        try {
            writer = std::jthread([&] {
                ring.stage(ring.written, ring.canWrite, ring.canRead, [&](uint64_t i) { return i < ring.worked; },
                           stages.write);
            });
        } catch (...) {
            // Without this the reader would wait for a free slot for good, and its join on the way
            // out would hang.
            ring.fail(std::current_exception());
            throw;
        }
        ring.stage(ring.worked, ring.canWork, ring.canWrite, [&](uint64_t i) { return i < ring.read; }, stages.work);
    }
    if (ring.failure)
        std::rethrow_exception(ring.failure);
}

} // namespace qor
