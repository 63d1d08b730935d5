// The pipeline of reading, working and writing blocks: every byte through each stage
// once and in order while the ring's slots are reused, the stages at work at once, and
// a failure of any stage stopping the others without a block behind it written.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "qor/crypto/block_pipeline.h"
#include "tests/qor/support.h"

namespace {

std::string source(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

char worked(char byte) { return static_cast<char>(byte ^ 0x5a); }

// What the stages saw when the pipeline ran over source(length), the work stage
// xoring each byte and the given stage throwing at one block.
struct PipelineRun {
    std::string written;
    std::set<const char*> slots;
    std::size_t blocksRead = 0;
    std::size_t blocksWritten = 0;
    std::string failure;
    bool workOnCaller = true;
};

enum class Stage { none, read, work, write };

PipelineRun runOver(uint64_t length, std::size_t blockSize, std::size_t blockCount, Stage failing = Stage::none,
            std::size_t failingBlock = 0)
{
    const std::string in = source(static_cast<std::size_t>(length));
    const std::thread::id caller = std::this_thread::get_id();
    PipelineRun run;
    std::size_t position = 0;
    std::size_t worked = 0;
    const auto failAt = [&](Stage stage, std::size_t block) {
        if (stage == failing && block == failingBlock)
            throw std::runtime_error("stage failed");
    };
    try {
        qor::runBlockPipeline(
            length,
            {[&](char* bytes, std::size_t count) {
                 failAt(Stage::read, run.blocksRead);
                 run.slots.insert(bytes);
                 std::memcpy(bytes, in.data() + position, count);
                 position += count;
                 ++run.blocksRead;
             },
             [&](char* bytes, std::size_t count) {
                 failAt(Stage::work, worked);
                 if (std::this_thread::get_id() != caller)
                     run.workOnCaller = false;
                 for (std::size_t i = 0; i < count; ++i)
                     bytes[i] = ::worked(bytes[i]);
                 ++worked;
             },
             [&](const char* bytes, std::size_t count) {
                 failAt(Stage::write, run.blocksWritten);
                 // Now and then slow, so that the reader comes round the ring to it.
                 if (run.blocksWritten % 3 == 0)
                     std::this_thread::sleep_for(std::chrono::microseconds(200));
                 run.written.append(bytes, count);
                 ++run.blocksWritten;
             }},
            blockSize, blockCount);
    } catch (const std::runtime_error& e) {
        run.failure = e.what();
    }
    return run;
}

std::string expectedOutput(std::size_t length)
{
    std::string out = source(length);
    for (char& byte : out)
        byte = worked(byte);
    return out;
}

// Lengths on, below and beyond block boundaries, rings of one slot and of more slots
// than blocks.
TEST(BlockPipeline, EveryBlockPassesEachStageOnceInOrderThroughTheRing)
{
    struct Case {
        uint64_t length;
        std::size_t blockSize;
        std::size_t blockCount;
    };
    for (const Case& c : {Case{0, 16, 4}, Case{1, 16, 4}, Case{16, 16, 4}, Case{17, 16, 4}, Case{1000, 7, 1},
                          Case{4096 * 5 + 3, 4096, 3}, Case{100, 1000, 8}, Case{65536, 512, 2}}) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes in blocks of " << c.blockSize << ", ring of "
                                        << c.blockCount);
        const PipelineRun run = runOver(c.length, c.blockSize, c.blockCount);
        const std::size_t blocks = static_cast<std::size_t>((c.length + c.blockSize - 1) / c.blockSize);
        EXPECT_EQ(run.failure, "");
        EXPECT_EQ(run.written, expectedOutput(static_cast<std::size_t>(c.length)));
        EXPECT_EQ(run.blocksRead, blocks);
        EXPECT_EQ(run.blocksWritten, blocks);
        EXPECT_LE(run.slots.size(), c.blockCount) << "a block was not read into a slot of the ring";
        EXPECT_TRUE(run.workOnCaller);
    }
}

// The first failure comes out of the call; no block from the failing one on is
// written, and the blocks before it that were written are whole and in order.
TEST(BlockPipeline, FailureOfAnyStageStopsTheOthersAndIsThrown)
{
    struct Case {
        Stage stage;
        std::size_t block;
    };
    const std::size_t blockSize = 64;
    const std::size_t blocks = 40;
    const std::string expected = expectedOutput(blockSize * blocks);
    for (const Case& c : {Case{Stage::read, 0}, Case{Stage::read, 9}, Case{Stage::work, 0}, Case{Stage::work, 9},
                          Case{Stage::write, 0}, Case{Stage::write, 9}, Case{Stage::read, blocks - 1},
                          Case{Stage::write, blocks - 1}}) {
        SCOPED_TRACE(testing::Message() << "stage " << static_cast<int>(c.stage) << " fails at block " << c.block);
        const PipelineRun run = runOver(blockSize * blocks, blockSize, 4, c.stage, c.block);
        EXPECT_EQ(run.failure, "stage failed");
        EXPECT_LE(run.blocksWritten, c.block);
        if (c.stage == Stage::write) {
            EXPECT_EQ(run.blocksWritten, c.block);
        }
        EXPECT_EQ(run.written, expected.substr(0, run.written.size()));
        EXPECT_EQ(run.written.size(), run.blocksWritten * blockSize);
    }
}

// The stages overlap: the writer holds the first block until the reader has filled the
// next one and the caller has worked it, which a pipeline that ran the stages one after
// the other would never let happen.
TEST(BlockPipeline, StagesWorkAtOnce)
{
    qor_test::Gate secondWorked;
    bool overlapped = false;
    std::size_t workedBlocks = 0;
    std::size_t writtenBlocks = 0;
    qor::runBlockPipeline(
        4 * 16,
        {[](char* bytes, std::size_t count) { std::memset(bytes, 'r', count); },
         [&](char*, std::size_t) {
             if (++workedBlocks == 2)
                 secondWorked.open();
         },
         [&](const char*, std::size_t) {
             if (writtenBlocks++ == 0)
                 overlapped = secondWorked.wait();
         }},
        16, 3);
    EXPECT_TRUE(overlapped);
    EXPECT_EQ(workedBlocks, 4u);
    EXPECT_EQ(writtenBlocks, 4u);
}

} // namespace
