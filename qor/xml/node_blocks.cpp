#include "qor/xml/detail/node_blocks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qor/exceptions.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define LEDRA_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#else
#define LEDRA_POISON(address, size) ((void)(address), (void)(size))
#endif

namespace qor::xml::detail {

namespace {

constexpr std::size_t blockSize = 64 * 1024;
constexpr std::size_t largestPlaced = 1024;  // larger nodes come from the heap
constexpr std::size_t alignment = alignof(std::max_align_t);

constexpr std::size_t roundUp(std::size_t n) { return (n + alignment - 1) / alignment * alignment; }

// The count of a block's live nodes. While a thread places nodes in it, the count also
// holds a large reserve, so that deleting nodes never frees the block under the thread;
// the thread counts its placements for itself and settles when it leaves the block.
struct Block {
    std::atomic<uint64_t> live;
};
constexpr uint64_t reserve = uint64_t{1} << 62;
constexpr std::size_t blockHeader = roundUp(sizeof(Block));

// Before every node: its block (null for a node from the heap) and its size.
struct alignas(alignment) NodeHeader {
    Block* block;
    std::size_t size;
};

void leave(Block* block, uint64_t placed)
{
    // What remains after the reserve goes is the count of nodes still alive.
    if (block->live.fetch_sub(reserve - placed, std::memory_order_acq_rel) == reserve - placed)
        std::free(block);
}

struct ThreadBlocks {
    int scopes = 0;
    Block* current = nullptr;
    uint64_t placed = 0; // in the current block
    char* next = nullptr;
    char* end = nullptr;
    // Releases not yet counted off their block, while a batch is open.
    int batches = 0;
    Block* releasing = nullptr;
    uint64_t released = 0;

    ~ThreadBlocks()
    {
        settle();
        leaveCurrent();
    }

    void settle()
    {
        if (releasing && releasing->live.fetch_sub(released, std::memory_order_acq_rel) == released)
            std::free(releasing);
        releasing = nullptr;
        released = 0;
    }

    void leaveCurrent()
    {
        if (current)
            leave(current, placed);
        current = nullptr;
        next = end = nullptr;
    }

    void* place(std::size_t size)
    {
        const std::size_t needed = sizeof(NodeHeader) + roundUp(size);
        if (static_cast<std::size_t>(end - next) < needed) {
            auto* block = static_cast<Block*>(std::malloc(blockSize));
            if (!block)
                throw std::bad_alloc();
            leaveCurrent();
            new (block) Block{reserve};
            current = block;
            placed = 0;
            next = reinterpret_cast<char*>(block) + blockHeader;
            end = reinterpret_cast<char*>(block) + blockSize;
        }
        auto* header = reinterpret_cast<NodeHeader*>(next);
        next += needed;
        ++placed;
        header->block = current;
        header->size = size;
        return header + 1;
    }
};

thread_local ThreadBlocks threadBlocks;

} // namespace

void* allocateNode(std::size_t size)
{
    ThreadBlocks& blocks = threadBlocks;
    if (blocks.scopes > 0 && size <= largestPlaced)
        return blocks.place(size);
    auto* header = static_cast<NodeHeader*>(::operator new(sizeof(NodeHeader) + size));
    header->block = nullptr;
    header->size = size;
    return header + 1;
}

void releaseNode(void* node) noexcept
{
    if (!node)
        return;
    NodeHeader* header = static_cast<NodeHeader*>(node) - 1;
    Block* block = header->block;
    if (!block) {
        ::operator delete(header);
        return;
    }
    // A place in a block is never given out again: it stays poisoned for the checkers.
    LEDRA_POISON(header, sizeof(NodeHeader) + header->size);
    ThreadBlocks& blocks = threadBlocks;
    if (blocks.batches > 0) {
        if (blocks.releasing != block) {
            blocks.settle();
            blocks.releasing = block;
        }
        ++blocks.released;
        return;
    }
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1)
        std::free(block);
}

ReleaseBatch::ReleaseBatch() { ++threadBlocks.batches; }

ReleaseBatch::~ReleaseBatch()
{
    ThreadBlocks& blocks = threadBlocks;
    if (--blocks.batches == 0)
        blocks.settle();
}

void* allocateSlots(uint32_t n, std::size_t slotSize)
{
    if (n == 0)
        return nullptr;
    if (slotSize > (static_cast<std::size_t>(PTRDIFF_MAX) - sizeof(NodeHeader)) / n)
        throw AllocError();
    const std::size_t size = std::size_t{n} * slotSize;
    ThreadBlocks& blocks = threadBlocks;
    if (blocks.scopes > 0 && size <= largestPlaced)
        return std::memset(blocks.place(size), 0, size);
    // From the heap through the arrays' own heap function, so that its failures are theirs.
    auto* header = static_cast<NodeHeader*>(callocBlock(1, sizeof(NodeHeader) + size));
    if (!header)
        throw AllocError();
    header->block = nullptr;
    header->size = size;
    return header + 1;
}

void releaseSlots(void* slots) noexcept
{
    if (!slots)
        return;
    NodeHeader* header = static_cast<NodeHeader*>(slots) - 1;
    if (!header->block) {
        std::free(header);
        return;
    }
    releaseNode(slots);
}

NodeBlockScope::NodeBlockScope() { ++threadBlocks.scopes; }

NodeBlockScope::~NodeBlockScope() { --threadBlocks.scopes; }

} // namespace qor::xml::detail
