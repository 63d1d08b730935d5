#include "Source/Ledra/repository/items/status_sink.h"

#include "Source/Ledra/repository/repository_services.h"

namespace {

class SilentSink : public StatusSink {
public:
    bool setStatus(const qor::STRING&, const qor::STRING&) override { return false; }
    bool pushStatus(const qor::STRING&, const qor::STRING&) override { return false; }
    bool popStatus() override { return false; }
    bool isStopRequested() override { return false; }
};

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
