#include "qor/thread.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <new>
#include <system_error>
#include <thread>

#include "qor/exceptions.h"

namespace qor {

namespace {

// The process-wide state of the threads. Made before main and never destroyed:
// threads that still run while the program exits go on using it.
struct Registry {
    Locker locker;
    Array<SharedObjectPointer<Thread>> threads;   // each entry holds one usage

    // Counts routine ends, so that a waiter can sleep until any thread has ended.
    std::mutex endedMutex;
    std::condition_variable endedChanged;
    uint64_t ended = 0;

    std::mutex idleMutex;
    IdleTimeFunction idleTime;
    const std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now();
};

Registry& registry()
{
    static Registry* const instance = new Registry;
    return *instance;
}

[[maybe_unused]] const bool registryMadeAtStart = (registry(), true);

// Holds the registry lock. The time-outs only bound each attempt: registering and
// counting never go on without the lock.
class RegistryLock {
public:
    RegistryLock()
    {
        while (!registry().locker.lock(INFINITE)) {
        }
    }
    ~RegistryLock() { registry().locker.unlock(); }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
};

// The place of the thread's entry in the registry, or -1; call under the registry
// lock. A thread is listed at most once: it is added only when not found.
int entryOf(const Thread* thread)
{
    const Array<SharedObjectPointer<Thread>>& threads = registry().threads;
    for (uint32_t i = 0; i < threads.size(); ++i) {
        if (threads[i].get() == thread)
            return static_cast<int>(i);
    }
    return -1;
}

uint64_t endedThreads()
{
    Registry& reg = registry();
    std::lock_guard<std::mutex> guard(reg.endedMutex);
    return reg.ended;
}

void noteThreadEnded()
{
    Registry& reg = registry();
    {
        std::lock_guard<std::mutex> guard(reg.endedMutex);
        ++reg.ended;
    }
    reg.endedChanged.notify_all();
}

} // namespace

void setIdleTimeFunction(IdleTimeFunction function)
{
    Registry& reg = registry();
    std::lock_guard<std::mutex> guard(reg.idleMutex);
    reg.idleTime = std::move(function);
}

std::optional<uint32_t> getUserIdleTime()
{
    Registry& reg = registry();
    IdleTimeFunction function;
    {
        std::lock_guard<std::mutex> guard(reg.idleMutex);
        function = reg.idleTime;
    }
    if (function)
        return function();
    // Without a display to ask, the user counts as idle since the program started;
    // the milliseconds wrap like a 32-bit tick count.
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - reg.programStart);
    return static_cast<uint32_t>(idle.count());
}

Thread::Thread(bool dynamic) : SharedObject(dynamic)
{
    countRunningThreads();
}

Thread::~Thread()
{
    // A thread that is not dynamic may be destroyed while its ended run is still
    // listed; no entry may outlive it. A dynamic one is never listed here: each
    // entry holds a usage of it.
    RegistryLock lock;
    const int entry = entryOf(this);
    if (entry >= 0)
        registry().threads.removeElementAt(static_cast<uint32_t>(entry));
}

void Thread::startThread()
{
    countRunningThreads();
    bool idle = false;
    if (!running.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return;
    stopRequested.store(false, std::memory_order_release);
    waiting.store(false, std::memory_order_release);
    starterId.store(static_cast<uint32_t>(currentThreadId()), std::memory_order_release);
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        errorText.clear();
    }
    bool registered = false;
    windows::HANDLE ended;
    std::future<void> idStored;
    try {
        registered = registerRun();
        ended = std::make_shared<windows::WaitableObject>(false);
        // The handle is in place before the routine can end, so whoever sees the
        // thread running finds the handle of this run.
        {
            std::lock_guard<std::mutex> guard(stateMutex);
            threadHandle.reset(ended);
        }
        std::promise<void> started;
        idStored = started.get_future();
        // A dynamic thread holds itself until its routine has ended, so that no owner
        // and no cleaning of the registry can delete it while it runs.
        SharedObjectPointer<Thread> self(isDynamic() ? this : nullptr);
        std::thread(runThread, this, std::move(self), ended, std::move(started)).detach();
    } catch (...) {
        abandonStart(registered, ended);
    }
    // The new run stores its id first: whoever started it can read it on return.
    idStored.wait();
}

void Thread::abandonStart(bool registered, const windows::HANDLE& ended)
{
    // The entry this start added goes. A thread that is not dynamic lets go of it under
    // the lock (that never deletes it) and is touched no more once its handle is
    // signalled, since its owner may then delete it. A dynamic thread's entry may be
    // the last hold on it, so it goes last.
    SharedObjectPointer<Thread> entry;
    const bool dynamic = isDynamic();
    if (registered) {
        RegistryLock lock;
        const int listed = entryOf(this);
        if (listed >= 0) {
            entry = registry().threads[static_cast<uint32_t>(listed)];
            registry().threads.removeElementAt(static_cast<uint32_t>(listed));
            if (!dynamic)
                entry.reset();
        }
    }
    running.store(false, std::memory_order_release);
    if (ended)
        ended->signal();
    entry.reset();
    try {
        throw;
    } catch (const std::system_error& failure) {
        AllocError error;
        error.addSystemCause(failure.code().value());
        throw error;
    } catch (const std::bad_alloc&) {
        throw AllocError();
    }
}

bool Thread::registerRun()
{
    RegistryLock lock;
    // A run that ended after the cleaning at the start may still be listed.
    if (entryOf(this) >= 0)
        return false;
    const SharedObjectPointer<Thread> entry(this);
    registry().threads.addElements(&entry, 1);
    return true;
}

void Thread::runThread(Thread* thread, SharedObjectPointer<Thread> self, windows::HANDLE ended, std::promise<void> started)
{
    thread->threadId.store(static_cast<uint32_t>(currentThreadId()), std::memory_order_release);
    started.set_value();
    try {
        thread->ExecuteThread();
    } catch (const std::exception& failure) {
        thread->keepErrorText(failure.what());
    } catch (...) {
        thread->keepErrorText("Unknown");
    }
    thread->running.store(false, std::memory_order_release);
    // Not a member is touched from here on: only the routine's own hold keeps a
    // dynamic thread alive, and an owner may destroy any other once running is clear.
    self.reset();
    // The handle comes last: whoever waited on it finds the end noted everywhere.
    noteThreadEnded();
    ended->signal();
}

void Thread::keepErrorText(const char* text)
{
    try {
        std::lock_guard<std::mutex> guard(stateMutex);
        errorText = text;
    } catch (...) {
        // Without memory for the text the run still ends normally.
    }
}

void Thread::stopThread(bool /*terminate*/)
{
    countRunningThreads();
    stopRequested.store(true, std::memory_order_release);
    stopEvent.signal();
}

bool Thread::waitForUserIdle(uint32_t milliseconds)
{
    while (!isStopRequested()) {
        uint32_t wait = 1000;
        if (const std::optional<uint32_t> idle = getUserIdleTime()) {
            if (*idle > milliseconds)
                break;
            wait = milliseconds - *idle;
        }
        waiting.store(true, std::memory_order_release);
        stopEvent.wait(wait);
        waiting.store(false, std::memory_order_release);
    }
    return isStopRequested();
}

bool Thread::waitForStopEvent(uint32_t milliseconds)
{
    waiting.store(true, std::memory_order_release);
    const bool signalled = stopEvent.wait(milliseconds);
    waiting.store(false, std::memory_order_release);
    return signalled;
}

int Thread::countRunningThreads(bool ownOnly, Array<windows::HANDLE>* handles)
{
    const uint32_t caller = static_cast<uint32_t>(currentThreadId());
    // Dynamic threads are released only after the lock is given back: the release
    // may delete one, and no thread's destructor runs under the lock. The others are
    // released under it, since once unlisted their owner may delete them at any time.
    Array<SharedObjectPointer<Thread>> finished;
    int counted = 0;
    RegistryLock lock;
    Array<SharedObjectPointer<Thread>>& threads = registry().threads;
    uint32_t i = 0;
    while (i < threads.size()) {
        const SharedObjectPointer<Thread>& entry = threads[i];
        if (!entry->isRunning()) {
            if (entry->isDynamic())
                finished.addElements(&entry, 1);
            threads.removeElementAt(i);
            continue;
        }
        if (!ownOnly || entry->getStarterId() == caller) {
            ++counted;
            if (handles) {
                const windows::HANDLE handle = entry->getThreadHandle();
                handles->addElements(&handle, 1);
            }
        }
        ++i;
    }
    return counted;
}

bool Thread::waitForOtherThreads(uint32_t milliseconds, bool ownOnly)
{
    const uint64_t endedBefore = endedThreads();
    if (countRunningThreads(ownOnly) != 0) {
        Registry& reg = registry();
        std::unique_lock<std::mutex> guard(reg.endedMutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        reg.endedChanged.wait_until(guard, deadline, [&reg, endedBefore] { return reg.ended != endedBefore; });
    }
    return countRunningThreads(ownOnly) == 0;
}

windows::HANDLE Thread::getThreadHandle() const
{
    std::lock_guard<std::mutex> guard(stateMutex);
    return threadHandle.get();
}

STRING Thread::getErrorText() const
{
    // A copy of its own for the caller, made under the lock.
    std::lock_guard<std::mutex> guard(stateMutex);
    return STRING(errorText.c_str());
}

} // namespace qor
