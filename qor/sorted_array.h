#pragma once
// Associative containers over the array storage: sorted arrays, sets and maps searched
// by bisection, and the unordered set and map that keep insertion order. Also the
// comparators that the sorted containers and the tree are parameterised with.

#include <concepts>
#include <cstdint>
#include <functional>
#include <type_traits>

#include "qor/array.h"
#include "qor/exceptions.h"
#include "qor/string.h"

namespace qor {

// -1, 0 or 1 by T's own '<'.
template <class T>
int compareValues(const T& a, const T& b)
{
    if (a < b)
        return -1;
    if (b < a)
        return 1;
    return 0;
}

// A type's own three-way comparison: case-insensitive texts through the library's
// case table, other texts and records with a compare member through it, plain values
// through compareValues.
template <class T>
int compareOwn(const T& a, const T& b)
{
    if constexpr (std::is_base_of_v<CI_STRING, T>)
        return compareStrings(a, b);
    else if constexpr (requires { { a.compare(b) } -> std::convertible_to<int>; })
        return a.compare(b);
    else
        return compareValues(a, b);
}

template <class T>
struct FixedComparator {
    static int compare(const T& a, const T& b) { return compareOwn(a, b); }
};

// Compares an element's key (T::getKey()) with a key, or the keys of two elements.
template <class K, class T>
struct KeyComparator {
    static int compare(const T& element, const K& key) { return compareOwn<K>(element.getKey(), key); }
    static int compare(const T& a, const T& b)
        requires(!std::is_same_v<K, T>)
    {
        return compareOwn<K>(a.getKey(), b.getKey());
    }
};

// A comparison function with an argument chosen by the container's owner.
template <class T, class X>
class CompareFunction {
public:
    using Function = int (*)(const T&, const T&, X);

    explicit CompareFunction(Function f = nullptr, X arg = X()) : function(f), argument(arg) {}
    int compare(const T& a, const T& b) const { return function(a, b, argument); }

private:
    Function function;
    X argument;
};

// T's comparison under a mode chosen at run time: T::compare(other, mode).
template <class T, class S>
class DynamicComparator {
public:
    explicit DynamicComparator(S mode = S()) : mode(mode) {}
    int compare(const T& a, const T& b) const { return a.compare(b, mode); }
    S getMode() const { return mode; }
    void setMode(S m) { mode = m; }

private:
    S mode;
};

template <class K, class V>
struct KeyValuePair {
    using KeyType = K;

    K key{};
    V value{};

    KeyValuePair() = default;
    KeyValuePair(const K& k, const V& v) : key(k), value(v) {}

    const K& getKey() const { return key; }
    void setKey(const K& k) { key = k; }
};

// Moving a pair inside a container moves each part by its own rule (a byte buffer
// value hands its block over).
template <class K, class V>
void relocateElement(KeyValuePair<K, V>& target, KeyValuePair<K, V>& source)
{
    relocateElement(target.key, source.key);
    relocateElement(target.value, source.value);
}

template <class T, class C = FixedComparator<T>, class A = Allocator<T>>
class SortedArray : public ArrayBase<T, A> {
public:
    SortedArray() = default;
    explicit SortedArray(const C& c) : comparator(c) {}

    C& getComparator() { return comparator; }
    const C& getComparator() const { return comparator; }

    // Index of an element equal to x, or -1.
    int findElement(const T& x) const
    {
        int c = 1;
        uint32_t i = bisect(0, this->size(), x, c);
        return c == 0 ? static_cast<int>(i) : -1;
    }

    // Where x belongs; lastComparison is 0 when an equal element was met. The two ends
    // are tried first so that building from sorted input costs two comparisons each.
    uint32_t findInsertPos(const T& x, int& lastComparison) const
    {
        const uint32_t n = this->size();
        uint32_t lo = 0;
        uint32_t hi = n;
        int c = 0;
        if (n >= 2) {
            c = comparator.compare(item(0), x);
            if (c >= 0) {
                hi = 0;
            } else {
                c = comparator.compare(item(n - 1), x);
                if (c <= 0)
                    lo = n;
            }
        }
        uint32_t mid = bisect(lo, hi, x, c);
        lastComparison = c;
        return mid;
    }

    // Behind the last element equal to x, or where x belongs.
    uint32_t findInsertPosition(const T& x) const
    {
        int c;
        uint32_t i = findInsertPos(x, c);
        const uint32_t n = this->size();
        while (c == 0 && i < n) {
            ++i;
            if (i < n)
                c = comparator.compare(item(i), x);
        }
        return i;
    }

    // Equal elements keep the order in which they were added.
    // The element may be one of this array's own: insertion copies it before anything moves.
    T& addElement(const T& x) { return this->insertElementAt(x, findInsertPosition(x)); }

    uint32_t addElements(const T* source, uint32_t n)
    {
        if (n > 0 && this->holdsAddressOf(source[0])) {
            // Elements of this array move while they are added: take them out first.
            Array<T, A> copies;
            copies.addElements(source, n);
            return addElements(copies.getStorage(), n);
        }
        for (uint32_t i = 0; i < n; ++i)
            addElement(source[i]);
        return n;
    }

protected:
    const T& item(uint32_t i) const { return (*this)[i]; }
    bool holdsAddressOf(const T& x) const
    {
        std::less<const T*> before;
        return this->storage && !before(&x, this->storage) && before(&x, this->storage + this->capacity);
    }

    // Bisection of [lo, hi) by compare(element, x); stops on the first equal element
    // and leaves the last comparison in c (untouched when the range is empty).
    template <class X>
    uint32_t bisect(uint32_t lo, uint32_t hi, const X& x, int& c) const
    {
        uint32_t mid = lo + (hi - lo) / 2;
        while (lo < hi) {
            c = comparator.compare(item(mid), x);
            if (c == 0)
                break;
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
            mid = lo + (hi - lo) / 2;
        }
        return mid;
    }

    [[no_unique_address]] C comparator{};
};

// A sorted array without duplicates.
template <class T, class C = FixedComparator<T>, class A = Allocator<T>>
class Set : public SortedArray<T, C, A> {
    using Base = SortedArray<T, C, A>;

public:
    using Base::Base;

    // Adds x unless an equal element is there; either way returns the set's element.
    T& addElement(const T& x)
    {
        int i = this->findElement(x);
        if (i >= 0)
            return this->elementAt(static_cast<uint32_t>(i));
        return Base::addElement(x);
    }

    uint32_t addElements(const T* source, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            addElement(source[i]);
        return n;
    }

    void addElements(const Set& other)
    {
        if (&other == this)
            return;
        for (uint32_t i = 0; i < other.size(); ++i)
            addElement(other[i]);
    }
};

// A sorted array of elements that carry their own key (T::KeyType, getKey, setKey).
template <class T, class A = Allocator<T>>
class Map : public SortedArray<T, KeyComparator<typename T::KeyType, T>, A> {
public:
    using K = typename T::KeyType;

    // An element with key k, or where k belongs.
    uint32_t findInsertPos(const K& k) const
    {
        int c = 1;
        return this->bisect(0, this->size(), k, c);
    }

    int findElement(const K& k) const
    {
        uint32_t i = findInsertPos(k);
        return holdsKey(i, k) ? static_cast<int>(i) : -1;
    }

    // The element with key k, inserted with a default value when missing.
    T& getOrCreateElement(const K& k)
    {
        uint32_t i = findInsertPos(k);
        if (holdsKey(i, k))
            return this->elementAt(i);
        const K key(k); // k may live in a slot that the insertion moves
        T& element = this->insertElementAt(T(), i);
        element.setKey(key);
        return element;
    }

    Array<K> getKeys() const
    {
        Array<K> keys;
        keys.setCapacity(this->size(), false);
        for (uint32_t i = 0; i < this->size(); ++i)
            keys.elementAt(i) = this->item(i).getKey();
        return keys;
    }

private:
    bool holdsKey(uint32_t i, const K& k) const
    {
        return i < this->size() && this->comparator.compare(this->item(i), k) == 0;
    }
};

template <class K, class V, class A = Allocator<KeyValuePair<K, V>>>
class PairMap : public Map<KeyValuePair<K, V>, A> {};

// An unsorted array holding each element once.
template <class T, class A = Allocator<T>>
class UnorderedSet : public ArrayBase<T, A> {
public:
    // The last equal element, or -1.
    int findElement(const T& x) const
    {
        for (uint32_t i = this->size(); i-- > 0;)
            if (compareOwn((*this)[i], x) == 0)
                return static_cast<int>(i);
        return -1;
    }

    T& addElement(const T& x)
    {
        int i = findElement(x);
        if (i >= 0)
            return this->elementAt(static_cast<uint32_t>(i));
        T& slot = this->elementAt(this->size());
        slot = x;
        return slot;
    }
};

// An unsorted array of elements with a key, searched linearly from the front.
template <class T, class A = Allocator<T>>
class UnorderedMap : public Array<T, A> {
public:
    using K = typename T::KeyType;

    // The first element with key k, or -1.
    int findElement(const K& k) const
    {
        for (uint32_t i = 0; i < this->size(); ++i)
            if (compareOwn<K>((*this)[i].getKey(), k) == 0)
                return static_cast<int>(i);
        return -1;
    }

    T& getElement(const K& k) { return this->elementAt(indexOf(k)); }
    const T& getElement(const K& k) const { return (*this)[indexOf(k)]; }

    T& getOrCreateElement(const K& k)
    {
        int i = findElement(k);
        if (i >= 0)
            return this->elementAt(static_cast<uint32_t>(i));
        const K key(k); // k may live in the block that growing replaces
        T& element = this->elementAt(this->size());
        element.setKey(key);
        return element;
    }

private:
    uint32_t indexOf(const K& k) const
    {
        int i = findElement(k);
        if (i < 0)
            throw IndexError();
        return static_cast<uint32_t>(i);
    }
};

} // namespace qor
