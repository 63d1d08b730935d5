#pragma once
// What the progress window's tests share: a job made of a function, the wait for a
// job's thread to end, and the core tests' gate between a job and the test.

#include <functional>
#include <utility>

#include "qor/handle.h"
#include "Source/Ledra/client/core/progress/status_thread.h"
#include "tests/qor/support.h"

namespace progress_test {

using qor_test::Gate;

class TestJob : public StatusThread {
public:
    using Work = std::function<void(TestJob& job)>;
    TestJob(const char* title, Work work) : title(title), work(std::move(work)) {}

    void perform() override { work(*this); }
    const char* getTitle() const override { return title; }

private:
    const char* title;
    Work work;
};

// Whether the job's thread routine has ended within five seconds.
inline bool waitForEnd(const StatusThread& job)
{
    const qor::windows::HANDLE handle = job.getThreadHandle();
    return handle && handle->wait(5000);
}

} // namespace progress_test
