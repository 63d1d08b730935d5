// The status calls of a job: a job calls setStatus 1,000,000 times (or as often as the
// argument says) under the progress window, shown offscreen, and, in the same run,
// into a sink that only answers the stop flag. Prints both times and their ratio.
//
//     bench_status_calls [calls]

#include <QApplication>
#include <QByteArray>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Source/Ledra/client/progress/status_form.h"
#include "Source/Ledra/client/progress/status_thread.h"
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

    TStatusForm form;
    WindowSink window(form);
    auto* shown = new ReportingJob(calls);
    const qor::SharedObjectPointer<StatusThread> heldShown(shown);
    shown->sink = &window;
    const double untilClosed = bench::seconds([&] { form.startJob(shown); });

    auto* flagOnly = new ReportingJob(calls);
    const qor::SharedObjectPointer<StatusThread> heldFlagOnly(flagOnly);
    FlagSink flag(*flagOnly);
    flagOnly->sink = &flag;
    flagOnly->startThread();
    flagOnly->getThreadHandle()->wait(qor::INFINITE);

    if (!shown->isFinished() || !flagOnly->isFinished() || shown->stopsSeen + flagOnly->stopsSeen != 0) {
        std::fprintf(stderr, "a job did not run to its end\n");
        return 1;
    }
    std::printf("%ld setStatus calls of a job\n", calls);
    std::printf("  under the progress window (offscreen): %8.3f s, %7.1f ns a call; window closed after %.3f s\n",
                shown->seconds, shown->seconds * 1e9 / static_cast<double>(calls), untilClosed);
    std::printf("  into a sink that answers the stop flag: %8.3f s, %7.1f ns a call\n", flagOnly->seconds,
                flagOnly->seconds * 1e9 / static_cast<double>(calls));
    std::printf("  ratio: %.1f\n", shown->seconds / flagOnly->seconds);
    return 0;
}
