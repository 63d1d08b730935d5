#pragma once
// For the library's own use: where the nodes live. While a parser reads on a thread (a
// NodeBlockScope is open there), the nodes made on that thread are placed one after the
// other in blocks of 64 KiB instead of taking a heap allocation each: a tree that is read
// at once lies together in memory, costs no search of the heap per node, and is freed
// block by block. A block goes when the last of its nodes is deleted, whatever thread
// deletes it, so that a node taken out of its document may outlive it. Nodes made at any
// other time, and large ones, come from the heap.

#include <cstddef>

namespace qor::xml::detail {

// Storage for a node of the size (Element's operator new).
void* allocateNode(std::size_t size);
// Gives a node's storage back (Element's operator delete).
void releaseNode(void* node) noexcept;

// Nodes made on this thread while one is open are placed in blocks; scopes nest.
class NodeBlockScope {
public:
    NodeBlockScope();
    ~NodeBlockScope();
    NodeBlockScope(const NodeBlockScope&) = delete;
    NodeBlockScope& operator=(const NodeBlockScope&) = delete;
};

} // namespace qor::xml::detail
