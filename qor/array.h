#pragma once
// The library's sequence containers: one contiguous block of element slots that
// grows by a fixed rounding rule. Slots between the count and the capacity always
// hold the element type's default value, so extending an array only moves the count.
//
// None of the classes has virtual operations; they are value types that own their
// storage and their elements.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "qor/exceptions.h"
#include "qor/string.h"

namespace qor {

// The element count; base of every container of the library.
class Container {
public:
    uint32_t size() const { return numElements; }

protected:
    uint32_t numElements = 0;
};

// The heap function behind every array block, with calloc's contract (zero-filled,
// null on failure); tests replace it to simulate exhaustion. Blocks go back with free.
using CallocFunction = void* (*)(std::size_t count, std::size_t elementSize);
extern CallocFunction callocBlock;

namespace detail {
// A zero-filled block of n slots of elementSize bytes; null for n == 0. Throws
// AllocError when the size does not fit the address space or the heap refuses.
void* allocateZeroedBlock(uint32_t n, std::size_t elementSize);
// The growth rule: c = max(n / 8, growthStep, 32); the capacity is c * (n / c + 1),
// always above n. A result beyond 32 bits throws AllocError.
uint32_t grownCapacity(uint32_t n, uint32_t growthStep);
// Whether start..end holds two or more elements, the count taken with 32-bit wrap-around:
// (0, 0xFFFFFFFF), the whole of an empty array, is empty; so is any start beyond end.
inline bool holdsTwoOrMore(uint32_t start, uint32_t end)
{
    return start <= end && static_cast<uint32_t>(end - start + 1) > 1;
}
} // namespace detail

// Relocation of one element to another slot of the same container: copy-assignment,
// so shared values (STRINGs, counted pointers) keep correct usage counts. A type that
// owns a block it can hand over (ArrayOfData, pairs holding one) adds an overload in
// namespace qor, found when the container is instantiated.
template <class T>
void relocateElement(T& target, T& source)
{
    target = source;
}

// Slots of class objects: every slot of a block is a value-initialized object.
template <class T>
struct Allocator {
    static_assert(alignof(T) <= alignof(std::max_align_t), "array slots are malloc-aligned");

    static T* allocate(uint32_t n)
    {
        T* block = static_cast<T*>(detail::allocateZeroedBlock(n, sizeof(T)));
        try {
            std::uninitialized_value_construct_n(block, n);
        } catch (...) {
            std::free(block);
            throw;
        }
        return block;
    }
    // Destroys all n slots, not only those in use.
    static void release(T* block, uint32_t n)
    {
        if (block) {
            std::destroy_n(block, n);
            std::free(block);
        }
    }
    static void relocate(T& target, T& source) { relocateElement(target, source); }
    // Relocates n elements one by one; the ranges may overlap.
    static void relocateRange(T* target, T* source, uint32_t n)
    {
        if (std::less<T*>()(source, target)) {
            for (uint32_t i = n; i > 0; --i)
                relocate(target[i - 1], source[i - 1]);
        } else {
            for (uint32_t i = 0; i < n; ++i)
                relocate(target[i], source[i]);
        }
    }
    static void reset(T& slot) { slot = T(); }
};

// Slots of plain data: one zero-filled block, moved by copying bytes, no element code.
template <class T>
struct PODallocator {
    static_assert(std::is_trivially_copyable_v<T>, "PODallocator holds plain data only");
    static_assert(alignof(T) <= alignof(std::max_align_t), "array slots are malloc-aligned");

    static T* allocate(uint32_t n) { return static_cast<T*>(detail::allocateZeroedBlock(n, sizeof(T))); }
    static void release(T* block, uint32_t) { std::free(block); }
    static void relocateRange(T* target, const T* source, uint32_t n)
    {
        if (n != 0)
            std::memmove(static_cast<void*>(target), static_cast<const void*>(source), std::size_t{n} * sizeof(T));
    }
    static void reset(T& slot) { std::memset(static_cast<void*>(&slot), 0, sizeof(T)); }
};

// The library's range quicksort: the pivot is whatever element stands at the middle
// position m, which is fixed for one call; at the end the range is split at m. Not
// stable. compare(a, b) returns <0, 0 or >0 for pointers to two elements.
template <class T, class Compare>
void quickSortRange(T* slots, uint32_t start, uint32_t end, Compare& compare)
{
    auto exchange = [](T& a, T& b) {
        T held = a;
        a = b;
        b = held;
    };
    for (;;) {
        if (!detail::holdsTwoOrMore(start, end))
            return;
        if (end - start == 1) {
            if (compare(&slots[start], &slots[end]) > 0)
                exchange(slots[start], slots[end]);
            return;
        }
        const uint32_t m = static_cast<uint32_t>((uint64_t{start} + end) / 2);
        uint32_t i = start;
        uint32_t j = end;
        for (;;) {
            while (i < m && compare(&slots[i], &slots[m]) <= 0)
                ++i;
            while (j > m && compare(&slots[j], &slots[m]) >= 0)
                --j;
            if (i < m && j > m) {
                exchange(slots[i], slots[j]);
                ++i;
                --j;
            } else if (i < m) {
                // The pivot changes: the right side must be checked again against it.
                exchange(slots[i], slots[m]);
                j = end;
            } else if (j > m) {
                exchange(slots[j], slots[m]);
                i = start;
            } else {
                break;
            }
        }
        if (m - 1 > start)
            quickSortRange(slots, start, m - 1, compare);
        if (m + 1 >= end)
            return;
        start = m + 1; // the right part, without another level of recursion
    }
}

// Storage and positions. A is Allocator<T> or PODallocator<T>.
template <class T, class A = Allocator<T>>
class ArrayBase : public Container {
public:
    ArrayBase() = default;
    // Sized by the source's count, not by its capacity.
    ArrayBase(const ArrayBase& other) : growthStep(other.growthStep)
    {
        try {
            appendCopies(other.storage, other.numElements);
        } catch (...) {
            releaseStorage();
            throw;
        }
    }
    ArrayBase& operator=(const ArrayBase& other)
    {
        if (this != &other) {
            clear();
            growthStep = other.growthStep;
            appendCopies(other.storage, other.numElements);
        }
        return *this;
    }
    ~ArrayBase() { releaseStorage(); }

    uint32_t getCapacity() const { return capacity; }
    uint32_t getGrowthStep() const { return growthStep; }
    void setGrowthStep(uint32_t step) { growthStep = step; }
    T* getStorage() { return storage; }
    const T* getStorage() const { return storage; }

    // Writable access; an index at or beyond the count extends the array with default
    // elements. An index that is negative as a signed 32-bit value throws IndexError.
    T& elementAt(uint32_t index)
    {
        if (index > uint32_t{INT32_MAX})
            throw IndexError();
        if (index + 1 > capacity)
            setCapacity(index + 1, false);
        if (index >= numElements)
            numElements = index + 1;
        return storage[index];
    }

    // Checked read access; never extends.
    const T& operator[](uint32_t index) const
    {
        if (index >= numElements)
            throw IndexError();
        return storage[index];
    }

    // Reallocates to n slots (rounded up by the growth rule unless exact). Elements
    // beyond a smaller capacity are destroyed. On failure the array is unchanged.
    void setCapacity(uint32_t n, bool exact)
    {
        if (!exact)
            n = detail::grownCapacity(n, growthStep);
        if (n == capacity)
            return;
        T* block = A::allocate(n);
        uint32_t kept = numElements;
        if (storage) {
            kept = std::min(numElements, n);
            try {
                A::relocateRange(block, storage, kept);
            } catch (...) {
                A::release(block, n);
                throw;
            }
        }
        T* old = storage;
        const uint32_t oldCapacity = capacity;
        storage = block;
        capacity = n;
        numElements = kept;
        A::release(old, oldCapacity);
    }

    // Destroys the elements and frees the storage; the growth step stays.
    void clear() { releaseStorage(); }

    // index must not exceed the count. The element is copied before anything moves, so
    // a copy that fails (a byte buffer short of memory) leaves the array as it was, and
    // the element may be one of this array's own.
    T& insertElementAt(const T& element, uint32_t index)
    {
        if (index > numElements)
            throw IndexError();
        T copy(element);
        reserveFor(uint64_t{numElements} + 1);
        A::relocateRange(storage + index + 1, storage + index, numElements - index);
        ++numElements;
        relocateElement(storage[index], copy);
        return storage[index];
    }

    // An index at or beyond the count does nothing. Capacity and storage stay.
    void removeElementAt(uint32_t index)
    {
        if (index >= numElements)
            return;
        A::relocateRange(storage + index, storage + index + 1, numElements - index - 1);
        A::reset(storage[numElements - 1]);
        --numElements;
    }

    // Hand-over used to relocate byte buffers: takes the source's block, count,
    // capacity and growth step; the source is left new.
    void adoptStorage(ArrayBase& source) noexcept
    {
        if (this == &source)
            return;
        releaseStorage();
        storage = std::exchange(source.storage, nullptr);
        capacity = std::exchange(source.capacity, 0);
        numElements = std::exchange(source.numElements, 0);
        growthStep = std::exchange(source.growthStep, defaultGrowthStep);
    }

protected:
    static constexpr uint32_t defaultGrowthStep = 32;

    // Makes room for needed elements without touching the count; returns the block.
    T* reserveFor(uint64_t needed)
    {
        if (needed > UINT32_MAX)
            throw AllocError();
        if (needed > capacity)
            setCapacity(static_cast<uint32_t>(needed), false);
        if (needed > capacity)
            throw AllocError(); // cannot happen (rounding exceeds the request); lets the compiler see the room
        return storage;
    }

    // Appends copies of n elements of a plain array outside this storage.
    void appendCopies(const T* source, uint32_t n)
    {
        if (n == 0)
            return;
        T* slots = reserveFor(uint64_t{numElements} + n);
        for (uint32_t i = 0; i < n; ++i) {
            slots[numElements] = source[i];
            ++numElements;
        }
    }

    // Detaches the block before destroying it, so element code that looks at this
    // array meanwhile finds it empty.
    void releaseStorage()
    {
        T* old = std::exchange(storage, nullptr);
        const uint32_t oldCapacity = std::exchange(capacity, 0);
        numElements = 0;
        A::release(old, oldCapacity);
    }

    T* storage = nullptr;
    uint32_t capacity = 0;
    uint32_t growthStep = defaultGrowthStep;
};

// An unordered list: append, insert anywhere, search, sort.
template <class T, class A = Allocator<T>>
class Array : public ArrayBase<T, A> {
public:
    // Receives pointers to two elements and the caller's word.
    using Comparison = int (*)(const T* first, const T* second, std::intptr_t userData);

    // Appends copies of n elements read from a plain array outside this storage.
    Array& addElements(const T* source, uint32_t n)
    {
        this->appendCopies(source, n);
        return *this;
    }

    // Index of the last element equal to element, or -1.
    int findElement(const T& element) const
    {
        for (uint32_t i = this->numElements; i > 0; --i) {
            if (this->storage[i - 1] == element)
                return static_cast<int>(i - 1);
        }
        return -1;
    }

    // Sorts start..end (both inclusive). The whole array is (0, size() - 1), which for
    // an empty array wraps to an empty range. A range reaching beyond the count throws
    // IndexError before anything changes.
    void sortRange(uint32_t start, uint32_t end, Comparison comparison, std::intptr_t userData = 0)
    {
        if (!detail::holdsTwoOrMore(start, end))
            return;
        if (end >= this->numElements)
            throw IndexError();
        auto compare = [comparison, userData](const T* a, const T* b) { return comparison(a, b, userData); };
        quickSortRange(this->storage, start, end, compare);
    }
};

// An array of plain data (integers, pointers, plain records).
template <class T>
class PODarray : public Array<T, PODallocator<T>> {
public:
    // Removes count elements from start on; those behind move down. A start at or
    // beyond the count changes nothing; a range past the end cuts the array at start.
    // The vacated slots are zeroed (also what they held: plain bytes of a decryption).
    void removeElements(uint32_t start, uint32_t count)
    {
        if (start >= this->numElements)
            return;
        const uint32_t end = count >= this->numElements - start ? this->numElements : start + count;
        PODallocator<T>::relocateRange(this->storage + start, this->storage + end, this->numElements - end);
        const uint32_t remaining = this->numElements - (end - start);
        std::memset(static_cast<void*>(this->storage + remaining), 0, std::size_t{end - start} * sizeof(T));
        this->numElements = remaining;
    }
};

// A byte buffer. Moved between slots of a container, it hands its block over.
class ArrayOfData : public PODarray<char> {
public:
    // The whole file (defined with the file readers, qor/file_readers.cpp).
    void readFromFile(const STRING& fileName);
    // Puts all bytes under the path: a new file beside it with the permission bits
    // mode (less the process's umask), renamed over it, so a failure leaves the old
    // file and no new one. OpenWriteError, WriteError, each naming the path (defined
    // with the file layer, qor/file.cpp).
    void writeToFile(const STRING& path, unsigned mode = 0666) const;
};

inline void relocateElement(ArrayOfData& target, ArrayOfData& source) noexcept
{
    target.adoptStorage(source);
}

// A list of texts that can be built by splitting a text.
class ArrayOfStrings : public Array<STRING> {
public:
    // Words separated by the library's white space; a double quote toggles quoting
    // and is dropped, without ending the word.
    void createWords(const char* text);

    // Flags for createArguments: which grouping characters keep blanks inside.
    enum ArgumentFlags : int {
        doubleQuotes = 1,
        singleQuotes = 2,
        braces = 4,
        brackets = 8,
        parentheses = 16,
    };
    // Arguments separated by blanks (0x20 only) outside the groups that flags select;
    // the grouping characters stay in the arguments.
    void createArguments(const char* text, int flags);

    // Tokens of text at any of the separators, each trimmed of white space.
    void createElements(STRING text, const char* separators, bool skipEmpty);

    // Appends the lines of a text file (defined with the file readers, qor/file_readers.cpp).
    void readFromFile(const STRING& fileName);
};

// An array that owns the objects it points to: destruction deletes them, removal of a
// slot does not. Copies would delete twice, so there are none.
template <class T>
class ArrayOfPointer : public PODarray<T*> {
public:
    ArrayOfPointer() = default;
    ArrayOfPointer(const ArrayOfPointer&) = delete;
    ArrayOfPointer& operator=(const ArrayOfPointer&) = delete;

    // Deletes every object listed when destruction starts, each once, even when an
    // object's destructor takes itself out of this list meanwhile.
    ~ArrayOfPointer()
    {
        T** block = std::exchange(this->storage, nullptr);
        const uint32_t n = std::exchange(this->numElements, 0);
        const uint32_t blockCapacity = std::exchange(this->capacity, 0);
        deleteEachOnce(block, n);
        PODallocator<T*>::release(block, blockCapacity);
    }

private:
    static void deleteEachOnce(T** block, uint32_t n)
    {
        if (n == 0)
            return;
        // Whether any object is listed twice; without memory for the check, assume so.
        bool repeated = true;
        std::unique_ptr<T*[]> sorted(new (std::nothrow) T*[n]);
        if (sorted) {
            T** first = sorted.get();
            T** last = std::copy_if(block, block + n, first, [](T* object) { return object != nullptr; });
            std::sort(first, last, std::less<T*>());
            repeated = std::adjacent_find(first, last) != last;
        }
        for (uint32_t i = 0; i < n; ++i) {
            T* object = block[i];
            if (!object || (repeated && std::find(block, block + i, object) != block + i))
                continue;
            delete object;
        }
    }
};

// A last-in first-out stack.
template <class T>
class Stack : public Array<T> {
public:
    void push(const T& element)
    {
        if (this->numElements < this->capacity) {
            this->elementAt(this->numElements) = element;
            return;
        }
        T held(element); // element may live in the block that growing replaces
        this->elementAt(this->numElements) = held;
    }

    // The top element; the stack's storage is freed when it becomes empty.
    T pop()
    {
        if (this->numElements == 0)
            throw StackEmptyError();
        T top = this->storage[this->numElements - 1];
        this->removeElementAt(this->numElements - 1);
        if (this->numElements == 0)
            this->clear();
        return top;
    }
};

} // namespace qor
