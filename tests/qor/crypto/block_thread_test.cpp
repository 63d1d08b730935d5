// The thread that works off blocks: every block once, whole and in order, while the
// caller reuses the blocks; a failure of the consumer stops it until finish reports it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "qor/crypto/block_thread.h"

namespace {

// Blocks of changing sizes, the consumer slow now and then so that the caller waits
// for it and blocks come back for reuse.
TEST(BlockThread, BlocksReachTheConsumerWholeAndInOrder)
{
    std::string consumed;
    std::string expected;
    {
        qor::BlockThread thread([&](const char* bytes, std::size_t count) {
            if (consumed.size() % 7 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            consumed.append(bytes, count);
        });
        for (int i = 0; i < 300; ++i) {
            const std::size_t count = 1 + static_cast<std::size_t>(i * 37 % 5000);
            std::string block(count, '\0');
            for (std::size_t k = 0; k < count; ++k)
                block[k] = static_cast<char>('a' + (i + k) % 26);
            std::memcpy(thread.nextBlock(count), block.data(), count);
            thread.handOver();
            expected += block;
        }
        thread.finish();
        EXPECT_EQ(consumed, expected);
    }
    EXPECT_EQ(consumed, expected);
}

// The blocks behind a failure are not worked off; finish reports it once, and the
// thread goes on with the blocks handed over after that.
TEST(BlockThread, FailureSkipsTheRestAndComesOutOfFinishOnce)
{
    std::vector<std::string> consumed;
    qor::BlockThread thread([&](const char* bytes, std::size_t count) {
        const std::string block(bytes, count);
        if (block == "fail")
            throw std::runtime_error("consumer failed");
        consumed.push_back(block);
    });
    const auto hand = [&](const std::string& text) {
        std::memcpy(thread.nextBlock(text.size()), text.data(), text.size());
        thread.handOver();
    };
    for (const char* text : {"one", "two", "fail", "three", "four"})
        hand(text);
    try {
        thread.finish();
        ADD_FAILURE() << "no failure reported";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "consumer failed");
    }
    EXPECT_FALSE(thread.failed());
    EXPECT_EQ(consumed, (std::vector<std::string>{"one", "two"}));
    hand("five");
    thread.finish();
    EXPECT_EQ(consumed, (std::vector<std::string>{"one", "two", "five"}));
}

} // namespace
