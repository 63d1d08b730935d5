/*
 * Converts between calendar dates, day numbers counted from 1970-01-01 and seconds, moves dates
 * and date-times, and writes them as text. The day-number arithmetic is done in 64 bits, and
 * results are checked against the 16-bit year field before they are stored, with IllegalDate for a
 * year that does not fit. Local offsets are looked up for noon of a date, after the zone setting
 * has been read. The flag for that reading is the only state shared between calls.
 */
#include "qor/date_time.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "qor/exceptions.h"
#include "qor/number_text.h"

namespace qor {

namespace {

constexpr int64_t secondsPerDay = 86400;
// Day count of 1970-01-01 from 1 January of year 0, as GregorianTrait::toDays reckons.
constexpr int64_t daysTo1970 = 719528;

// Entry 0 is a filler so that months 1-12 index directly; the leap day is added where the tables
// are used.
const int monthLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const int daysBeforeMonth[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
const char* const monthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::atomic<bool> timeZonePending{true};

// Rounds down where C++ division rounds towards zero, so that times before 1970 fall on the right
// day: -1 second divided by 86400 gives day -1, not 0.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool fitsYearField(int64_t year) { return year >= INT16_MIN && year <= INT16_MAX; }

int clampToInt(int64_t value)
{
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// The calendar fields of a count of seconds; IllegalDate when the year does not fit a date.
struct SplitTime {
    int day, month;
    int64_t year;
    int64_t secondOfDay;
};

SplitTime splitCheckedTime(int64_t seconds)
{
    SplitTime split{};
    // For -1 second the day is -1, which is 1969-12-31, and the second of the day is -1 + 86400 =
    // 86399, or 23:59:59.
    const int64_t days = floorDiv(seconds, secondsPerDay);
    GregorianTrait::fromDays(days, split.day, split.month, split.year);
    if (!fitsYearField(split.year))
        throw IllegalDate(split.day, split.month, clampToInt(split.year));
    split.secondOfDay = seconds - days * secondsPerDay;
    return split;
}

// The local calendar fields at noon (local time) of the date: no zone changes its
// offset at midday, so this is the offset in force for the day after any night-time change.
struct tm localNoon(const Date& date)
{
    initTimeZone();
    const time_t noonUtc = static_cast<time_t>(date.toDays() * secondsPerDay + secondsPerDay / 2);
    struct tm first{};
    if (!localtime_r(&noonUtc, &first))
        return first;
    // The first lookup, at noon UTC, only supplies an offset to find local noon with: at 7200
    // seconds east, local noon is 10:00 UTC, and the second lookup asks about that moment. If the
    // first lookup fails, the zeroed fields give offset 0 and no summer time.
    const time_t noonLocal = noonUtc - first.tm_gmtoff;
    struct tm second{};
    return localtime_r(&noonLocal, &second) ? second : first;
}

} // namespace

// ---- Calendar rules ---------------------------------------------------------------------

bool GregorianTrait::isLeapYear(int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int GregorianTrait::daysInMonth(int month, int64_t year)
{
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : monthLengths[month];
}

int GregorianTrait::dayOfYear(int day, int month, int64_t year)
{
    if (month < 1 || month > 12)
        return 0;
    // 1 March 2024 is 59 + 1 + 1 = 61, the last 1 being the leap day already passed.
    return daysBeforeMonth[month] + day + (month > 2 && isLeapYear(year) ? 1 : 0);
}

int64_t GregorianTrait::leapDaysBefore(int64_t year)
{
    const int64_t y = year - 1;
    // The final 1 counts year 0. For 1970 this is 492 - 19 + 4 + 1 = 478; for year 0 the rounding
    // down gives -1 + 1 - 1 + 1 = 0.
    return floorDiv(y, 4) - floorDiv(y, 100) + floorDiv(y, 400) + 1;
}

int64_t GregorianTrait::toDays(int day, int month, int64_t year)
{
    // 1 January 1970 gives 1 + 719050 + 478 - 1 - 719528 = 0.
    return dayOfYear(day, month, year) + 365 * year + leapDaysBefore(year) - 1 - daysTo1970;
}

void GregorianTrait::fromDays(int64_t days, int& day, int& month, int64_t& year)
{
    // Counted in 400-year eras of 146097 days from 1 March of year 0, so that the
    // leap day falls at the end of each counted year.
    const int64_t z = days + daysTo1970 - 60;
    const int64_t era = floorDiv(z, 146097);
    const int64_t dayOfEra = z - era * 146097;
    // Takes out the leap days passed so far so that a plain division by 365 gives the year. Day 0
    // has era 4 and dayOfEra 135080, hence (135080 - 92 + 3 - 0) / 365 = 369.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfMarchYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, the month lengths repeat every five months with 153 days in total, which this
    // fraction reproduces without a table. Day 0 has dayOfMarchYear 306, giving month 10 from
    // March and day 306 - 306 + 1 = 1, so January.
    const int64_t monthFromMarch = (5 * dayOfMarchYear + 2) / 153;
    day = static_cast<int>(dayOfMarchYear - (153 * monthFromMarch + 2) / 5 + 1);
    month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February belong to the March year begun the calendar year before, hence the
    // added 1: 369 + 1600 + 1 = 1970.
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// ---- Dates ------------------------------------------------------------------------------

// A move by more days than the field's whole range of years holds cannot give a date;
// refused before the month-by-month walk (and before a negation that could overflow).
template <class Trait>
void BasicDate<Trait>::checkDaySpan(int64_t n) const
{
    constexpr int64_t maxDaySpan = int64_t{65536} * 366;
    if (n > maxDaySpan || n < -maxDaySpan)
        throw IllegalDate(day, month, clampToInt(year + n / 365));
}

template <class Trait>
void BasicDate<Trait>::setFields(int newDay, int newMonth, int64_t newYear)
{
    // Stored silently, a year beyond the field would come back as another year.
    if (!fitsYearField(newYear))
        throw IllegalDate(newDay, newMonth, clampToInt(newYear));
    day = static_cast<uint8_t>(newDay);
    month = static_cast<uint8_t>(newMonth);
    year = static_cast<int16_t>(newYear);
}

template <class Trait>
void BasicDate<Trait>::addDays(int64_t n)
{
    checkDaySpan(n);
    // The span check has already bounded n, so the negation cannot overflow, and the other method
    // gets a positive count and does not call back.
    if (n < 0) {
        subtractDays(-n);
        return;
    }
    int64_t d = day + n;
    int m = month;
    int64_t y = year;
    // Takes off whole months until the day fits: 31 January 2023 plus 30 days starts as day 61,
    // becomes 30 in February, then 2 in March. The fields change only at the end, so a refused
    // year leaves the date as it was.
    for (int length; d > (length = Trait::daysInMonth(m, y));) {
        d -= length;
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    setFields(static_cast<int>(d), m, y);
}

template <class Trait>
void BasicDate<Trait>::subtractDays(int64_t n)
{
    checkDaySpan(n);
    if (n < 0) {
        addDays(-n);
        return;
    }
    int64_t d = day - n;
    int m = month;
    int64_t y = year;
    // Steps to the month before first and then adds that month's length: 1 March 2024 less one day
    // is day 0, then 0 + 29 in February. A day of 0 is resolved this way even when n is 0, whereas
    // addDays(0) keeps it.
    while (d <= 0) {
        if (--m < 1) {
            m = 12;
            --y;
        }
        d += Trait::daysInMonth(m, y);
    }
    setFields(static_cast<int>(d), m, y);
}

template <class Trait>
void BasicDate<Trait>::setFromTime(int64_t seconds)
{
    int d = 0, m = 0;
    int64_t y = 0;
    Trait::fromDays(floorDiv(seconds, secondsPerDay), d, m, y);
    setFields(d, m, y);
}

// The header declares this instantiation extern, so the member code for other sources comes from
// here.
template class BasicDate<GregorianTrait>;

Date::Date(int day, int month, int year)
{
    if (month < 1 || month > 12 || day < 0 || day > GregorianTrait::daysInMonth(month, year) ||
        !fitsYearField(year))
        throw IllegalDate(day, month, year);
    setFields(day, month, year);
}

Time::Time(int hour, int minute, int second)
    : hour(static_cast<uint8_t>(hour)), minute(static_cast<uint8_t>(minute)), second(static_cast<uint8_t>(second))
{
}

// ---- Date-times -------------------------------------------------------------------------

DateTime::DateTime()
{
    struct timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    setFromFileTime(now);
}

DateTime::DateTime(const Date& date, const Time& time, int32_t offset) : Date(date), Time(time), utcOffset(offset) {}

DateTime::DateTime(const struct timespec& fileTime) { setFromFileTime(fileTime); }

void DateTime::setFromFileTime(const struct timespec& fileTime)
{
    const SplitTime split = splitCheckedTime(fileTime.tv_sec);
    setFields(split.day, split.month, split.year);
    second = static_cast<uint8_t>(split.secondOfDay % 60);
    minute = static_cast<uint8_t>(split.secondOfDay / 60 % 60);
    hour = static_cast<uint8_t>(split.secondOfDay / 3600);
    // Comes after setFields because the lookup reads the date. The offset is that of noon on the
    // UTC date, not of the file time's own moment.
    utcOffset = getUtcOffset(*this);
}

// A negative tm_isdst means that the database does not know, and counts as no summer time.
bool DateTime::isSummerTime() const { return localNoon(*this).tm_isdst > 0; }

void DateTime::subtractSeconds(int64_t n)
{
    int64_t m = minute - (n % 3600) / 60;
    // The hour takes the carry from m before the next line reduces m to 0-59. Moving 23:45 by n =
    // -5400 gives m = 75 and h = 23 + 1 + 1 = 25, which ends as 01:15 on the next day.
    int64_t h = hour - n / 3600 + floorDiv(m, 60);
    m -= floorDiv(m, 60) * 60;
    const int64_t dayShift = floorDiv(h, 24);
    h -= dayShift * 24;
    // Comes before the hour and minute are stored, so that an IllegalDate leaves the whole
    // date-time unchanged.
    addDays(dayShift);
    hour = static_cast<uint8_t>(h);
    minute = static_cast<uint8_t>(m);
}

STRING DateTime::toText() const
{
    STRING text = formatNumber(day, 2, '0', 0);
    text.appendChar(' ');
    text.appendText(month <= 12 ? monthNames[month] : "");
    text.appendChar(' ');
    text.appendString(formatNumber(year, 4, '0', 0));
    const uint8_t parts[3] = {hour, minute, second};
    for (int i = 0; i < 3; ++i) {
        text.appendChar(i == 0 ? ' ' : ':');
        text.appendString(formatNumber(parts[i], 2, '0', 0));
    }
    return text;
}

STRING DateTime::toInternetText(int32_t offset) const
{
    STRING text;
    if (offset != 0) {
        DateTime moved(*this);
        // Widened before the negation, which would overflow for the smallest 32-bit offset.
        moved.subtractSeconds(-int64_t{offset});
        text = moved.toText();
    } else {
        text = toText();
    }
    // Hours and minutes are packed into one decimal number: 19800 gives 5 * 100 + 30 = 530,
    // printed as +0530. Both parts carry the offset's sign, so -12600 gives -330 and the absolute
    // value prints as -0330.
    const long hoursAndMinutes = offset / 3600 * 100 + offset % 3600 / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, " %c%04ld", offset < 0 ? '-' : '+', std::labs(hoursAndMinutes));
    text.appendText(zone);
    return text;
}

int64_t DateTime::toSeconds() const
{
    return toDays() * secondsPerDay + hour * 3600 + minute * 60 + second;
}

// ---- Time zone and file times -----------------------------------------------------------

void initTimeZone()
{
    // The exchange hands true to a single caller, so tzset runs once even with several threads. It
    // is called explicitly because localtime_r need not read the zone setting itself.
    if (timeZonePending.exchange(false))
        tzset();
}

int32_t getUtcOffset(const Date& date) { return static_cast<int32_t>(localNoon(date).tm_gmtoff); }

int64_t fileTimeToSeconds(const struct timespec& fileTime)
{
    initTimeZone();
    // For a year that fits, splitting and adding up again give back tv_sec; the round trip serves
    // to raise IllegalDate for the others. Nanoseconds are dropped.
    const SplitTime split = splitCheckedTime(fileTime.tv_sec);
    return GregorianTrait::toDays(split.day, split.month, split.year) * secondsPerDay + split.secondOfDay;
}

int64_t fileTimeToSeconds(time_t fileTime)
{
    struct timespec t{};
    t.tv_sec = fileTime;
    return fileTimeToSeconds(t);
}

} // namespace qor
