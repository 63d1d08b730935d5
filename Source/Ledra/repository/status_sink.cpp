/*
 * Routes status calls to one process-wide sink; while none is installed a silent one stands in, so
 * callers need no null check.
 */
#include "Source/Ledra/repository/status_sink.h"

#include <atomic>

namespace {

class SilentSink : public StatusSink {
public:
    bool setStatus(const qor::STRING&, const qor::STRING&) override { return false; }
    bool pushStatus(const qor::STRING&, const qor::STRING&) override { return false; }
    bool popStatus() override { return false; }
    bool isStopRequested() override { return false; }
};

SilentSink silent;
std::atomic<StatusSink*> installed{nullptr};

} // namespace

bool StatusSink::setIdleText(const qor::STRING&) { return false; }

// Returns the previous sink, null if none; passing null brings the silent one back.
StatusSink* installStatusSink(StatusSink* sink) { return installed.exchange(sink); }

StatusSink& statusSink()
{
    StatusSink* sink = installed.load();
    return sink ? *sink : silent;
}
