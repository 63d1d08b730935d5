#pragma once
// For the library's own use: where the nodes live. While a parser reads on a thread (a
// NodeBlockScope is open there), the nodes made on that thread are placed one after the
// other in blocks of 64 KiB instead of taking a heap allocation each: a tree that is read
// at once lies together in memory, costs no search of the heap per node, and is freed
// block by block. A block goes when the last of its nodes is deleted, whatever thread
// deletes it, so that a node taken out of its document may outlive it. Nodes made at any
// other time, and large ones, come from the heap. The slots of the nodes' own arrays
// (children, attributes) are placed the same way: most nodes have a few of each.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "qor/array.h"

namespace qor::xml::detail {

// Storage for a node of the size (Element's operator new).
void* allocateNode(std::size_t size);
// Gives a node's storage back (Element's operator delete).
void releaseNode(void* node) noexcept;

// A zero-filled block of n slots of the size for a node's array, placed as nodes are;
// null for n == 0. AllocError when the heap refuses or the size does not fit.
void* allocateSlots(uint32_t n, std::size_t slotSize);
// Gives a block of allocateSlots back.
void releaseSlots(void* slots) noexcept;

// The allocator of a node's arrays: the library's slot rules (plain data moved as bytes,
// class objects value-initialized and relocated one by one) over allocateSlots.
template <class T>
struct NodeSlots : std::conditional_t<std::is_trivially_copyable_v<T>, PODallocator<T>, Allocator<T>> {
    static T* allocate(uint32_t n)
    {
        T* block = static_cast<T*>(allocateSlots(n, sizeof(T)));
        if constexpr (!std::is_trivially_copyable_v<T>) {
            try {
                std::uninitialized_value_construct_n(block, n);
            } catch (...) {
                releaseSlots(block);
                throw;
            }
        }
        return block;
    }
    // Destroys all n slots, not only those in use.
    static void release(T* block, uint32_t n)
    {
        if (!block)
            return;
        if constexpr (!std::is_trivially_destructible_v<T>)
            std::destroy_n(block, n);
        releaseSlots(block);
    }
};

// While one is open, the nodes and slots released on this thread lower their block's
// count together, once for each run of releases in one block, instead of once each: a
// tree is deleted in the order it was placed. The counts are settled when the outermost
// batch closes, so a block stays no longer than that. Batches nest.
class ReleaseBatch {
public:
    ReleaseBatch();
    ~ReleaseBatch();
    ReleaseBatch(const ReleaseBatch&) = delete;
    ReleaseBatch& operator=(const ReleaseBatch&) = delete;
};

// Nodes made on this thread while one is open are placed in blocks; scopes nest.
class NodeBlockScope {
public:
    NodeBlockScope();
    ~NodeBlockScope();
    NodeBlockScope(const NodeBlockScope&) = delete;
    NodeBlockScope& operator=(const NodeBlockScope&) = delete;
};

} // namespace qor::xml::detail
