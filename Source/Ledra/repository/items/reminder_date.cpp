#include "Source/Ledra/repository/items/reminder_date.h"

#include <ctime>
#include <functional>

#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/repository_services.h"
#include "qor/date_time.h"

namespace {

constexpr int64_t secondsPerDay = 86400;

// A date-time made from its UTC seconds; the date by setFromTime, the time of day
// from the remainder.
class ReminderTime : public qor::DateTime {
public:
    explicit ReminderTime(int64_t seconds)
    {
        setFromTime(seconds);
        const int64_t ofDay = seconds - toDays() * secondsPerDay;
        hour = static_cast<uint8_t>(ofDay / 3600);
        minute = static_cast<uint8_t>(ofDay / 60 % 60);
        second = static_cast<uint8_t>(ofDay % 60);
        utcOffset = qor::getUtcOffset(*this);
    }
};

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
    const int32_t offset = qor::getUtcOffset(date);
    qor::DateTime utc(date, qor::Time(local.hour, local.minute, local.second), offset);
    utc.subtractSeconds(offset);
    return utc.toSeconds();
}

qor::STRING reminderDateText(int64_t seconds)
{
    ReminderTime local(seconds);
    local.subtractSeconds(-int64_t{local.utcOffset});
    return itemDateText(itemDateOf({local.year, local.month, local.day, local.hour, local.minute, local.second, 0}));
}

int64_t reminderClockNow()
{
    if (const std::function<int64_t()> clock = services::reminderClock().get())
        return clock();
    return static_cast<int64_t>(std::time(nullptr));
}
