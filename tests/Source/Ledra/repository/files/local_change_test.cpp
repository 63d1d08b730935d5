// The local change test of a working copy against its version, in Europe/Berlin (the
// test program's zone) on days of both summer-time changes and on days on either side
// of them; the date-time texts of the questions; the comparison of contents.

#include <gtest/gtest.h>

#include <QLocale>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>

#include "Source/Ledra/repository/files/local_change.h"
#include "qor/file.h"
#include "tests/qor/support.h"

namespace {

using qor_test::TempFolder;
using qor_test::writeBytes;

// Seconds since 1970 of a UTC date and time.
time_t utc(int year, int month, int day, int hour, int minute, int second)
{
    // The empty braces zero the fields not set below, tm_isdst among them. tm_year counts from
    // 1900 and tm_mon from 0, so March 2024 becomes 124 and 2.
    struct tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm reads the fields as UTC. mktime would read them in the program's zone and move each
    // time by one or two hours.
    return ::timegm(&fields);
}

// A version's modification date as it was taken from the file it was added from.
qor::DateTime versionDate(time_t seconds)
{
    struct timespec at{};
    at.tv_sec = seconds;
    return qor::DateTime(at);
}

// A file of size bytes modified at seconds plus nanoseconds.
void place(const std::string& path, std::size_t size, time_t seconds, long nanoseconds = 0)
{
    writeBytes(path, std::string(size, 'x'));
    // The first entry is the access time, the second the modification time. Nanoseconds only count
    // forward from the second, so 3.5 s earlier is written as four seconds less plus 500000000.
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(LocalChangeTest, ChangedBeyondThreeSecondsOrInSize)
{
    ASSERT_STREQ(std::getenv("TZ"), "Europe/Berlin") << "the test program runs in Europe/Berlin";
    // Summer time starts on 31 March 2024 and ends on 27 October 2024.
    const time_t winter = utc(2024, 3, 30, 22, 59, 0);       // 23:59 CET
    // Clocks jump from 02:00 to 03:00 at this instant. Four seconds earlier the local clock showed
    // 01:59:56, so comparing clock readings would give over an hour where 4 s is right.
    const time_t springDay = utc(2024, 3, 31, 1, 0, 0);      // 03:00 CEST, just after the change
    const time_t summer = utc(2024, 7, 1, 10, 0, 0);         // 12:00 CEST
    const time_t autumnBefore = utc(2024, 10, 26, 23, 30, 0); // 01:30 CEST, the hour that comes twice
    // Clocks go back at 01:00 UTC, so this is the second 02:30 of that day; the first was an hour
    // earlier, in CEST.
    const time_t autumnDay = utc(2024, 10, 27, 1, 30, 0);    // 02:30 CET
    const struct {
        const char* name;
        time_t version;
        std::size_t localSize;
        time_t local;
        long nanoseconds;
        bool changed;
        // Signed, the file's time minus the version's: negative when the copy is older.
        int64_t apart;
    } cases[] = {
        {"winter, same time", winter, 100, winter, 0, false, 0},
        {"winter, 3 s later", winter, 100, winter + 3, 0, false, 3},
        {"winter, 4 s later", winter, 100, winter + 4, 0, true, 4},
        {"winter, 3 s earlier", winter, 100, winter - 3, 0, false, -3},
        {"winter, 4 s earlier", winter, 100, winter - 4, 0, true, -4},
        {"winter, 3.9 s later", winter, 100, winter + 3, 900000000, false, 3},
        {"winter, 3.5 s earlier", winter, 100, winter - 4, 500000000, false, -3},
        {"winter, 4.5 s earlier", winter, 100, winter - 5, 500000000, true, -4},
        {"spring change day, 3 s", springDay, 100, springDay + 3, 0, false, 3},
        {"spring change day, 4 s", springDay, 100, springDay - 4, 0, true, -4},
        {"summer, 3 s", summer, 100, summer - 3, 0, false, -3},
        {"summer, 4 s", summer, 100, summer + 4, 0, true, 4},
        {"the repeated hour, 3 s", autumnBefore, 100, autumnBefore + 3, 0, false, 3},
        {"the repeated hour, 4 s", autumnBefore, 100, autumnBefore + 4, 0, true, 4},
        {"autumn change day, 3 s", autumnDay, 100, autumnDay - 3, 0, false, -3},
        {"autumn change day, 4 s", autumnDay, 100, autumnDay + 4, 0, true, 4},
        {"summer, same time, one byte more", summer, 101, summer, 0, true, 0},
        {"summer, same time, one byte less", summer, 99, summer, 0, true, 0},
        {"winter, same time, empty", winter, 0, winter, 0, true, 0},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        place(dir / "copy", c.localSize, c.local, c.nanoseconds);
        // The version's size is 100 in each case, so local sizes of 101, 99 and 0 count as changed
        // even at equal times.
        const LocalChange found = testLocalChange((dir / "copy").c_str(), 100, versionDate(c.version));
        EXPECT_TRUE(found.found);
        EXPECT_EQ(found.size, static_cast<int64_t>(c.localSize));
        EXPECT_EQ(found.secondsApart, c.apart);
        EXPECT_EQ(found.changed, c.changed);
    }
}

TEST(LocalChangeTest, AMissingFileIsChanged)
{
    TempFolder dir;
    // The expected size is 0, yet a file that cannot be found must not pass for an unchanged empty
    // one.
    for (const std::string& path : {dir / "missing", dir / "gone/below", std::string()}) {
        const LocalChange found = testLocalChange(path.c_str(), 0, versionDate(utc(2024, 1, 1, 0, 0, 0)));
        EXPECT_FALSE(found.found) << path;
        EXPECT_TRUE(found.changed) << path;
    }
}

TEST(LocalChangeTest, ReportsTheWriteBit)
{
    TempFolder dir;
    place(dir / "copy", 10, utc(2024, 1, 1, 0, 0, 0));
    // The file is writable when created, so the bit is first taken away and then given back, with
    // a fresh test after each step.
    ASSERT_EQ(qor::setReadOnly((dir / "copy").c_str(), true), 0);
    EXPECT_FALSE(testLocalChange((dir / "copy").c_str(), 10, versionDate(utc(2024, 1, 1, 0, 0, 0))).writable);
    ASSERT_EQ(qor::setReadOnly((dir / "copy").c_str(), false), 0);
    EXPECT_TRUE(testLocalChange((dir / "copy").c_str(), 10, versionDate(utc(2024, 1, 1, 0, 0, 0))).writable);
}

TEST(LocalChangeTest, DateTimeTextsShowLocalTime)
{
    // The default locale holds for the whole process and decides the form of the texts. It is kept
    // here and put back at the end; the checks between are EXPECTs, so a failing one cannot skip
    // that.
    const QLocale systemLocale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        time_t at;
        const char* text;
    } cases[] = {
        {utc(2024, 7, 1, 10, 0, 5), "01.07.24 12:00:05"},
        {utc(2024, 1, 15, 8, 30, 0), "15.01.24 09:30:00"},
        {utc(2024, 3, 31, 1, 0, 0), "31.03.24 03:00:00"},
        {utc(2024, 1, 14, 23, 0, 0), "15.01.24"}, // midnight: the date alone
    };
    // July adds two hours to UTC and January one: 10:00:05 becomes 12:00:05, 08:30 becomes 09:30.
    // 23:00 UTC on 14 January is midnight of the 15th.
    for (const auto& c : cases)
        EXPECT_EQ(qor_test::bytes(localDateTimeText(versionDate(c.at))), c.text);
    QLocale::setDefault(systemLocale);
}

TEST(LocalChangeTest, SameContentByDigest)
{
    TempFolder dir;
    writeBytes(dir / "a", "same bytes");
    writeBytes(dir / "b", "same bytes");
    // Ten bytes like the other two, so size alone cannot tell them apart.
    writeBytes(dir / "c", "other byte");
    EXPECT_TRUE(sameContent((dir / "a").c_str(), (dir / "b").c_str()));
    EXPECT_FALSE(sameContent((dir / "a").c_str(), (dir / "c").c_str()));
    // A missing file raises an error instead of counting as different. Comparing rfind at position
    // 0 with 0 tests only the start of the message.
    EXPECT_EQ(qor_test::outcome([&] { sameContent((dir / "a").c_str(), (dir / "missing").c_str()); }).rfind(
                  "OpenReadError: File Open For Read Failed", 0),
              0u);
}

} // namespace
