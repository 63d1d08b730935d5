#include "Source/Ledra/repository/items/status_sink.h"

#include <optional>

#include "Source/Ledra/repository/repository_services.h"

namespace {

class SilentSink : public StatusSink {
public:
    bool setStatus(const qor::STRING&, const qor::STRING&) override { return false; }
    bool pushStatus(const qor::STRING&, const qor::STRING&) override { return false; }
    bool popStatus() override { return false; }
    bool isStopRequested() override { return false; }
};

// Holds no state, so all threads can share it without a lock.
SilentSink silent;

} // namespace

bool StatusSink::setIdleText(const qor::STRING&) { return false; }

qor::SharedObjectPointer<qor::Thread> StatusSink::attachedJob() { return nullptr; }

StatusSink* installStatusSink(StatusSink* sink) { return services::statusSink().install(sink); }

StatusSink& statusSink()
{
    StatusSink* sink = services::statusSink().get();
    return sink ? *sink : silent;
}

bool jobStopRequested(StatusSink& sink)
{
    const qor::SharedObjectPointer<qor::Thread> job = sink.attachedJob();
    return job && job->isStopRequested();
}

bool waitForUserIdle(StatusSink& sink, uint32_t milliseconds)
{
    const qor::SharedObjectPointer<qor::Thread> job = sink.attachedJob();
    if (!job)
        return false;
    const std::optional<uint32_t> idle = qor::getUserIdleTime();
    // An idle time equal to the limit is enough: at 60000 of 60000 milliseconds the walk goes on
    // without touching the idle line.
    if (!idle || *idle >= milliseconds)
        return false;
    sink.setIdleText("Wait for system idle");
    const bool stopped = job->waitForUserIdle(milliseconds);
    // Emptied after a stop too, so the waiting text does not linger.
    sink.setIdleText(qor::STRING());
    return stopped;
}
