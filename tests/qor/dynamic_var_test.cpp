/*
 * Checks how a DynamicVar carries text, numbers, dates and times, and how it passes them to
 * STRING, Date and Time. The tests tell the kinds apart by getType() and read the usage count in a
 * STRING's buffer to see when text is shared and when it is let go. Asking for a form that a value
 * lacks ends in one of two ways: a date or time throws when asked for text, while toDate() and
 * toTime() on a value of another kind give the current local clock. Clock results are therefore
 * compared with readings taken before and after the call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

#include "qor/dynamic_var.h"
#include "qor/exceptions.h"
#include "tests/qor/support.h"

namespace {

using qor_test::outcome;
using qor::Date;
using qor::DynamicVar;
using qor::STRING;
using qor::Time;

// A string without a buffer counts as 0, so an empty STRING can be passed as well.
int usageOf(const STRING& s) { return s.getBuffer() ? s.getBuffer()->usage : 0; }

std::string text(const STRING& s) { return s.getText(); }

// Numbers are not padded, so expected texts must be written like "1.1.2000", not "01.01.2000".
std::string show(const Date& d)
{
    return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year);
}

std::string show(const Time& t)
{
    return std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second);
}

struct tm localNow()
{
    const time_t now = time(nullptr);
    struct tm fields{};
    // The local zone matters: the library's dates and times are compared with these fields, and a
    // UTC reading would differ by the zone's offset.
    localtime_r(&now, &fields);
    return fields;
}

TEST(DynamicVar, TextForms)
{
    struct Case {
        DynamicVar value;
        int32_t type;
        const char* text;
    };
    // The integer widths and signs all share type 2. Doubles show up to 15 digits after the point
    // with trailing zeros dropped: 3.0 becomes "3" but keeps type 3, and 1234.5678 shows the
    // rounding of its binary form.
    const Case cases[] = {
        {DynamicVar(), 0, ""},
        {DynamicVar("abc"), 1, "abc"},
        {DynamicVar(STRING("x y")), 1, "x y"},
        {DynamicVar(""), 1, ""},
        {DynamicVar(-5), 2, "-5"},
        {DynamicVar(0), 2, "0"},
        {DynamicVar(int64_t{10000000000}), 2, "10000000000"},
        {DynamicVar(std::numeric_limits<int64_t>::min()), 2, "-9223372036854775808"},
        {DynamicVar(std::numeric_limits<int32_t>::min()), 2, "-2147483648"},
        {DynamicVar(std::numeric_limits<uint32_t>::max()), 2, "4294967295"},
        {DynamicVar(std::size_t{12}), 2, "12"},
        {DynamicVar(2.5), 3, "2.5"},
        {DynamicVar(3.0), 3, "3"},
        {DynamicVar(0.1), 3, "0.1"},
        {DynamicVar(1.0 / 3.0), 3, "0.333333333333333"},
        {DynamicVar(1234.5678), 3, "1234.567800000000034"},
        {DynamicVar(-0.5), 3, "-0.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.getType(), c.type) << c.text;
        EXPECT_EQ(text(c.value.toString()), c.text);
        // The earlier text makes the empty value a real test: assigning it must leave "", not
        // "previous".
        STRING assigned("previous");
        assigned.assignDynamicVar(c.value);
        EXPECT_EQ(text(assigned), c.text);
    }
}

TEST(DynamicVar, DatesAndTimesHaveNoTextForm)
{
    const DynamicVar values[] = {DynamicVar(Date(29, 2, 2008)), DynamicVar(Time(23, 59, 58))};
    for (const DynamicVar& value : values) {
        const int32_t type = value.getType();
        EXPECT_EQ(outcome([&] { value.toString(); }), "InvalidConversionError: Invalid Conversion") << "type " << type;
        // The throw must come before the target is changed, so the old text is still there
        // afterwards.
        STRING target("kept");
        EXPECT_THROW(target.assignDynamicVar(value), qor::InvalidConversionError);
        EXPECT_EQ(text(target), "kept");
        EXPECT_EQ(value.getType(), type);
    }
    EXPECT_EQ(show(values[0].toDate()), "29.2.2008");
    EXPECT_EQ(show(values[1].toTime()), "23:59:58");
}

TEST(DynamicVar, TextSharesTheBuffer)
{
    const STRING original("abc");
    ASSERT_EQ(usageOf(original), 1);
    DynamicVar value(original);
    EXPECT_EQ(usageOf(original), 2);

    const STRING out = value.toString();
    EXPECT_EQ(out.getBuffer(), original.getBuffer());
    EXPECT_EQ(usageOf(original), 3);

    DynamicVar copy(value);
    EXPECT_EQ(usageOf(original), 4);
    // Self-assignment must not release the buffer before taking it again; type and count stay as
    // they were.
    copy = copy;
    EXPECT_EQ(copy.getType(), 1);
    EXPECT_EQ(usageOf(original), 4);

    STRING assigned;
    assigned.assignDynamicVar(value);
    EXPECT_EQ(assigned.getBuffer(), original.getBuffer());

    value.clear();
    copy.clear();
    EXPECT_EQ(value.getType(), 0);
    // The count had reached 5 with the assigned string. Clearing two variables leaves original,
    // out and assigned.
    EXPECT_EQ(usageOf(original), 3);
    EXPECT_EQ(text(original), "abc");
}

TEST(DynamicVar, AssigningReleasesTheOldText)
{
    const STRING owned("owned text");
    const DynamicVar replacements[] = {DynamicVar(Date(29, 2, 2008)), DynamicVar(Time(1, 2, 3)), DynamicVar(7),
                                       DynamicVar(1.5), DynamicVar("other"), DynamicVar()};
    for (const DynamicVar& replacement : replacements) {
        DynamicVar target(owned);
        ASSERT_EQ(usageOf(owned), 2);
        // The target holds the second reference, so the count falls from 2 to 1 whichever kind
        // replaces the text.
        target = replacement;
        EXPECT_EQ(usageOf(owned), 1) << "type " << replacement.getType();
        EXPECT_EQ(target.getType(), replacement.getType());
    }

    DynamicVar target(owned);
    // One variable goes through date, number, shared text and time, so a leftover of the previous
    // kind would show in the next reading.
    target = DynamicVar(Date(29, 2, 2008));
    EXPECT_EQ(show(target.toDate()), "29.2.2008");
    target = 42;
    EXPECT_EQ(text(target.toString()), "42");
    target = owned;
    EXPECT_EQ(usageOf(owned), 2);
    target = Time(4, 5, 6);
    EXPECT_EQ(usageOf(owned), 1);
    EXPECT_EQ(show(target.toTime()), "4:5:6");
}

TEST(DynamicVar, ClearLeavesPlainValuesEmpty)
{
    DynamicVar values[] = {DynamicVar(), DynamicVar(Date(1, 1, 2000)), DynamicVar(Time(1, 2, 3)), DynamicVar(5),
                           DynamicVar(2.0)};
    for (DynamicVar& value : values) {
        value.clear();
        EXPECT_EQ(value.getType(), 0);
        EXPECT_EQ(text(value.toString()), "");
    }
}

TEST(DynamicVar, DateAndTimeFallBackToTheClock)
{
    const DynamicVar others[] = {DynamicVar(), DynamicVar("29.2.2008"), DynamicVar(3), DynamicVar(1.5),
                                 DynamicVar(Time(23, 59, 58))};
    for (const DynamicVar& value : others) {
        const struct tm before = localNow();
        const Date fromVariable = value.toDate();
        const Date constructed(value);
        const struct tm after = localNow();
        // The tm fields count months from 0 and years from 1900, hence the additions.
        const Date dayBefore(before.tm_mday, before.tm_mon + 1, before.tm_year + 1900);
        const Date dayAfter(after.tm_mday, after.tm_mon + 1, after.tm_year + 1900);
        // The day may change between the two clock readings, so either day is accepted.
        for (const Date& d : {fromVariable, constructed})
            EXPECT_TRUE(show(d) == show(dayBefore) || show(d) == show(dayAfter))
                << show(d) << " for type " << value.getType();
    }

    const DynamicVar untimed[] = {DynamicVar(), DynamicVar("23:59:58"), DynamicVar(Date(29, 2, 2008))};
    for (const DynamicVar& value : untimed) {
        const struct tm before = localNow();
        const Time fromVariable = value.toTime();
        const Time constructed(value);
        const struct tm after = localNow();
        // Seconds since midnight make the range check a plain comparison: 23:59:58 is 86398.
        const int first = before.tm_hour * 3600 + before.tm_min * 60 + before.tm_sec;
        const int last = after.tm_hour * 3600 + after.tm_min * 60 + after.tm_sec;
        if (last < first)
            continue; // midnight passed in between
        for (const Time& t : {fromVariable, constructed}) {
            const int got = t.hour * 3600 + t.minute * 60 + t.second;
            EXPECT_TRUE(got >= first && got <= last) << show(t) << " for type " << value.getType();
        }
    }

    // A value of the matching kind is handed over unchanged instead of being replaced by the
    // clock.
    const DynamicVar date(Date(29, 2, 2008));
    EXPECT_EQ(show(Date(date)), "29.2.2008");
    const DynamicVar time(Time(23, 59, 58));
    EXPECT_EQ(show(Time(time)), "23:59:58");
}

} // namespace
