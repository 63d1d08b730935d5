#pragma once
// Calendar types: a Gregorian date, a time of day, and a date-time in UTC that also
// carries the offset of local time from UTC for its date. Offsets come from the
// system's time-zone database; day numbers are 64-bit, so dates are not tied to the
// range of a 32-bit time_t.

#include <cstdint>
#include <ctime>

#include "qor/string.h"

namespace qor {

class DynamicVar;

// The calendar rules.
struct GregorianTrait {
    static bool isLeapYear(int64_t year);
    // 28-31; 0 for a month outside 1-12.
    static int daysInMonth(int month, int64_t year);
    // 1-366; 0 for a month outside 1-12. The day itself is not checked.
    static int dayOfYear(int day, int month, int64_t year);
    // Leap days in the years before year, reckoned from year 0 (itself a leap year).
    static int64_t leapDaysBefore(int64_t year);
    // Days since 1970-01-01 of a date; the day may be 0 (the last day of the month before).
    static int64_t toDays(int day, int month, int64_t year);
    // The date of a day number: month 1-12 and day 1-31 always.
    static void fromDays(int64_t days, int& day, int& month, int64_t& year);
};

template <class Trait>
class BasicDate {
public:
    // The field order is part of the layout that dynamic values and records rely on.
    uint8_t month = 1;
    uint8_t day = 1;
    int16_t year = 1970;

    // Moves forward n days (back for a negative n).
    void addDays(int64_t n);
    // Moves back n days (forward for a negative n).
    void subtractDays(int64_t n);
    // The date of a count of seconds since 1970-01-01 00:00 UTC (negative before it).
    // IllegalDate when the year does not fit the field.
    void setFromTime(int64_t seconds);
    // Days since 1970-01-01.
    int64_t toDays() const { return Trait::toDays(day, month, year); }

protected:
    BasicDate() = default;
    void checkDaySpan(int64_t n) const;
    void setFields(int newDay, int newMonth, int64_t newYear);
};

extern template class BasicDate<GregorianTrait>;

class Date : public BasicDate<GregorianTrait> {
public:
    // Throws IllegalDate for a month outside 1-12, a day beyond the month's length or
    // below 0, or a year that the field cannot hold. A day of 0 is accepted.
    Date(int day, int month, int year);
    // The variable's date, or today's (defined with the dynamic values).
    explicit Date(const DynamicVar& value);

protected:
    Date() = default;
};

class Time {
public:
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;

    // Not checked.
    Time(int hour, int minute, int second);
    // The variable's time, or the current local time (defined with the dynamic values).
    explicit Time(const DynamicVar& value);

protected:
    Time() = default;
};

class DateTime : public Date, public Time {
public:
    // Seconds that local time is ahead of UTC on this date.
    int32_t utcOffset = 0;

    // The clock's current UTC date and time and the local offset for that date.
    DateTime();
    DateTime(const Date& date, const Time& time, int32_t offset);
    // A file time: UTC date and time and the local offset for that date. Throws
    // IllegalDate when the year does not fit the date's field.
    explicit DateTime(const struct timespec& fileTime);

    // Whether the time-zone database has daylight-saving time in force on the date.
    bool isSummerTime() const;
    // Moves back by the whole minutes of n (forward for a negative n); the seconds
    // field and n's leftover seconds stay as they are.
    void subtractSeconds(int64_t n);
    // "dd Mon yyyy hh:mm:ss".
    STRING toText() const;
    // The text moved forward by offset, then " +hhmm" (or " -hhmm").
    STRING toInternetText(int32_t offset) const;
    // Seconds since 1970-01-01 00:00 UTC of the date and time; the offset takes no part.
    int64_t toSeconds() const;

private:
    void setFromFileTime(const struct timespec& fileTime);
};

// Reads the zone setting on the first call in the process; later calls do nothing.
void initTimeZone();

// The offset of local time from UTC, in seconds east, in force at noon (local time)
// of the date.
int32_t getUtcOffset(const Date& date);

// Seconds since 1970-01-01 00:00 UTC of a file time; no zone offset is applied.
// Throws IllegalDate when the time lies outside the years a date can hold.
int64_t fileTimeToSeconds(const struct timespec& fileTime);
int64_t fileTimeToSeconds(time_t fileTime);

} // namespace qor
