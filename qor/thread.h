#pragma once
// The base of every worker thread. A subclass writes the body; the base runs it on
// a new system thread, keeps its state in flags other threads read, lets other
// threads ask it to stop (a flag and an auto-reset event), waits for the user to be
// idle, and keeps every started thread in one process-wide registry from which
// finished threads are released.

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "qor/array.h"
#include "qor/handle.h"
#include "qor/locker.h"
#include "qor/shared_object.h"
#include "qor/string.h"

namespace qor {

// Tells how long ago the user's last keyboard or mouse input was, in milliseconds,
// or nothing when that cannot be told. The programs set it from their display; an
// empty function restores the default, the time since the program started.
using IdleTimeFunction = std::function<std::optional<uint32_t>()>;
void setIdleTimeFunction(IdleTimeFunction function);
std::optional<uint32_t> getUserIdleTime();

class Thread : public SharedObject {
public:
    // Threads made with new pass true and are deleted with their last counted
    // pointer. Cleans the registry of finished threads.
    explicit Thread(bool dynamic);

    // The body. It polls isStopRequested() and returns soon after a stop; it waits
    // on the stop event or in waitForUserIdle so that a stop wakes it.
    virtual void ExecuteThread() = 0;

    // A thread that is not dynamic must have ended (its handle signalled) before it
    // is destroyed; its entry in the registry goes with it.
    virtual ~Thread();

    // Starts the body on a new system thread unless it runs already, and returns once
    // the new thread's id is stored. Throws AllocError when memory or the system's
    // threads run out; the thread then is not running, not registered by this start,
    // and its handle, if any, is signalled.
    void startThread();
    // Asks the thread to stop: sets the flag and signals the stop event. A stop is
    // always cooperative: terminate never kills the system thread.
    void stopThread(bool terminate = false);
    // Waits until the user has been idle for more than milliseconds or a stop is
    // requested; returns whether a stop was requested.
    bool waitForUserIdle(uint32_t milliseconds);

    // Releases finished threads from the registry and returns how many registered
    // threads still run; with ownOnly only those the calling thread started. The
    // handles of the threads counted are appended to handles when one is given.
    static int countRunningThreads(bool ownOnly = false, Array<windows::HANDLE>* handles = nullptr);
    // Waits until the counted threads have ended, one of the process's threads ends
    // or the time is over; true when none of the counted threads runs any more.
    // A caller with windows to serve passes a short time and serves them between calls.
    static bool waitForOtherThreads(uint32_t milliseconds, bool ownOnly);

    bool isRunning() const { return running.load(std::memory_order_acquire); }
    bool isStopRequested() const { return stopRequested.load(std::memory_order_acquire); }
    bool isWaiting() const { return waiting.load(std::memory_order_acquire); }
    // The handle of the system thread last started, null before the first start. It
    // is signalled when that thread's routine has ended, so waiting on it is safe
    // even after this object has been deleted.
    windows::HANDLE getThreadHandle() const;
    uint32_t getThreadId() const { return threadId.load(std::memory_order_acquire); }
    uint32_t getStarterId() const { return starterId.load(std::memory_order_acquire); }
    // The text of the exception that ended the body of the last run, empty when none.
    STRING getErrorText() const;

protected:
    Conditional& getStopEvent() { return stopEvent; }
    // Waits on the stop event for at most milliseconds with the waiting flag set;
    // true when the event ended the wait.
    bool waitForStopEvent(uint32_t milliseconds);

private:
    static void runThread(Thread* thread, SharedObjectPointer<Thread> self, windows::HANDLE ended,
                          std::promise<void> started);
    // Lists this thread in the registry unless it is listed; true when it added it.
    bool registerRun();
    // Called from the handler of a start that failed before its system thread ran:
    // undoes the start and throws the failure (AllocError for a lack of memory or
    // threads). A dynamic thread whose only hold was the entry this start added is
    // deleted before the throw.
    [[noreturn]] void abandonStart(bool registered, const windows::HANDLE& ended);
    void keepErrorText(const char* text);

    std::atomic<uint32_t> threadId{0};
    std::atomic<uint32_t> starterId{0};
    Conditional stopEvent;
    mutable std::mutex stateMutex;    // guards the thread handle and the error text
    windows::WinHandle threadHandle;
    std::string errorText;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> running{false};
    std::atomic<bool> waiting{false};
};

} // namespace qor
