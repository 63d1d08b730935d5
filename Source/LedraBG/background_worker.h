#pragma once
// The background program's worker: passes of the index update, the sync-folder
// refresh and, once in seven days, the unattended database check, each pass followed
// by a sleep in waits of ten minutes until the user was at the machine within the
// last ten minutes. It runs under the progress window (attached, never shown unless
// the user asks for it) and stops with the window's job.
//
// The jobs, the clock and the wait come in as values, so that a test runs passes
// with recorders, a clock of its own and waits that take no time.

#include <cstdint>
#include <functional>
#include <string>

#include "Source/Ledra/client/core/thread_ledra.h"
#include "qor/string.h"

namespace qor::vcl {
class Registry;
}

// The jobs of a pass, each run on the worker's thread with the worker's step text,
// which a job may set for its failures' texts. An empty one is not wired: the pass
// skips it.
struct BackgroundJobs {
    using Job = std::function<void(qor::STRING& stepText)>;
    Job updateIndex;
    Job refreshSyncFolders;
    Job checkDatabase;
};

// The program's jobs on the program's data modules: the index update, the sync-folder
// refresh and the unattended database check.
BackgroundJobs programJobs();

// What the worker reads of the time and how it sleeps. An empty member takes the
// system's: the clock, and a wait on the worker's stop event.
struct BackgroundTime {
    // Seconds since 1970-01-01 00:00 UTC.
    std::function<int64_t()> now;
    // Waits at most the milliseconds, less when the worker is asked to stop.
    std::function<void(uint32_t milliseconds)> sleep;
};

// The registry value of the last database check: a VCL date-time (days since
// 30 Dec 1899 as an IEEE double, 8 bytes, little-endian), always a whole day.
namespace last_check {
constexpr const char* key = "\\Software\\qor\\Ledra";
constexpr const char* value = "bgLastCheck";
// The day number of the value; 0 for a value that is not 8 bytes.
int64_t dayNumber(const std::string& bytes);
std::string valueOfDay(int64_t dayNumber);
} // namespace last_check

// Today's VCL day number in local time, for the UTC time given.
int64_t localDayNumber(int64_t utcSeconds);
// "dd Mon yyyy hh:mm:ss +hhmm": the UTC time shifted to local time, with its offset.
qor::STRING localInternetTime(int64_t utcSeconds);
// The idle time in whole seconds, rounded, as "hh:mm:ss"; the hours wrap at 256.
qor::STRING idleDurationText(uint32_t idleMilliseconds);

class ThreadBackground : public ThreadLedra {
public:
    static constexpr const char* title = "Background Process";
    static constexpr const char* checkStep = "checkDB";
    static constexpr const char* sleepStep = "Sleep";
    static constexpr const char* sleeping = "Sleeping";
    static constexpr const char* idleFor = " Idle for: ";
    static constexpr const char* unknownError = "An unkown error had occured";
    // A pass starts once the user's last input is at most this old; each wait is as
    // long.
    static constexpr uint32_t sleepMilliseconds = 600000;
    // Days between two database checks.
    static constexpr int64_t checkInterval = 7;

    explicit ThreadBackground(BackgroundJobs jobs = programJobs(), BackgroundTime time = {});

    // The loop: passes until a stop or a failure, whose text (the step text, a line
    // feed, the message) is left in errorText.
    void perform() override;
    const char* getTitle() const override { return title; }

    // Read once the worker has ended.
    qor::STRING errorText() const { return error; }

private:
    // The stop flag of the job attached to the status sink (this worker in the program).
    static bool stopRequested();
    void runPasses(qor::vcl::Registry& registry, int64_t lastCheck);
    void sleepUntilUserIsBack();
    int64_t now() const;
    static uint32_t idleMilliseconds();

    BackgroundJobs jobs;
    BackgroundTime time;
    qor::STRING stepText;
    qor::STRING error;
};
