#pragma once
// A process-wide service: one value (an interface pointer, a function, a text) that a
// program installs at start-up and tests replace for their run. Every thread may read
// it while another installs: reads hand out a copy taken under the lock, so a
// function or text is never read half-written. A pointer's object must outlive its
// installation; the installer below keeps that tie.

#include <mutex>
#include <utility>

namespace qor {

template <typename T>
class Service {
public:
    Service() = default;
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Puts the value in; returns the one it replaces.
    T install(T value)
    {
        const std::lock_guard<std::mutex> guard(lock);
        return std::exchange(current, std::move(value));
    }

    // A copy of the installed value (T's empty value when none was installed).
    T get() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return current;
    }

private:
    mutable std::mutex lock;
    T current{};
};

// Installs a value for its lifetime and puts back the one it replaced, also when the
// scope is left by an exception. slot names the service.
template <typename T, Service<T>& (*slot)()>
class [[nodiscard]] ServiceInstaller {
public:
    explicit ServiceInstaller(T value) : previous(slot().install(std::move(value))) {}
    ~ServiceInstaller() { slot().install(std::move(previous)); }
    ServiceInstaller(const ServiceInstaller&) = delete;
    ServiceInstaller& operator=(const ServiceInstaller&) = delete;

private:
    T previous;
};

} // namespace qor
