#pragma once
// Intrusive reference counting. An object carries its own usage count, so a raw
// pointer to it can become a counted pointer at any time. The last counted pointer
// to let go deletes the object only when it was made with new for that purpose
// ("dynamic"); members, locals and statics pass false and are never deleted.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qor {

template <class T>
class SharedObjectPointer;

class SharedObject {
public:
    explicit SharedObject(bool dynamic) : dynamic(dynamic) {}

    // A copy would be a different object with counted pointers of its own; the count
    // and the way it was made cannot be copied.
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    int32_t getUsageCount() const { return usage.load(std::memory_order_relaxed); }
    bool isDynamic() const { return dynamic; }

protected:
    // Not virtual: the pointers delete through the class they hold. Hierarchies held
    // through a base class declare a virtual destructor there.
    ~SharedObject() = default;

private:
    template <class T>
    friend class SharedObjectPointer;

    void addUsage() { usage.fetch_add(1, std::memory_order_relaxed); }
    // True when the count fell from 1 to 0 and the object is to be deleted.
    bool dropUsage() { return usage.fetch_sub(1, std::memory_order_acq_rel) == 1 && dynamic; }

    // Held by counted pointers on several threads (items, threads), hence atomic.
    std::atomic<int32_t> usage{0};
    const bool dynamic;
};

// A counted pointer to an object derived from SharedObject.
template <class T>
class SharedObjectPointer {
public:
    SharedObjectPointer() = default;
    SharedObjectPointer(std::nullptr_t) {} // NOLINT: a null pointer converts implicitly
    explicit SharedObjectPointer(T* object) : object(object) { hold(); }
    SharedObjectPointer(const SharedObjectPointer& other) : object(other.object) { hold(); }
    SharedObjectPointer(SharedObjectPointer&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    ~SharedObjectPointer() { release(object); }

    SharedObjectPointer& operator=(const SharedObjectPointer& other)
    {
        assign(other.object);
        return *this;
    }
    SharedObjectPointer& operator=(SharedObjectPointer&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(object, std::exchange(other.object, nullptr));
            release(old);
        }
        return *this;
    }
    SharedObjectPointer& operator=(T* newObject)
    {
        assign(newObject);
        return *this;
    }

    // Lets go of the object held.
    void reset() { assign(nullptr); }

    T* get() const { return object; }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
    explicit operator bool() const { return object != nullptr; }
    bool operator==(std::nullptr_t) const { return object == nullptr; }
    bool operator==(const SharedObjectPointer& other) const { return object == other.object; }

private:
    void hold()
    {
        if (object)
            object->addUsage();
    }

    // The new object is counted before the old one is released: releasing the old one
    // may delete it, and with it the last other hold on the new one.
    void assign(T* newObject)
    {
        if (newObject == object)
            return;
        T* old = std::exchange(object, newObject);
        hold();
        release(old);
    }

    static void release(T* old)
    {
        if (old && old->dropUsage())
            delete old;
    }

    T* object = nullptr;
};

// Relocation of a counted pointer between slots of a container (qor/array.h): the
// pointer moves and the object is not touched, so that an array of many objects grows
// without reaching each object's count in memory.
template <class T>
void relocateElement(SharedObjectPointer<T>& target, SharedObjectPointer<T>& source) noexcept
{
    target = std::move(source);
}

namespace internal {
// A counted copy of a value that is not a SharedObject itself.
template <class T>
struct ShObjContainer : SharedObject {
    explicit ShObjContainer(const T& value) : SharedObject(true), value(value) {}
    T value;
};
} // namespace internal

// A counted pointer to a copy of a plain value, shared between threads: the last
// release deletes the copy. Empty by default.
template <class T>
class SharedPointer {
public:
    SharedPointer() = default;
    explicit SharedPointer(const T& value) : holder(new internal::ShObjContainer<T>(value)) {}

    T* operator->() const { return &holder->value; }
    T& operator*() const { return holder->value; }
    explicit operator bool() const { return static_cast<bool>(holder); }
    int32_t getUsageCount() const { return holder ? holder->getUsageCount() : 0; }

private:
    SharedObjectPointer<internal::ShObjContainer<T>> holder;
};

} // namespace qor

// A counted pointer to one kind of a hierarchy, taken from a counted pointer to its
// base by a run-time type test: null when the object is of another kind.
template <class T>
class PTR_TEMPLATE : public qor::SharedObjectPointer<T> {
public:
    PTR_TEMPLATE() = default;
    template <class Base>
    PTR_TEMPLATE(const qor::SharedObjectPointer<Base>& base) // NOLINT: converts by design
        : qor::SharedObjectPointer<T>(dynamic_cast<T*>(base.get()))
    {
    }
};
