#include "qor/positions.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "qor/exceptions.h"

namespace qor {

// A chunk of position blocks begins with the count of the sets cut from it that are
// still alive. While its arena still cuts from it the count stands above a bias, which
// the arena takes off, less the sets it gave out, when it moves on: a set released
// meanwhile cannot make the count reach 0.
struct PositionArena::Chunk {
    std::atomic<uint64_t> users;
};
static_assert(sizeof(PositionArena::Chunk) == sizeof(Position) && sizeof(PositionArena::Chunk*) <= sizeof(Position),
              "a chunk's count and a block's source each fill one slot");

namespace {

thread_local PositionArena* currentArena = nullptr;
constexpr uint64_t cuttingBias = uint64_t{1} << 62;

PositionArena::Chunk* chunkOf(const Position* storage)
{
    PositionArena::Chunk* chunk = nullptr;
    std::memcpy(&chunk, storage - 1, sizeof chunk);
    return chunk;
}

void dropUsers(PositionArena::Chunk* chunk, uint64_t users)
{
    if (chunk->users.fetch_sub(users, std::memory_order_acq_rel) == users) {
        chunk->~Chunk();
        std::free(chunk);
    }
}

} // namespace

Position* PositionAllocator::allocate(uint32_t n)
{
    if (n == 0)
        return nullptr;
    if (Position* cut = PositionArena::allocateHere(n))
        return cut;
    if (n == UINT32_MAX)
        throw AllocError();
    // The slot in front stays zero: a block of its own.
    return static_cast<Position*>(detail::allocateZeroedBlock(n + 1, sizeof(Position))) + 1;
}

void PositionAllocator::release(Position* block, uint32_t)
{
    if (!block)
        return;
    if (PositionArena::Chunk* chunk = chunkOf(block))
        dropUsers(chunk, 1);
    else
        std::free(block - 1);
}

PositionArena::PositionArena(uint64_t slotBound) : outer(currentArena), bound(slotBound) { currentArena = this; }

PositionArena::~PositionArena()
{
    seal();
    currentArena = outer;
}

Position* PositionArena::allocateHere(uint32_t n) { return currentArena ? currentArena->take(n) : nullptr; }

Position* PositionArena::take(uint32_t n)
{
    const uint64_t needed = uint64_t{n} + 1;
    const bool withinBound = needed <= bound;
    bound -= withinBound ? needed : bound;
    if (static_cast<uint64_t>(end - next) < needed) {
        seal();
        const uint64_t slots = std::min<uint64_t>(maxChunkSlots, bound + (withinBound ? needed : 0));
        if (!withinBound || slots < needed)
            return nullptr;
        auto* block = static_cast<Position*>(detail::allocateZeroedBlock(static_cast<uint32_t>(slots + 1), sizeof(Position)));
        chunk = new (block) Chunk{cuttingBias};
        next = block + 1;
        end = next + slots;
        given = 0;
    }
    Position* source = next;
    std::memcpy(static_cast<void*>(source), &chunk, sizeof chunk);
    next += needed;
    ++given;
    return source + 1;
}

void PositionArena::seal()
{
    if (!chunk)
        return;
    Chunk* done = std::exchange(chunk, nullptr);
    next = end = nullptr;
    dropUsers(done, cuttingBias - given);
}

} // namespace qor
