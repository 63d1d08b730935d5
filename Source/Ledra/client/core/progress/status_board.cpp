/*
 * Keeps the current status label, a stack of interrupted labels, an idle text and the running job
 * behind one mutex. A working thread sets texts and learns from the return value whether a stop is
 * requested. The other side gets a textsPending call and fetches the newest texts with
 * takePending, which allows the next call. Both callbacks run while the mutex is held, so neither
 * may call back into the board; they should only pass the news on.
 */
#include "Source/Ledra/client/core/progress/status_board.h"

#include <utility>

#include "Source/Ledra/client/core/progress/status_thread.h"

using qor::SharedObjectPointer;
using qor::STRING;

namespace {

// The label of a status call: the title, one blank, the text.
STRING labelOf(const STRING& title, const STRING& text)
{
    STRING label(title);
    label.appendChar(' ');
    label.appendString(text);
    return label;
}

} // namespace

void StatusBoard::connect(TextsPending pending, JobEnded ended)
{
    // Since callbacks run under this mutex, connecting empty functions waits for a running
    // callback, and none starts afterwards. A text stored before any connection stays pending, but
    // only a later text triggers the call.
    const std::lock_guard<std::mutex> lock(mutex);
    textsPending = std::move(pending);
    jobEndedNotify = std::move(ended);
}

bool StatusBoard::setStatus(const STRING& title, const STRING& text) noexcept
{
    try {
        // Built on the caller's thread from the caller's texts; only the finished label,
        // shared with nothing, moves into the board.
        STRING label = labelOf(title, text);
        const std::lock_guard<std::mutex> lock(mutex);
        storeStatus(std::move(label));
        return stopFlag();
    } catch (...) {
        // The exception has already released the lock, so isStopRequested can take it again. The
        // text is lost, but the caller still learns of a stop.
        return isStopRequested();
    }
}

bool StatusBoard::pushStatus(const STRING& title, const STRING& text) noexcept
{
    try {
        STRING label = labelOf(title, text);
        const std::lock_guard<std::mutex> lock(mutex);
        // An empty label is not stacked. On an empty board, pushing A and then B stacks only A;
        // the first pop shows A again, and a second finds the stack empty and leaves A.
        if (!currentText.isEmpty())
            statusStack.addElements(&currentText, 1);
        storeStatus(std::move(label));
        return stopFlag();
    } catch (...) {
        return isStopRequested();
    }
}

bool StatusBoard::popStatus() noexcept
{
    try {
        const std::lock_guard<std::mutex> lock(mutex);
        const uint32_t count = statusStack.size();
        if (count > 0) {
            STRING top = std::move(statusStack.elementAt(count - 1));
            statusStack.removeElementAt(count - 1);
            if (!top.isEmpty())
                storeStatus(std::move(top));
        }
        return stopFlag();
    } catch (...) {
        return isStopRequested();
    }
}

bool StatusBoard::setIdleText(const STRING& text) noexcept
{
    try {
        // A copy of the bytes of its own: the caller's text may share its buffer with
        // texts of the caller's thread.
        STRING own(text.getText());
        own.setCharSet(text.getCharSet());
        const std::lock_guard<std::mutex> lock(mutex);
        idleText = std::move(own);
        idlePending = true;
        notifyPending();
        return stopFlag();
    } catch (...) {
        return isStopRequested();
    }
}

bool StatusBoard::isStopRequested() const noexcept
{
    const std::lock_guard<std::mutex> lock(mutex);
    return stopFlag();
}

void StatusBoard::showText(const STRING& label)
{
    STRING own(label.getText());
    own.setCharSet(label.getCharSet());
    const std::lock_guard<std::mutex> lock(mutex);
    storeStatus(std::move(own));
}

StatusBoard::Pending StatusBoard::takePending()
{
    Pending pending;
    const std::lock_guard<std::mutex> lock(mutex);
    // Cleared first: should a conversion fail, the next text still tells the window.
    notified = false;
    // Of several texts stored since the last call only the newest is returned; a text not stored
    // since then leaves its field as constructed.
    if (std::exchange(statusPending, false))
        pending.status = currentText.utf8Bytes();
    if (std::exchange(idlePending, false))
        pending.idle = idleText.utf8Bytes();
    return pending;
}

std::string StatusBoard::currentStatus() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return currentText.utf8Bytes();
}

size_t StatusBoard::stackDepth() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return statusStack.size();
}

void StatusBoard::attach(const SharedObjectPointer<StatusThread>& job)
{
    // Done before the lock is taken. shared_from_this requires that the board is already held by a
    // shared pointer.
    if (job)
        job->reportTo(shared_from_this());
    SharedObjectPointer<StatusThread> previous;
    qor::Array<STRING> oldStack;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        previous = std::exchange(thread, job);
        oldStack.adoptStorage(statusStack);
    }
    // Released outside the lock: the last release of a job deletes it.
}

SharedObjectPointer<StatusThread> StatusBoard::job() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return thread;
}

void StatusBoard::releaseJob()
{
    // Declared before the lock, so it is destroyed after the unlock: if this was the last
    // reference, the job is deleted outside the mutex.
    SharedObjectPointer<StatusThread> previous;
    const std::lock_guard<std::mutex> lock(mutex);
    previous = std::move(thread);
}

void StatusBoard::emptyStack()
{
    const std::lock_guard<std::mutex> lock(mutex);
    statusStack.clear();
}

void StatusBoard::jobEnded(const SharedObjectPointer<StatusThread>& job)
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (jobEndedNotify)
        jobEndedNotify(job);
}

// The caller holds the mutex, as for notifyPending and stopFlag. It is not recursive, so none of
// the three may lock it.
void StatusBoard::storeStatus(STRING&& label)
{
    currentText = std::move(label);
    statusPending = true;
    notifyPending();
}

void StatusBoard::notifyPending()
{
    // One call stays outstanding until takePending clears the flag: ten texts stored in between
    // cause a single call.
    if (notified || !textsPending)
        return;
    notified = true;
    textsPending();
}

// Without a job this is false, so texts set then report no stop.
bool StatusBoard::stopFlag() const { return thread && thread->isStopRequested(); }
