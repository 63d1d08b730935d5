#pragma once
// StatusBoard: what every thread reaches of the progress window, without a widget: the
// attached job with its stop flag, the current status text with the stack of saved
// ones, and the text of the idle label.
//
// The status calls run on any thread and never wait for the window. Each stores the
// newest text under one lock and tells the window's thread once that something is
// pending; the window takes the newest texts when it gets to them, so a burst of
// texts costs the window one update and the last text always arrives. The window's
// thread alone attaches and releases jobs and empties the stack.
//
// Texts keep plain usage counts: every STRING the board holds is its own copy, shared
// only among the board's members and touched only under the lock.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "qor/array.h"
#include "qor/shared_object.h"
#include "qor/string.h"
#include "Source/Ledra/client/core/progress/status_thread.h"

class StatusBoard : public std::enable_shared_from_this<StatusBoard> {
public:
    // Tells the window's thread that texts are pending. Called on the thread of a status
    // call, at most once until the window takes the texts.
    using TextsPending = std::function<void()>;
    // Tells the window's thread that the job's work has ended normally ("Finish" is
    // shown): the window may close. Called on the job's thread.
    // Both are called under the board's lock, so that a window that goes can cut them
    // off safely; they hand the news on and never call the board themselves.
    using JobEnded = std::function<void(const qor::SharedObjectPointer<StatusThread>& job)>;

    // Boards are shared with their jobs: make them with std::make_shared.
    StatusBoard() = default;
    StatusBoard(const StatusBoard&) = delete;
    StatusBoard& operator=(const StatusBoard&) = delete;

    // The window's notifications; empty functions cut the board off from a window that
    // goes (a job may still hold the board).
    void connect(TextsPending textsPending, JobEnded jobEnded);

    // ---- The status calls: any thread; none lets an exception out ----
    // Each returns the attached job's stop flag, false without a job.

    // The status text becomes title + " " + text (one blank, also after an empty text).
    bool setStatus(const qor::STRING& title, const qor::STRING& text) noexcept;
    // Saves the current status text on the stack when it is not empty, then setStatus.
    bool pushStatus(const qor::STRING& title, const qor::STRING& text) noexcept;
    // Takes the top of the stack off; a non-empty entry becomes the status text again.
    // An empty stack changes nothing.
    bool popStatus() noexcept;
    // The text of the idle label ("Wait for system idle", or empty).
    bool setIdleText(const qor::STRING& text) noexcept;
    // The attached job's stop flag.
    bool isStopRequested() const noexcept;

    // ---- The window's thread ----

    // Makes label the status text as it stands (the caption of a job starting).
    void showText(const qor::STRING& label);
    // The texts that changed since the window last took them, as UTF-8.
    struct Pending {
        std::optional<std::string> status;
        std::optional<std::string> idle;
    };
    Pending takePending();
    // The current status text, as UTF-8.
    std::string currentStatus() const;
    size_t stackDepth() const;

    // Attaches the job (a counted reference, replacing any previous one) and makes the
    // job report its end here. The stack is emptied.
    void attach(const qor::SharedObjectPointer<StatusThread>& job);
    // The attached job, none when no job is attached.
    qor::SharedObjectPointer<StatusThread> job() const;
    // Lets go of the attached job, if any.
    void releaseJob();
    // Empties the stack and frees its storage.
    void emptyStack();

    // ---- The job's thread ----

    // The job's work has ended normally: passed on to the window (JobEnded).
    void jobEnded(const qor::SharedObjectPointer<StatusThread>& job);

private:
    // Stores label as the status text and tells the window; call under the lock.
    void storeStatus(qor::STRING&& label);
    void notifyPending();
    bool stopFlag() const;

    mutable std::mutex mutex;
    qor::SharedObjectPointer<StatusThread> thread;
    qor::STRING currentText;              // the window's own copy of the status text
    qor::Array<qor::STRING> statusStack;  // texts saved by pushStatus, the newest last
    qor::STRING idleText;
    bool statusPending = false;
    bool idlePending = false;
    bool notified = false; // the window has been told and has not taken the texts yet
    TextsPending textsPending;
    JobEnded jobEndedNotify;
};
