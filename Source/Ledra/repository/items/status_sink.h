#pragma once
// Where the repository's walks report their progress and learn that the user wants
// them to stop: the progress window's status calls, without the window. The program
// installs its progress window here; without one, reports go nowhere and nothing
// stops a walk. Each call returns the current job's stop flag.

#include <cstdint>

#include "qor/shared_object.h"
#include "qor/string.h"
#include "qor/thread.h"

class StatusSink {
public:
    // The status line becomes the title, a blank and the text.
    virtual bool setStatus(const qor::STRING& title, const qor::STRING& text) = 0;
    // Saves the current status line (when not empty), then as setStatus.
    virtual bool pushStatus(const qor::STRING& title, const qor::STRING& text) = 0;
    // Shows the saved line again (when there is one).
    virtual bool popStatus() = 0;
    // The line beside Stop: "Wait for system idle" while a walk waits for the user to
    // be idle, then empty. A sink without such a line shows nothing and answers false.
    virtual bool setIdleText(const qor::STRING& text);
    // The stop flag alone, for the walks that look before each item without a report.
    virtual bool isStopRequested() = 0;
    // The job the reports are for, in which a walk waits for the user to be idle
    // (qor::Thread::waitForUserIdle, which a stop ends); none when no job is attached,
    // and for a sink without jobs.
    virtual qor::SharedObjectPointer<qor::Thread> attachedJob();

protected:
    ~StatusSink() = default;
};

// Installs the sink (null: none) for every thread; returns the one it replaces.
StatusSink* installStatusSink(StatusSink* sink);

// The installed sink, or one that shows nothing and never asks to stop.
StatusSink& statusSink();

// How long the user leaves the machine alone before an unattended walk takes its next
// item.
constexpr uint32_t userIdleMilliseconds = 60000;

// The stop flag of the sink's attached job: what unattended walks look at before
// their next item. False without a job.
bool jobStopRequested(StatusSink& sink);

// An unattended walk's wait before its next item: while the user's last input is less
// than milliseconds old, "Wait for system idle" in the idle line and a wait in the
// attached job (qor::Thread::waitForUserIdle), then the line empty. No wait without an
// attached job, nor when the idle time cannot be read. True when a stop ended it.
bool waitForUserIdle(StatusSink& sink, uint32_t milliseconds);
