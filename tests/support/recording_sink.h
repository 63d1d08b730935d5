#pragma once
// A status sink for the tests of the repository's walks: it records every call in
// order ("title text" for setStatus, "push title text", "pop") and answers that a
// stop is requested once a given number of reports (setStatus and pushStatus) was
// made. Installed for its lifetime. JobSink adds a job for the walks that wait and
// stop in one.

#include <string>
#include <vector>

#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/repository_services.h"
#include "tests/qor/support.h"

namespace qor_test {

class RecordingSink : public StatusSink {
public:
    RecordingSink() = default;
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;

    bool setStatus(const qor::STRING& title, const qor::STRING& text) override
    {
        ++reports;
        seen.push_back(bytes(title) + " " + bytes(text));
        return isStopRequested();
    }
    bool pushStatus(const qor::STRING& title, const qor::STRING& text) override
    {
        ++reports;
        seen.push_back("push " + bytes(title) + " " + bytes(text));
        return isStopRequested();
    }
    bool popStatus() override
    {
        seen.push_back("pop");
        return isStopRequested();
    }
    bool isStopRequested() override { return stopAt > 0 && reports >= stopAt; }

    std::vector<std::string> seen;
    int stopAt = 0; // 0: never; n: from the n-th report on
    int reports = 0;

private:
    const StatusSinkInstaller installed{this};
};

// A job that is never started, made with new: deleted with its last counted pointer.
// The unattended walks wait in it and read its stop flag.
class WaitingJob : public qor::Thread {
public:
    WaitingJob() : qor::Thread(true) {}
    void ExecuteThread() override {}
};

// The recording sink with such a job attached, so that the walks' idle waits and stop
// tests happen: the idle line is recorded ("idle " and its text), the stop flag is
// the job's, and with stopOnWait the first idle text asks the job to stop.
class JobSink : public RecordingSink {
public:
    bool setIdleText(const qor::STRING& text) override
    {
        seen.push_back("idle " + bytes(text));
        if (stopOnWait && !text.isEmpty())
            job->stopThread();
        return false;
    }
    bool isStopRequested() override { return job->isStopRequested(); }
    qor::SharedObjectPointer<qor::Thread> attachedJob() override { return job; }

    qor::SharedObjectPointer<qor::Thread> job{new WaitingJob()};
    bool stopOnWait = false;
};

} // namespace qor_test
