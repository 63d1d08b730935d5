#pragma once
// Waitable objects and the handles that refer to them, shaped as the library's
// callers use the platform's events and thread handles: a signalled state that a
// wait with a time-out in milliseconds observes. A handle closes by letting go; the
// object lives while any handle or any thread still uses it.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qor {

// A time-out that waits without practical limit (about 49.7 days).
constexpr uint32_t INFINITE = 0xFFFFFFFF;

namespace windows {

class WaitableObject {
public:
    // An auto-reset object is reset by the wait that sees it signalled, so one
    // signal releases one wait; a manual-reset one stays signalled for every wait.
    explicit WaitableObject(bool autoReset) : autoReset(autoReset) {}
    WaitableObject(const WaitableObject&) = delete;
    WaitableObject& operator=(const WaitableObject&) = delete;

    void signal();
    // True when the object is signalled or becomes so within milliseconds.
    bool wait(uint32_t milliseconds);
    bool isSignalled() const;

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    // An auto-reset object hands a signal to a thread that waits already, so that
    // two signals in a row release two waiters; only a signal that finds nobody
    // left to release sets the object signalled for the next wait.
    uint32_t waiters = 0;
    uint32_t releases = 0;    // handed out, not yet taken; never more than waiters
    bool signalled = false;
    const bool autoReset;
};

using HANDLE = std::shared_ptr<WaitableObject>;

// Owns one handle; destruction closes it.
class WinHandle {
public:
    WinHandle() = default;
    explicit WinHandle(HANDLE handle) : handle(std::move(handle)) {}
    WinHandle(const WinHandle&) = delete;
    WinHandle& operator=(const WinHandle&) = delete;

    // Closes the handle held and keeps the new one.
    void reset(HANDLE newHandle = nullptr) { handle = std::move(newHandle); }
    const HANDLE& get() const { return handle; }
    explicit operator bool() const { return handle != nullptr; }

private:
    HANDLE handle;
};

} // namespace windows

// An auto-reset event, not signalled when made.
class Conditional {
public:
    Conditional() : event(std::make_shared<windows::WaitableObject>(true)) {}
    Conditional(const Conditional&) = delete;
    Conditional& operator=(const Conditional&) = delete;

    // Stays signalled until one wait takes the signal.
    void signal() { event.get()->signal(); }
    bool wait(uint32_t milliseconds) { return event.get()->wait(milliseconds); }
    const windows::HANDLE& getHandle() const { return event.get(); }

private:
    windows::WinHandle event;
};

} // namespace qor
