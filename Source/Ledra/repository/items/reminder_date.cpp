#include "Source/Ledra/repository/items/reminder_date.h"

#include <algorithm>
#include <ctime>
#include <functional>

#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/repository_services.h"
#include "qor/date_time.h"

namespace {

constexpr int64_t secondsPerDay = 86400;

// A date-time made from seconds counted as UTC; the date by setFromTime, the time of
// day from the remainder.
class ReminderTime : public qor::DateTime {
public:
    explicit ReminderTime(int64_t seconds)
    {
        setFromTime(seconds);
        const int64_t ofDay = seconds - toDays() * secondsPerDay;
        hour = static_cast<uint8_t>(ofDay / 3600);
        minute = static_cast<uint8_t>(ofDay / 60 % 60);
        second = static_cast<uint8_t>(ofDay % 60);
    }
};

// The offset of local time from UTC in force at the instant, in seconds east, from the
// system's time-zone database.
int32_t offsetAt(int64_t seconds)
{
    qor::initTimeZone();
    const time_t instant = static_cast<time_t>(seconds);
    struct tm local{};
    return localtime_r(&instant, &local) ? static_cast<int32_t>(local.tm_gmtoff) : 0;
}

} // namespace

DateTimeConvertError::DateTimeConvertError(const qor::STRING& text)
    : LibraryException((qor::STRING("'") + text + "' is not a valid date and time").getText())
{
}

int64_t reminderDateOfText(const qor::STRING& text)
{
    qor::vcl::LocalDateTime local;
    if (!readItemDateText(text, local))
        throw DateTimeConvertError(text);
    const qor::Date date(local.day, local.month, local.year);
    // The wall-clock time counted as if it were UTC; the instant lies an offset away.
    const int64_t wall = qor::DateTime(date, qor::Time(local.hour, local.minute, local.second), 0).toSeconds();
    // An offset changes at most once within a day on either side, so the instant is the
    // wall time moved by the offset of the day before or of the day after. Both fit
    // in the hour that a change back repeats: the earlier one is taken. Neither fits
    // in the hour that a change forward skips: the offset before the change is taken,
    // so that the time is shown an hour later.
    const int64_t byBefore = wall - offsetAt(wall - secondsPerDay);
    const int64_t byAfter = wall - offsetAt(wall + secondsPerDay);
    const bool beforeFits = byBefore + offsetAt(byBefore) == wall;
    const bool afterFits = byAfter + offsetAt(byAfter) == wall;
    if (beforeFits && afterFits)
        return std::min(byBefore, byAfter);
    return afterFits ? byAfter : byBefore;
}

qor::STRING reminderDateText(int64_t seconds)
{
    const ReminderTime local(seconds + offsetAt(seconds));
    return itemDateText(itemDateOf({local.year, local.month, local.day, local.hour, local.minute, local.second, 0}));
}

int64_t reminderClockNow()
{
    if (const std::function<int64_t()> clock = services::reminderClock().get())
        return clock();
    return static_cast<int64_t>(std::time(nullptr));
}
