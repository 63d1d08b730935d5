/*
 * Runs the background jobs in passes and keeps the day of the last database check in the registry.
 * perform reads that day and hands it with the open registry to runPasses, which tests for a stop
 * between the steps and writes the day back after a check. The helpers above it turn UTC seconds
 * into local day numbers and status texts. A failure in a pass ends the loop and is kept as text
 * for the thread that started the worker.
 */
#include "Source/LedraBG/background_worker.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <exception>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/repository/folders/sync_refresh.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/maintenance/database_check.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/search/index_update.h"
#include "qor/date_time.h"
#include "qor/number_text.h"
#include "qor/vcl/registry.h"

using qor::STRING;

namespace {

// 1970-01-01 as a VCL day number.
constexpr int64_t unixEpochDay = 25569;
constexpr int64_t secondsPerDay = 86400;

qor::Date dateOf(int64_t seconds)
{
    qor::Date date(1, 1, 1970);
    date.setFromTime(seconds);
    return date;
}

// C++ division cuts towards zero; this rounds down, so times before 1970 fall on the right day:
// floorDiv(-1, 86400) is -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

} // namespace

BackgroundJobs programJobs()
{
    BackgroundJobs jobs;
    jobs.updateIndex = [](STRING&) { updateIndex(configDataModule(), ledraDataModule()); };
    // The steps reported here land in the worker's own stepText, so a failure's text names the
    // step reached.
    jobs.refreshSyncFolders = [](STRING& stepText) {
        refreshSyncFolders(ledraDataModule(), statusSink(), [&stepText](const STRING& text) { stepText = text; });
    };
    jobs.checkDatabase = [](STRING&) { checkDatabase(true); };
    return jobs;
}

namespace last_check {

int64_t dayNumber(const std::string& bytes)
{
    static_assert(std::endian::native == std::endian::little, "the value is kept as the machine's double");
    if (bytes.size() != sizeof(double))
        return 0;
    double days = 0;
    std::memcpy(&days, bytes.data(), sizeof days);
    // Converting NaN, an infinity or a number beyond int64_t to an integer is undefined, so these
    // give 0 first, which makes the check due.
    if (!std::isfinite(days) || std::fabs(days) > 1e15)
        return 0;
    return static_cast<int64_t>(std::trunc(days));
}

std::string valueOfDay(int64_t dayNumber)
{
    const double days = static_cast<double>(dayNumber);
    std::string bytes(sizeof days, '\0');
    std::memcpy(bytes.data(), &days, sizeof days);
    return bytes;
}

} // namespace last_check

// The offset is added before the division, so the day changes at local midnight: 82800 (23:00 UTC
// on 1 January 1970) with an offset of 3600 gives 86400, day 1, hence 25570 instead of 25569.
int64_t localDayNumber(int64_t utcSeconds)
{
    qor::initTimeZone();
    const int32_t offset = qor::getUtcOffset(dateOf(utcSeconds));
    return floorDiv(utcSeconds + offset, secondsPerDay) + unixEpochDay;
}

STRING localInternetTime(int64_t utcSeconds)
{
    qor::initTimeZone();
    const qor::Date date = dateOf(utcSeconds);
    // Never negative, thanks to floorDiv: 90061 leaves 3661, which is 01:01:01, and -1 leaves
    // 86399, which is 23:59:59.
    const int64_t secondOfDay = utcSeconds - floorDiv(utcSeconds, secondsPerDay) * secondsPerDay;
    const qor::Time time(static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                         static_cast<int>(secondOfDay % 60));
    const int32_t offset = qor::getUtcOffset(date);
    return qor::DateTime(date, time, offset).toInternetText(offset);
}

STRING idleDurationText(uint32_t idleMilliseconds)
{
    // Widened to 64 bits so that adding 500 cannot wrap near the top of the range; 1499 gives 1
    // second, 1500 gives 2.
    const uint32_t seconds = static_cast<uint32_t>((uint64_t{idleMilliseconds} + 500) / 1000);
    STRING text;
    qor::formatDuration(text, static_cast<unsigned char>(seconds / 3600), static_cast<unsigned char>(seconds / 60 % 60),
                        static_cast<unsigned char>(seconds % 60));
    return text;
}

ThreadBackground::ThreadBackground(BackgroundJobs jobs, BackgroundTime time)
    : jobs(std::move(jobs)), time(std::move(time))
{
}

bool ThreadBackground::stopRequested() { return statusSink().isStopRequested(); }

int64_t ThreadBackground::now() const
{
    return time.now ? time.now() : static_cast<int64_t>(std::time(nullptr));
}

uint32_t ThreadBackground::idleMilliseconds()
{
    // The idle source always answers in the program; without one the user counts as
    // present, and the jobs' own idle waits keep out of the way.
    return qor::getUserIdleTime().value_or(0);
}

void ThreadBackground::perform()
{
    // Stays open for the whole run, since runPasses writes the new check day through it.
    qor::vcl::Registry registry;
    int64_t lastCheck = 0;
    // A value that is not 8 bytes of binary data counts as missing: the check runs and
    // writes it anew.
    if (registry.openKey(last_check::key, true))
        if (const std::optional<std::string> value = registry.readBinary(last_check::value))
            lastCheck = last_check::dayNumber(*value);
    // Nothing thrown by a pass may leave the thread. A stop returns normally and leaves error
    // empty, which runWorker takes as success.
    try {
        runPasses(registry, lastCheck);
    } catch (const std::exception& failure) {
        error = stepText + "\n" + STRING(failure.what());
    } catch (...) {
        error = stepText + "\n" + STRING(unknownError);
    }
}

void ThreadBackground::runPasses(qor::vcl::Registry& registry, int64_t lastCheck)
{
    while (!stopRequested()) {
        if (jobs.updateIndex)
            jobs.updateIndex(stepText);
        if (stopRequested())
            break;
        if (jobs.refreshSyncFolders)
            jobs.refreshSyncFolders(stepText);
        if (stopRequested())
            break;
        stepText = checkStep;
        const int64_t today = localDayNumber(now());
        // With a last check on day 45000, day 45006 skips the check and day 45007 runs it. If the
        // check throws, the day is not written and the check is still due at the next start.
        if (today - lastCheck >= checkInterval) {
            if (jobs.checkDatabase)
                jobs.checkDatabase(stepText);
            // A check that a stop cut short counts as done.
            lastCheck = today;
            registry.writeBinary(last_check::value, last_check::valueOfDay(today));
        }
        if (stopRequested())
            break;
        resetItemCache(nullptr);
        stepText = sleepStep;
        statusSink().pushStatus(sleeping, "");
        sleepUntilUserIsBack();
        statusSink().popStatus();
    }
}

// Waits first and tests afterwards, so a pass is followed by at least one wait. After a night's
// absence the idle time is far above 600000, and the waits repeat until one ends with recent
// input. Each round pushes a fresh status text and pops it again. A stop also returns, and the
// loop in runPasses then ends.
void ThreadBackground::sleepUntilUserIsBack()
{
    for (;;) {
        statusSink().pushStatus(sleeping, localInternetTime(now()) + idleFor + idleDurationText(idleMilliseconds()));
        if (time.sleep)
            time.sleep(sleepMilliseconds);
        else
            waitForStopEvent(sleepMilliseconds);
        statusSink().popStatus();
        if (idleMilliseconds() <= sleepMilliseconds || stopRequested())
            return;
    }
}
