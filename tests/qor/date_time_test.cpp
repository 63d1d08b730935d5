/*
 * Checks the calendar arithmetic, the conversions between dates and seconds since 1970, the date
 * texts and the time-zone offsets. Most tests run a table of cases and compare results as text
 * through the show overloads, so that a failure prints a readable date. One test walks day by day
 * through two centuries with the C library's gmtime_r as its reference. The zone tests switch the
 * TZ setting of the whole process, which their fixture puts back after each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "qor/date_time.h"
#include "qor/exceptions.h"
#include "tests/qor/support.h"

namespace {

using qor_test::outcome;
using qor::Date;
using qor::DateTime;
using qor::GregorianTrait;
using qor::Time;

// Holds a date unchecked, so a table can also list dates that the Date constructor refuses, such
// as 30.2.2009.
struct Ymd {
    int day, month, year;
};

// Numbers are written without leading zeros, as in 1.2.2009, and in the same form as for Ymd, so
// results and expectations compare directly.
std::string show(const Date& d)
{
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year);
}

// This form is also the one the IllegalDate message ends with, which the constructor test relies
// on.
std::string show(const Ymd& d)
{
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year);
}

// The cast selects the overload for Date; without it the function would call itself without end.
std::string show(const DateTime& dt)
{
    return show(static_cast<const Date&>(dt)) + " " + std::to_string(dt.hour) + ":" + std::to_string(dt.minute) + ":" +
           std::to_string(dt.second);
}

// The offset is only stored beside the fields and does not shift them: 10:00 with an offset of
// 3600 still shows as 10:00.
DateTime makeDateTime(Ymd d, int hour, int minute, int second, int32_t offset = 0)
{
    return DateTime(Date(d.day, d.month, d.year), Time(hour, minute, second), offset);
}

// The fraction is the largest there is, so code that rounded up instead of dropping it would be
// off by one second. For -1 the moment lies just a nanosecond before 1970 and must still count as
// second -1.
struct timespec fileTime(int64_t seconds)
{
    struct timespec t{};
    t.tv_sec = static_cast<time_t>(seconds);
    t.tv_nsec = 999999999;
    return t;
}

// The C library's own reading of a count of seconds, as the independent reference.
Ymd systemDate(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    struct tm fields{};
    gmtime_r(&t, &fields);
    // The C library counts months from 0 and years from 1900.
    return {fields.tm_mday, fields.tm_mon + 1, fields.tm_year + 1900};
}

TEST(Calendar, DaysInMonthAndDayOfYear)
{
    struct Case {
        int month;
        int year;
        int days;
    };
    // Years divisible by 100 are leap years only when 400 divides them too: 2000 is one, 1900 and
    // 2100 are not. A month outside 1 to 12 has 0 days.
    const Case lengths[] = {{2, 2000, 29}, {2, 1900, 28}, {2, 2004, 29}, {2, 2100, 28}, {2, 2009, 28},
                            {13, 2004, 0}, {0, 2004, 0},  {4, 2009, 30}, {12, 2009, 31}, {-1, 2009, 0}};
    for (const Case& c : lengths)
        EXPECT_EQ(GregorianTrait::daysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;

    struct DayCase {
        Ymd date;
        int dayOfYear;
    };
    // 1 March 2004 is day 31 + 29 + 1 = 61, a day later than in 2003. A month out of range gives
    // 0, but the day is not checked against its month: 40 January gives 40.
    const DayCase days[] = {{{1, 3, 2004}, 61}, {{1, 3, 2003}, 60}, {{31, 12, 2004}, 366}, {{31, 12, 2100}, 365},
                            {{1, 1, 2009}, 1},  {{29, 2, 2008}, 60}, {{1, 13, 2009}, 0},    {{40, 1, 2009}, 40}};
    for (const DayCase& c : days)
        EXPECT_EQ(GregorianTrait::dayOfYear(c.date.day, c.date.month, c.date.year), c.dayOfYear) << show(c.date);
}

TEST(Date, ConstructorRejectsImpossibleDates)
{
    // The year 40000 does not fit the 16-bit field; narrowed before the check, it would pass as
    // -25536.
    const Ymd rejected[] = {{30, 2, 2009}, {1, 13, 2009}, {1, 0, 2009},  {29, 2, 2100},
                            {32, 1, 2009}, {31, 4, 2009}, {-1, 1, 2009}, {1, 1, 40000}};
    for (const Ymd& d : rejected)
        EXPECT_EQ(outcome([&] { Date date(d.day, d.month, d.year); }), "IllegalDate: Illegal Date: " + show(d));
    // Day 0 is accepted, as are years before 1; day -1 is not.
    const Ymd accepted[] = {{0, 2, 2009}, {29, 2, 2000}, {29, 2, 2004}, {31, 12, 2009}, {1, 1, 1}, {15, 6, -44}};
    for (const Ymd& d : accepted) {
        const Date date(d.day, d.month, d.year);
        EXPECT_EQ(show(date), show(d));
    }
}

// Pins the memory layout: one byte for the month, one for the day, then a 16-bit year. Code that
// reads or writes a Date as raw bytes would break if the fields were reordered or widened.
TEST(Date, FieldsLieInTheOrderMonthDayYear)
{
    static_assert(sizeof(Date) == 4);
    const Date date(13, 2, 2009);
    unsigned char bytes[4];
    std::memcpy(bytes, &date, sizeof bytes);
    int16_t year;
    // The year is copied into an int16_t rather than compared byte by byte, so the check holds for
    // either byte order.
    std::memcpy(&year, bytes + 2, sizeof year);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 13);
    EXPECT_EQ(year, 2009);
}

TEST(Date, SetFromTime)
{
    struct Case {
        int64_t seconds;
        Ymd expected;
    };
    // Day 1095 is still 31.12.1972 because 1972 has 366 days: 730 + 366 = 1096 begins 1973.
    // Negative counts must round down: -1 and -86400 are the last and first second of 31.12.1969,
    // while division towards zero would put -1 on 1.1.1970. The pair around 2147483648 crosses the
    // limit of a signed 32-bit count.
    const Case cases[] = {
        {0, {1, 1, 1970}},
        {730 * 86400LL, {1, 1, 1972}},
        {1095 * 86400LL, {31, 12, 1972}},
        {1096 * 86400LL, {1, 1, 1973}},
        {1234567890, {13, 2, 2009}},
        {86399, {1, 1, 1970}},
        {-1, {31, 12, 1969}},
        {-86400, {31, 12, 1969}},
        {-86401, {30, 12, 1969}},
        {2147483647, {19, 1, 2038}},
        {2147483648LL, {19, 1, 2038}},
        {4102444800LL, {1, 1, 2100}},
        {-2208988800LL, {1, 1, 1900}},
        {951782400, {29, 2, 2000}},
    };
    for (const Case& c : cases) {
        Date date(1, 1, 2000);
        date.setFromTime(c.seconds);
        EXPECT_EQ(show(date), show(c.expected)) << c.seconds;
    }
}

TEST(Date, AddAndSubtractDays)
{
    struct Case {
        Ymd start;
        int64_t days; // added; subtracting it again must lead back
        Ymd expected;
    };
    // From 1900 to 2100 there are 200 years with 49 leap days, 200 * 365 + 49 = 73049. A negative
    // count moves back when added.
    const Case cases[] = {
        {{31, 12, 2008}, 1, {1, 1, 2009}},   {{29, 2, 2004}, 1, {1, 3, 2004}},
        {{28, 2, 2100}, 1, {1, 3, 2100}},    {{28, 2, 2000}, 1, {29, 2, 2000}},
        {{28, 2, 2009}, 1, {1, 3, 2009}},    {{31, 1, 2009}, 30, {2, 3, 2009}},
        {{1, 1, 2009}, 365, {1, 1, 2010}},   {{1, 1, 2008}, 366, {1, 1, 2009}},
        {{30, 4, 2009}, 0, {30, 4, 2009}},   {{1, 1, 1900}, 73049, {1, 1, 2100}},
        {{31, 12, 1969}, -365, {31, 12, 1968}},
    };
    for (const Case& c : cases) {
        Date date(c.start.day, c.start.month, c.start.year);
        date.addDays(c.days);
        EXPECT_EQ(show(date), show(c.expected)) << show(c.start) << " + " << c.days;
        date.subtractDays(c.days);
        EXPECT_EQ(show(date), show(c.start)) << show(c.expected) << " - " << c.days;
    }

    // Day 0 stands for the last day of the month before: 0.2.2009 is 31 January, so one day more
    // is 1 February. Likewise 0.3.2004 is 29 February, and one day less is the 28th.
    Date zeroDay(0, 2, 2009);
    zeroDay.addDays(1);
    EXPECT_EQ(show(zeroDay), "1.2.2009");
    Date zeroDayBack(0, 3, 2004);
    zeroDayBack.subtractDays(1);
    EXPECT_EQ(show(zeroDayBack), "28.2.2004");

    // Leaving the years a date can hold is an error, never a wrapped year.
    Date last(31, 12, 32767);
    // 32767 is the largest year a 16-bit field holds. The date must keep its old value after the
    // exception, here and in the loop below.
    EXPECT_THROW(last.addDays(1), qor::IllegalDate);
    EXPECT_EQ(show(last), "31.12.32767");
    // The two extremes overflow 64-bit arithmetic when a day count is added to them or INT64_MIN
    // is negated, so they must be caught before that. 2^40 days do not overflow it but still lead
    // far beyond the last year.
    for (int64_t huge : {INT64_MIN, INT64_MAX, int64_t{1} << 40}) {
        Date date(1, 1, 2000);
        EXPECT_THROW(date.addDays(huge), qor::IllegalDate) << huge;
        EXPECT_THROW(date.subtractDays(huge), qor::IllegalDate) << huge;
        EXPECT_EQ(show(date), "1.1.2000");
    }
}

// Every day from 1900 to 2100 through the conversions and back, checked against the C
// library's own calendar.
TEST(Date, EveryDayFrom1900To2100)
{
    Date walker(1, 1, 1900);
    // 70 years with 17 leap days lie between: 70 * 365 + 17 = 25567.
    int64_t days = -25567; // 1900-01-01 counted from 1970-01-01
    int checked = 0;
    while (walker.year <= 2100) {
        const int64_t seconds = days * 86400 + 45296; // 12:34:56 UTC
        const Ymd reference = systemDate(seconds);
        // An assertion, not an expectation: the walker is carried from day to day by addDays, so
        // one wrong step would make every later day fail as well.
        ASSERT_EQ(show(walker), show(reference)) << "day " << days;
        ASSERT_EQ(walker.toDays(), days) << show(walker);

        Date fromSeconds(1, 1, 2000);
        fromSeconds.setFromTime(seconds);
        ASSERT_EQ(show(fromSeconds), show(reference)) << "day " << days;

        const DateTime dateTime(walker, Time(12, 34, 56), 0);
        ASSERT_EQ(dateTime.toSeconds(), seconds) << show(walker);
        ASSERT_EQ(qor::fileTimeToSeconds(fileTime(seconds)), seconds) << show(walker);

        Date next(walker);
        next.addDays(1);
        Date back(next);
        back.subtractDays(1);
        ASSERT_EQ(show(back), show(walker));
        // Taking over `next` makes each day's result the start of the following one, so the whole
        // walk depends on addDays crossing every month and year end correctly.
        walker = next;
        ++days;
        ++checked;
    }
    // 201 * 365 + 49 = 73414; the count shows that the loop did not end early or skip a day.
    EXPECT_EQ(checked, 73414); // 201 years, 49 of them leap years
}

TEST(DateTime, SubtractSecondsMovesWholeMinutes)
{
    struct Case {
        Ymd date;
        int hour, minute, second;
        int64_t n;
        const char* expected;
    };
    // The part below a minute is cut off towards zero and the seconds field stays as it is: 59
    // moves nothing, 61 goes from 10:00:30 to 9:59:30, and -90 goes forward by one minute only. A
    // negative count adds time.
    const Case cases[] = {
        {{1, 1, 2009}, 0, 30, 15, 3600, "31.12.2008 23:30:15"},
        {{31, 12, 2008}, 23, 30, 15, -3600, "1.1.2009 0:30:15"},
        {{28, 2, 2004}, 23, 0, 0, -7200, "29.2.2004 1:0:0"},
        {{28, 2, 2100}, 23, 30, 0, -3600, "1.3.2100 0:30:0"},
        {{1, 3, 2004}, 0, 10, 0, 1200, "29.2.2004 23:50:0"},
        {{31, 1, 2009}, 23, 59, 59, -60, "1.2.2009 0:0:59"},
        {{10, 5, 2009}, 10, 0, 30, 59, "10.5.2009 10:0:30"},
        {{10, 5, 2009}, 10, 0, 30, 61, "10.5.2009 9:59:30"},
        {{10, 5, 2009}, 10, 0, 30, -90, "10.5.2009 10:1:30"},
        {{10, 5, 2009}, 10, 0, 30, 400 * 86400LL, "5.4.2008 10:0:30"},
        {{1, 1, 1970}, 0, 0, 0, 5400, "31.12.1969 22:30:0"},
    };
    for (const Case& c : cases) {
        // The nonzero offset shows that the call neither applies it to the fields nor changes it.
        DateTime dt = makeDateTime(c.date, c.hour, c.minute, c.second, 3600);
        dt.subtractSeconds(c.n);
        EXPECT_EQ(show(dt), c.expected) << show(c.date) << " - " << c.n;
        EXPECT_EQ(dt.utcOffset, 3600);
    }
}

TEST(DateTime, Texts)
{
    struct Case {
        DateTime value;
        std::string text;
    };
    // The year is filled up to four digits, so 999 becomes 0999.
    const Case plain[] = {
        {makeDateTime({1, 1, 2009}, 5, 6, 7), "01 Jan 2009 05:06:07"},
        {makeDateTime({31, 12, 999}, 23, 59, 59), "31 Dec 0999 23:59:59"},
        {makeDateTime({29, 2, 2004}, 12, 0, 0), "29 Feb 2004 12:00:00"},
        {makeDateTime({15, 7, 1960}, 0, 0, 0), "15 Jul 1960 00:00:00"},
    };
    for (const Case& c : plain)
        EXPECT_EQ(std::string(c.value.toText().getText()), c.text);

    struct InternetCase {
        DateTime value;
        int32_t offset;
        std::string text;
    };
    // The fields are taken as UTC and the offset is added to them before printing, which can
    // change the day, month or year: 1:00 on 1 January with -5400 seconds becomes 23:30 on 31
    // December, marked -0130.
    const InternetCase internet[] = {
        {makeDateTime({29, 3, 2009}, 10, 0, 0), 7200, "29 Mar 2009 12:00:00 +0200"},
        {makeDateTime({1, 1, 2009}, 5, 6, 7), 0, "01 Jan 2009 05:06:07 +0000"},
        {makeDateTime({1, 1, 2009}, 1, 0, 0), -5400, "31 Dec 2008 23:30:00 -0130"},
        {makeDateTime({31, 12, 2008}, 23, 30, 0), 3600, "01 Jan 2009 00:30:00 +0100"},
        {makeDateTime({28, 2, 2009}, 20, 0, 9), 19800, "01 Mar 2009 01:30:09 +0530"},
        {makeDateTime({1, 3, 2009}, 5, 0, 0), -36000, "28 Feb 2009 19:00:00 -1000"},
    };
    for (const InternetCase& c : internet) {
        // The offset printed is the argument; the value's own is 0 in all these cases.
        EXPECT_EQ(std::string(c.value.toInternetText(c.offset).getText()), c.text);
    }
}

TEST(DateTime, FileTimesBeyondThe32BitRange)
{
    // 3723 seconds are 1:02:03, so the 2100 case checks a time of day as well as a date.
    const int64_t seconds[] = {-315619200 /* 1960 */, 4102444800LL + 3723 /* 2100 */, 0, -1, -2208988800LL};
    for (int64_t s : seconds) {
        EXPECT_EQ(qor::fileTimeToSeconds(fileTime(s)), s);
        EXPECT_EQ(qor::fileTimeToSeconds(static_cast<time_t>(s)), s);
        const DateTime dt(fileTime(s));
        EXPECT_EQ(show(static_cast<const Date&>(dt)), show(systemDate(s))) << s;
        EXPECT_EQ(dt.toSeconds(), s);
    }
    // 40000 years either way from 1970 pass both ends of the 16-bit year. The last count would
    // overflow nothing in 64 bits by itself, but its year is far out of range too.
    const int64_t unrepresentable[] = {INT64_C(40000) * 366 * 86400, -INT64_C(40000) * 366 * 86400, INT64_MAX / 2};
    for (int64_t s : unrepresentable) {
        EXPECT_THROW(qor::fileTimeToSeconds(fileTime(s)), qor::IllegalDate) << s;
        // The braces matter: with parentheses the statement would declare a variable named
        // fileTime instead of constructing a DateTime from its result.
        EXPECT_THROW(DateTime{fileTime(s)}, qor::IllegalDate) << s;
    }
}

TEST(DateTime, ClockGivesUtcWithTheOffsetOfItsDate)
{
    // The bounds come from the clock that DateTime reads: time() reads a coarser one,
    // which can still show the second before.
    const auto seconds = [] {
        timespec clock{};
        clock_gettime(CLOCK_REALTIME, &clock);
        return clock.tv_sec;
    };
    const time_t before = seconds();
    // Taken between two readings of the clock, so the bounds hold even if the second changes
    // meanwhile.
    const DateTime now;
    const time_t after = seconds();
    EXPECT_GE(now.toSeconds(), before);
    EXPECT_LE(now.toSeconds(), after);
    EXPECT_EQ(now.utcOffset, qor::getUtcOffset(now));
}

// Runs a test in a named zone of the system's time-zone database and restores the
// previous setting afterwards.
class TimeZoneTest : public ::testing::Test {
protected:
    // Runs after a skipped or failed test too, so a zone never leaks into the tests that follow.
    void TearDown() override
    {
        if (!changed)
            return;
        // A variable that was not set has to be removed again; setting it to an empty text would
        // not restore that state.
        if (saved)
            setenv("TZ", saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // Empty when the zone is in force; else the database file that is missing, and the
    // caller skips the test.
    std::string useZone(const std::string& zone)
    {
        // An empty TZDIR counts as not set.
        const char* dir = std::getenv("TZDIR");
        const std::string file = std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + zone;
        struct stat info{};
        // The file is looked for first because the C library reports no error for an unknown zone
        // name and may simply go on with UTC, which would look like wrong offsets.
        if (stat(file.c_str(), &info) != 0)
            return file;
        // Only the first call saves the setting. A test may switch zones many times, and saving
        // again would keep one of its own zones as the original.
        if (!changed) {
            const char* old = std::getenv("TZ");
            // The text is copied because the pointer from getenv may no longer be valid after
            // setenv.
            if (old)
                saved = old;
            changed = true;
        }
        setenv("TZ", zone.c_str(), 1);
        // Makes the C library take up the new zone at once, since not every conversion function
        // rereads TZ by itself.
        tzset();
        return {};
    }

private:
    bool changed = false;
    // Without a value when TZ was not set at all, which differs from being set to an empty text.
    std::optional<std::string> saved;
};

TEST_F(TimeZoneTest, OffsetsAndSummerTimeFromTheDatabase)
{
    struct Case {
        const char* zone;
        Ymd date;
        int32_t offset;
        bool summer;
    };
    // The cases sit on both sides of each change. On 31.10.2009 Berlin is back on winter time
    // while New York still has summer time until the next day, so a single rule for both zones
    // would fail.
    const Case cases[] = {
        {"Europe/Berlin", {15, 1, 2009}, 3600, false},
        {"Europe/Berlin", {15, 7, 2009}, 7200, true},
        {"Europe/Berlin", {28, 3, 2009}, 3600, false},
        {"Europe/Berlin", {29, 3, 2009}, 7200, true}, // the change happens that night
        {"Europe/Berlin", {24, 10, 2009}, 7200, true},
        {"Europe/Berlin", {25, 10, 2009}, 3600, false},
        {"Europe/Berlin", {31, 10, 2009}, 3600, false},
        {"Europe/Berlin", {15, 7, 1960}, 3600, false}, // no summer time in Germany then
        {"Europe/Berlin", {15, 7, 2100}, 7200, true},
        {"America/New_York", {7, 3, 2009}, -18000, false},
        {"America/New_York", {8, 3, 2009}, -14400, true},
        {"America/New_York", {31, 10, 2009}, -14400, true},
        {"America/New_York", {1, 11, 2009}, -18000, false},
        {"America/New_York", {1, 4, 2006}, -18000, false}, // the rule before 2007
        {"America/New_York", {2, 4, 2006}, -14400, true},
        {"America/New_York", {29, 3, 2009}, -14400, true},
        {"America/New_York", {15, 1, 2100}, -18000, false},
        {"Asia/Kolkata", {15, 7, 2009}, 19800, false},
        {"UTC", {15, 7, 2009}, 0, false},
        {"UTC", {29, 3, 2009}, 0, false},
    };
    for (const Case& c : cases) {
        // Skipping leaves the whole test, so the remaining zones are not tried either.
        if (const std::string missing = useZone(c.zone); !missing.empty())
            GTEST_SKIP() << "time-zone database missing, cannot check offsets: no file " << missing;
        // Noon UTC lies hours after the change on each changing day: in New York the clocks move
        // at 7:00 UTC in spring and 6:00 UTC in autumn.
        const DateTime dt = makeDateTime(c.date, 12, 0, 0);
        EXPECT_EQ(qor::getUtcOffset(dt), c.offset) << c.zone << " " << show(c.date);
        EXPECT_EQ(dt.isSummerTime(), c.summer) << c.zone << " " << show(c.date);
    }
}

TEST_F(TimeZoneTest, FileTimeCarriesTheOffsetOfItsDate)
{
    if (const std::string missing = useZone("Europe/Berlin"); !missing.empty())
        GTEST_SKIP() << "time-zone database missing, cannot check offsets: no file " << missing;
    struct Case {
        int64_t seconds;
        int32_t offset;
        const char* internetText;
    };
    // Summer and winter dates stand side by side, so an offset taken from the current date instead
    // of the file's would fail at least one of them. In the first case 12:00 UTC plus 7200 seconds
    // prints as 14:00.
    const Case cases[] = {
        {1247659200, 7200, "15 Jul 2009 14:00:00 +0200"},   // 2009-07-15 12:00 UTC
        {1231977600, 3600, "15 Jan 2009 01:00:00 +0100"},   // 2009-01-15 00:00 UTC
        {-299160000, 3600, "09 Jul 1960 13:00:00 +0100"},    // 1960-07-09 12:00 UTC
        {4118904000LL, 7200, "10 Jul 2100 14:00:00 +0200"}, // 2100-07-10 12:00 UTC
    };
    for (const Case& c : cases) {
        const DateTime dt(fileTime(c.seconds));
        EXPECT_EQ(dt.utcOffset, c.offset) << c.seconds;
        // Passing the stored offset back prints the file's time as local time in the zone.
        EXPECT_EQ(std::string(dt.toInternetText(dt.utcOffset).getText()), c.internetText);
    }
}

} // namespace
