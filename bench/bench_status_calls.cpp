// The status calls of a job: a job calls setStatus 1,000,000 times (or as often as the
// argument says) under the progress window, shown offscreen, and into a sink that only
// answers the stop flag, a new window and job each run, the two in interleaved rounds.
// Prints the median, minimum and maximum of the calls' time on the job's thread and the
// overhead, window over sink: the sink is a cost reference, not a peer.
//
//     bench_status_calls [calls]

#include <QApplication>
#include <QByteArray>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/progress/status_form.h"
#include "Source/Ledra/client/core/progress/status_thread.h"
#include "bench/bench_timing.h"
#include "qor/handle.h"
#include "qor/string.h"

namespace {

// What the job reports to.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool setStatus(const qor::STRING& title, const qor::STRING& text) = 0;
};

class WindowSink : public Sink {
public:
    explicit WindowSink(TStatusForm& form) : form(form) {}
    bool setStatus(const qor::STRING& title, const qor::STRING& text) override { return form.setStatus(title, text); }

private:
    TStatusForm& form;
};

// Answers the job's stop flag and does nothing else.
class FlagSink : public Sink {
public:
    explicit FlagSink(const StatusThread& job) : job(job) {}
    bool setStatus(const qor::STRING&, const qor::STRING&) override { return job.isStopRequested(); }

private:
    const StatusThread& job;
};

// Reports a file name before each of its items, as a walk over a tree does, and
// times its calls.
class ReportingJob : public StatusThread {
public:
    explicit ReportingJob(long calls) : calls(calls) {}

    void perform() override
    {
        // Made on the job's own thread: texts are not shared between threads.
        std::vector<qor::STRING> names;
        for (int i = 0; i < 1000; ++i)
            names.push_back(("/srv/ledra/project/document-" + std::to_string(i) + ".txt").c_str());
        const qor::STRING title("Refreshing");
        long stops = 0;
        seconds = bench::seconds([&] {
            for (long i = 0; i < calls; ++i)
                stops += sink->setStatus(title, names[static_cast<size_t>(i % 1000)]);
        });
        stopsSeen = stops;
    }
    const char* getTitle() const override { return "Refresh"; }

    Sink* sink = nullptr;
    long calls;
    double seconds = 0;
    long stopsSeen = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const long calls = argc > 1 ? std::atol(argv[1]) : 1000000;
    if (calls <= 0) {
        std::fprintf(stderr, "usage: bench_status_calls [calls]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    // Each side's runs: the time of the job's calls (taken on its thread), and for the
    // window the time until it closed. compare orders the runs; its own figures, which
    // include the window's opening and the thread's start, are not the ones printed.
    std::vector<double> callTimes[2];
    std::vector<double> untilClosed;
    bool ranToEnd = true;
    const auto finish = [&](ReportingJob& job, int side) {
        job.getThreadHandle()->wait(qor::INFINITE);
        ranToEnd = ranToEnd && job.isFinished() && job.stopsSeen == 0;
        callTimes[side].push_back(job.seconds);
    };
    const std::vector<bench::Side> sides = {
        {"progress window", "TStatusForm::setStatus, the window shown offscreen",
         [&] {
             TStatusForm form;
             WindowSink window(form);
             auto* job = new ReportingJob(calls);
             const qor::SharedObjectPointer<StatusThread> held(job);
             job->sink = &window;
             untilClosed.push_back(bench::seconds([&] { form.startJob(job); }));
             finish(*job, 0);
         }},
        {"stop flag only", "a sink that answers the job's stop flag and does nothing else",
         [&] {
             auto* job = new ReportingJob(calls);
             const qor::SharedObjectPointer<StatusThread> held(job);
             FlagSink flag(*job);
             job->sink = &flag;
             job->startThread();
             finish(*job, 1);
         }},
    };
    bench::printLoadAverage();
    bench::compare(sides);
    if (!ranToEnd) {
        std::fprintf(stderr, "a job did not run to its end\n");
        return 1;
    }
    std::vector<bench::Stats> stats;
    for (std::vector<double>& times : callTimes) {
        times.erase(times.begin()); // the warm-up
        stats.push_back(bench::statsOf(times));
    }
    untilClosed.erase(untilClosed.begin());
    // The sink is a cost reference, not a peer: the figure is what the window costs a job.
    bench::printComparison((std::to_string(calls) + " setStatus calls of a job, timed on its thread").c_str(), sides,
                           stats, "overhead");
    std::printf("  per call: window %.1f ns, stop flag only %.1f ns; the window closed %s s after its start\n",
                stats[0].median * 1e9 / static_cast<double>(calls), stats[1].median * 1e9 / static_cast<double>(calls),
                bench::spread(bench::statsOf(untilClosed)).c_str());
    return 0;
}
