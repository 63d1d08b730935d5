#pragma once
// Where a word form occurs in a text: Position, the sorted set Positions, and the
// blocks that the sets live in, each of its own or cut with many others from the chunks
// of a PositionArena.

#include <cstdint>
#include <type_traits>

#include "qor/array.h"
#include "qor/sorted_array.h"

namespace qor {

// One occurrence of a word form: the offset of its first byte in the text (from 0) and
// its length, both in bytes of the text. Ordered by offset, then length, unsigned.
struct Position {
    uint32_t start = 0;
    uint32_t length = 0;

    int compare(const Position& other) const
    {
        if (start != other.start)
            return start < other.start ? -1 : 1;
        if (length != other.length)
            return length < other.length ? -1 : 1;
        return 0;
    }
    bool operator==(const Position& other) const = default;
};
static_assert(sizeof(Position) == 8 && std::is_trivially_copyable_v<Position>, "a position is 8 plain bytes");

// The blocks of position sets. A loaded index holds millions of sets of a few positions
// each: one heap block apiece costs more than reading them, so a reader may have them
// cut from shared chunks instead (PositionArena). Every block is one slot longer than
// asked, in front: it names the chunk the block was cut from, or nothing for a block of
// its own on the heap. A chunk goes when the last set cut from it has gone, whichever
// thread releases it.
struct PositionAllocator {
    static Position* allocate(uint32_t n);
    static void release(Position* block, uint32_t n);
    static void relocateRange(Position* target, const Position* source, uint32_t n)
    {
        PODallocator<Position>::relocateRange(target, source, n);
    }
    static void reset(Position& slot) { slot = Position(); }
};

// A sorted set of positions in plain memory: adding one that is there changes nothing.
using Positions = Set<Position, FixedComparator<Position>, PositionAllocator>;

// While it lives, the position blocks that this thread asks for are cut from chunks of
// at most maxChunkSlots slots, none larger than what is left of slotBound: the slots that
// the sets to come can take at most (each its positions and one slot more), so that a
// damaged count never makes a chunk larger than the data it was read from. A set that
// does not fit gets a heap block of its own. Chunks stay small enough for the heap to
// hand the pages of freed ones to the next (a mapping of their own would be new pages,
// each a fault). Arenas nest; each belongs to the thread that made it.
class PositionArena {
public:
    static constexpr uint32_t maxChunkSlots = 1u << 13;

    explicit PositionArena(uint64_t slotBound);
    ~PositionArena();
    PositionArena(const PositionArena&) = delete;
    PositionArena& operator=(const PositionArena&) = delete;

    // The block for a set of n positions from this thread's arena; null without one, or
    // when it cannot hold n.
    static Position* allocateHere(uint32_t n);

    struct Chunk;

private:
    Position* take(uint32_t n);
    void seal();

    PositionArena* const outer;
    uint64_t bound;
    Chunk* chunk = nullptr;
    Position* next = nullptr;
    Position* end = nullptr;
    uint64_t given = 0;
};

} // namespace qor
