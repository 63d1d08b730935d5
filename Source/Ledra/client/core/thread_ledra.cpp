/*
 * Walks a job's selection with a stop test between entries, and starts jobs under the progress
 * window while holding a reference to them.
 */
#include "Source/Ledra/client/core/thread_ledra.h"

#include <stdexcept>

#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/core/progress/status_form.h"

ThreadLedra::ThreadLedra() { selection.setGrowthStep(32); }

ThreadLedra::~ThreadLedra()
{
    selection.clear();
    item.reset();
}

void ThreadLedra::forEachSelected(const std::function<void(THE_ITEM& current)>& work)
{
    if (selection.size() == 0) {
        if (item)
            work(*item);
        return;
    }
    for (uint32_t i = 0; i < selection.size(); ++i) {
        if (isStopRequested())
            return;
        // item keeps the last entry reached after the loop has ended.
        item = selection[i];
        if (item)
            work(*item);
    }
}

bool runJob(StatusThread* job)
{
    // Taken before the window is looked up, so that the throw below releases the job too.
    const qor::SharedObjectPointer<StatusThread> held(job);
    TStatusForm* window = services::progressWindow().get();
    if (!window)
        throw std::logic_error("No progress window");
    return window->startJob(job);
}
