#pragma once
// Bytes streamed through three stages at once: read on a thread of their own, worked
// in place on the caller's thread, written on a third. Reading, enciphering and writing
// a container each take about as long as one another on a page cache, so that done one
// after the other they take three times as long as the slowest.
//
// The blocks go round a ring allocated once for the run, never per block; its bytes
// are cleared at the end, since they may hold a plain document.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qor {

struct BlockStages {
    // Fills count bytes or throws.
    std::function<void(char* bytes, std::size_t count)> read;
    // Works on the block in place, on the caller's thread.
    std::function<void(char* bytes, std::size_t count)> work;
    std::function<void(const char* bytes, std::size_t count)> write;
};

// Runs length bytes through the stages in blocks of blockSize (the last one shorter),
// each block read, worked and written once and in order. The first failure of a stage
// stops all three; it is thrown once the threads have ended (the blocks behind it may
// have been read or worked, but none of them is written). The failures of starting a
// thread, AllocError.
void runBlockPipeline(uint64_t length, const BlockStages& stages, std::size_t blockSize = std::size_t{1} << 20,
                      std::size_t blockCount = 4);

} // namespace qor
