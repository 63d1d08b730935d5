#pragma once
// Queues: the plain first-in first-out list of elements, the list kept by priority, the
// same under a lock, and the blocking one between a producer thread and the takers,
// which wait for an element with a time-out. The socket server hands its accepted
// connections to its pool through the blocking one.

#include <cstdint>
#include <ctime>

#include "qor/change_manager.h"
#include "qor/exceptions.h"
#include "qor/handle.h"
#include "qor/locker.h"

namespace qor {

// Not locked: used by one thread or under its owner's lock.
template <class T>
class Queue : public ListContainer {
public:
    void push(const T& element) { addElement(new Entry(element)); }

    // QueueEmptyError when there is nothing to take.
    T pop()
    {
        ListEntry* first = getFirst();
        if (!first)
            throw QueueEmptyError();
        Entry* entry = static_cast<Entry*>(removeElement(first));
        T element = entry->element;
        delete entry;
        return element;
    }

    ~Queue() { clear(); }

private:
    struct Entry : ListEntry {
        explicit Entry(const T& element) : element(element) {}
        T element;
    };
};

// The priority of a counted pointer's object: its priority().
template <class T, class P>
struct PointerPriorityExtractor {
    template <class Pointer>
    P operator()(const Pointer& element) const
    {
        return element->priority();
    }
};

// Not locked, like Queue: the elements by descending priority (Extractor gives an
// element's P), equal priorities in the order they came.
template <class T, class P, class Extractor>
class PriorityQueue : public ListContainer {
public:
    // Behind every element of the same or a greater priority. Looked for from the back,
    // so that elements coming in their order of priority go in at once.
    void push(const T& element)
    {
        const P priority = Extractor()(element);
        ListEntry* behind = getLast();
        while (behind && static_cast<Entry*>(behind)->priority < priority)
            behind = behind->getPrevious();
        insertElementAfter(behind, new Entry(element, priority));
    }

    // The first element (the greatest priority); QueueEmptyError when there is none.
    T pop()
    {
        ListEntry* first = getFirst();
        if (!first)
            throw QueueEmptyError();
        Entry* entry = static_cast<Entry*>(removeElement(first));
        T element = entry->element;
        delete entry;
        return element;
    }

    ~PriorityQueue() { clear(); }

private:
    struct Entry : ListEntry {
        Entry(const T& element, const P& priority) : element(element), priority(priority) {}
        T element;
        P priority;
    };
};

// A queue of Q whose every step takes the lock.
template <class T, class Q = Queue<T>>
class LockQueue {
public:
    void push(const T& element)
    {
        locker.lock(INFINITE);
        try {
            queue.push(element);
        } catch (...) {
            locker.unlock();
            throw;
        }
        locker.unlock();
    }

    // The first element of Q; QueueEmptyError when there is none.
    T pop()
    {
        locker.lock(INFINITE);
        try {
            T element = queue.pop();
            locker.unlock();
            return element;
        } catch (...) {
            locker.unlock();
            throw;
        }
    }

    uint32_t size()
    {
        locker.lock(INFINITE);
        const uint32_t count = queue.size();
        locker.unlock();
        return count;
    }

protected:
    Locker locker;
    Q queue;
};

template <class T>
class BlockedQueue : public LockQueue<T, Queue<T>> {
public:
    // Appends and wakes one taker.
    void push(const T& element)
    {
        LockQueue<T, Queue<T>>::push(element);
        available.signal();
    }

    // The first element, waiting up to timeoutMs for one (INFINITE: without limit);
    // TimeoutException when none came. One taker at a time.
    T pop(uint32_t timeoutMs)
    {
        const uint32_t start = milliseconds();
        if (!popLocker.lock(timeoutMs))
            throw TimeoutException();
        while (this->size() == 0 && (timeoutMs == INFINITE || milliseconds() - start < timeoutMs))
            available.wait(timeoutMs);
        this->locker.lock(INFINITE);
        if (this->queue.size() == 0) {
            this->locker.unlock();
            popLocker.unlock();
            throw TimeoutException();
        }
        T element = this->queue.pop();
        this->locker.unlock();
        popLocker.unlock();
        return element;
    }

    // Takes every element out, handing each to drop (the takers' lock first, then the
    // list's, so that no taker holds an element half taken).
    template <class Drop>
    void drain(Drop drop)
    {
        popLocker.lock(INFINITE);
        this->locker.lock(INFINITE);
        while (this->queue.getFirst()) {
            T element = this->queue.pop();
            drop(element);
        }
        this->locker.unlock();
        popLocker.unlock();
    }

private:
    static uint32_t milliseconds()
    {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<uint32_t>(uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000);
    }

    Conditional available; // set after every push
    Locker popLocker;      // admits one taker at a time
};

} // namespace qor
