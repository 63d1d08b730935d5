// The reminder date as users type and read it, in two time zones with the locale
// pinned: local times in summer and in winter, and around the nights the offset
// changes, stored as their universal seconds and shown back as typed, seconds kept and a fraction dropped, midnight as the date
// alone, a time beyond 2038, and a text that is no date and time; the lenient reading
// of the item dates' notation in three locales; the reminder clock.

#include <gtest/gtest.h>

#include <QLocale>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/reminder_date.h"
#include "Source/Ledra/repository/repository_services.h"
#include "tests/qor/support.h"
#include "tests/support/environment.h"

namespace {

using qor_test::outcome;
using qor_test::ScopedEnvironment;

// The time zone for the object's lifetime, read again by the C library on both ends.
class ScopedZone {
public:
    explicit ScopedZone(const char* name) : zone(std::in_place, "TZ", name) { ::tzset(); }
    ~ScopedZone()
    {
        zone.reset();
        ::tzset();
    }

private:
    std::optional<ScopedEnvironment> zone;
};

// The default locale for the object's lifetime.
class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(previous); }

private:
    QLocale previous;
};

std::string text(const qor::STRING& value) { return value.getText(); }

std::string shown(int64_t seconds)
{
    std::string result;
    const std::string failure = outcome([&] { result = text(reminderDateText(seconds)); });
    return failure == "ok" ? result : failure;
}

int64_t stored(const char* typed)
{
    int64_t seconds = -1;
    EXPECT_EQ(outcome([&] { seconds = reminderDateOfText(typed); }), "ok") << typed;
    return seconds;
}

TEST(ReminderDate, LocalTimesStoreTheirUniversalSecondsAndShowBackAsTyped)
{
    const ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        const char* zone;
        const char* typed;
        int64_t seconds; // worked out apart, as the UTC time of the typed local time
        const char* shownBack;
    } cases[] = {
        {"Europe/Berlin", "15.07.24 14:30:15", 1721046615, "15.07.24 14:30:15"},   // 12:30:15 UTC, summer
        {"Europe/Berlin", "15.01.24 14:30:15", 1705325415, "15.01.24 14:30:15"},   // 13:30:15 UTC, winter
        {"America/New_York", "15.07.24 14:30:15", 1721068215, "15.07.24 14:30:15"}, // 18:30:15 UTC
        {"America/New_York", "15.01.24 14:30:15", 1705347015, "15.01.24 14:30:15"}, // 19:30:15 UTC
        // A fraction of a second is dropped, the seconds stay.
        {"Europe/Berlin", "15.07.24 14:30:15.999", 1721046615, "15.07.24 14:30:15"},
        // Midnight is the date alone, both ways.
        {"Europe/Berlin", "01.07.40", 2224706400, "01.07.40"},
        {"America/New_York", "01.07.40 00:00:00", 2224728000, "01.07.40"},
        // Beyond 2038, and a two-digit year in the coming decades.
        {"Europe/Berlin", "01.07.40 12:00:00", 2224749600, "01.07.40 12:00:00"},
        {"America/New_York", "01.07.2040 12:00", 2224771200, "01.07.40 12:00:00"},
        // Around the nights the offset changes: the local date and the UTC date differ
        // and have different offsets, or the time lies on the change night itself.
        {"America/New_York", "09.03.24 21:00:00", 1710036000, "09.03.24 21:00:00"}, // 02:00 UTC on the 10th, EDT
        {"America/New_York", "02.11.24 21:00:00", 1730595600, "02.11.24 21:00:00"}, // 01:00 UTC on the 3rd, EST
        {"Europe/Berlin", "31.03.24 01:30:00", 1711845000, "31.03.24 01:30:00"},    // CET before the change
        {"Europe/Berlin", "31.03.24 03:30:00", 1711848600, "31.03.24 03:30:00"},    // CEST after it
        {"Europe/Berlin", "27.10.24 00:30:00", 1729981800, "27.10.24 00:30:00"},    // 22:30 UTC the day before
        // The hour the change back repeats reads as its first pass, in summer time.
        {"Europe/Berlin", "27.10.24 02:30:00", 1729989000, "27.10.24 02:30:00"},
        {"America/New_York", "03.11.24 01:30:00", 1730611800, "03.11.24 01:30:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.typed);
        const ScopedZone zone(c.zone);
        EXPECT_EQ(stored(c.typed), c.seconds);
        EXPECT_EQ(shown(c.seconds), c.shownBack);
        EXPECT_EQ(stored(c.shownBack), c.seconds) << "what is shown reads back";
    }
}

TEST(ReminderDate, TheHoursThatAChangeOfOffsetSkipsOrRepeats)
{
    const ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    const ScopedZone zone("Europe/Berlin");
    // 02:30 does not occur on the night clocks go forward: read by winter time, it is
    // the instant shown as 03:30.
    EXPECT_EQ(stored("31.03.24 02:30:00"), 1711848600);
    EXPECT_EQ(shown(1711848600), "31.03.24 03:30:00");
    // The second pass of the repeated hour shows as the first does.
    EXPECT_EQ(shown(1729992600), "27.10.24 02:30:00");
    EXPECT_EQ(shown(1729992600 + 3600), "27.10.24 03:30:00");
}

TEST(ReminderDate, TextsThatAreNoDateAndTimeFailWithTheConversionError)
{
    const ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    const ScopedZone zone("Europe/Berlin");
    for (const char* typed : {"next tuesday", "31.02.24 10:00:00", "15.07.24 25:00:00", "15.07.24 garbage", "14:30:15"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(outcome([&] { reminderDateOfText(typed); }),
                  "DateTimeConvertError: '" + std::string(typed) + "' is not a valid date and time");
    }
    EXPECT_EQ(shown(int64_t{1} << 60).rfind("IllegalDate: Illegal Date: ", 0), 0u) << "no year field holds it";
}

// What users type in the notation of the item dates, read leniently.
TEST(ReminderDate, TheItemDatesNotationReadsLeniently)
{
    const struct {
        QLocale locale;
        const char* typed;
        const char* read; // "y-m-d h:m:s", or "no" for a text that does not read
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "15.07.24 14:30:15", "2024-7-15 14:30:15"},
        {QLocale(QLocale::German, QLocale::Germany), "  5.7.2024   9:05 ", "2024-7-5 9:5:0"},
        {QLocale(QLocale::German, QLocale::Germany), "29.02.24", "2024-2-29 0:0:0"},
        {QLocale(QLocale::German, QLocale::Germany), "29.02.23", "no"},
        {QLocale(QLocale::German, QLocale::Germany), "15.07.24 14", "no"},
        {QLocale(QLocale::German, QLocale::Germany), "", "no"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "7/15/24 2:30:15 PM", "2024-7-15 14:30:15"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "7/15/2024 12:05 am", "2024-7-15 0:5:0"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "15/7/24", "no"},
        {QLocale::c(), "15 Jul 2024 14:30:15", "2024-7-15 14:30:15"},
        {QLocale::c(), "15 Jul 2024", "2024-7-15 0:0:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + " '" + c.typed + "'");
        const ScopedLocale locale(c.locale);
        qor::vcl::LocalDateTime value;
        const bool read = readItemDateText(c.typed, value);
        const std::string got = read ? std::to_string(value.year) + "-" + std::to_string(value.month) + "-" +
                                           std::to_string(value.day) + " " + std::to_string(value.hour) + ":" +
                                           std::to_string(value.minute) + ":" + std::to_string(value.second)
                                     : "no";
        EXPECT_EQ(got, c.read);
    }
}

// An export formats its dates once per second it meets: the instants of one second
// show one text, the exact midnight its date alone, the rest of its second the time.
TEST(ReminderDate, AnExportsDatesReadAsEachAloneReads)
{
    const double noon = itemDateOf({2026, 12, 25, 12, 34, 56, 0});
    const double midnight = itemDateOf({2026, 12, 25, 0, 0, 0, 0});
    const double early = itemDateOf({1899, 12, 29, 23, 59, 59, 0}); // before day zero
    constexpr double millisecond = 1.0 / 86400000.0;
    const double dates[] = {noon + 500 * millisecond, noon, noon + 999 * millisecond, noon + 1000 * millisecond,
                            midnight + 500 * millisecond, midnight, midnight + millisecond, midnight - millisecond,
                            early + 999 * millisecond, early + 1500 * millisecond, early, early + 1000 * millisecond};
    std::vector<std::string> alone;
    for (const double date : dates)
        alone.push_back(qor_test::bytes(itemDateText(date)));
    EXPECT_EQ(alone[4].rfind(alone[5] + " ", 0), 0u) << alone[5] << ": the date alone, " << alone[4];
    EXPECT_GT(alone[4].size(), alone[5].size() + 1);
    EXPECT_NE(alone[3], alone[1]);
    const ItemDateTexts scope;
    for (std::size_t i = 0; i < std::size(dates); ++i)
        EXPECT_EQ(qor_test::bytes(itemDateText(dates[i])), alone[i]) << i;
}

TEST(ReminderDate, TheClockIsTheInstalledOneElseTheSystems)
{
    const int64_t before = std::time(nullptr);
    const int64_t now = reminderClockNow();
    EXPECT_GE(now, before);
    EXPECT_LE(now, std::time(nullptr));
    const ReminderClockInstaller fixed([] { return int64_t{2224749600}; });
    EXPECT_EQ(reminderClockNow(), 2224749600);
}

} // namespace
