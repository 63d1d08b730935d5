/*
 * Builds, copies and converts the variant's values. The payload is a raw union, so values with a
 * constructor go in by placement new, and the type alone tells clear() whether a STRING has to be
 * destroyed. The conversions go by the type too: toString() throws for dates and times, while
 * toDate() and toTime() fall back on the local clock. The converting members of Date, Time and
 * STRING at the end pass through them.
 */
#include "qor/dynamic_var.h"

#include <cstring>
#include <ctime>
#include <new>

#include "qor/exceptions.h"
#include "qor/number_text.h"

namespace qor {

namespace {

struct tm localNow()
{
    // localtime_r, unlike localtime, need not load the time zone itself, so this comes first.
    initTimeZone();
    const time_t now = time(nullptr);
    struct tm fields{};
    localtime_r(&now, &fields);
    return fields;
}

} // namespace

DynamicVar::DynamicVar(const STRING& text) : type(textType) { new (&payload.text) STRING(text); }

DynamicVar::DynamicVar(STRING&& text) noexcept : type(textType) { new (&payload.text) STRING(std::move(text)); }

DynamicVar::DynamicVar(const char* text) : type(textType) { new (&payload.text) STRING(text); }

DynamicVar& DynamicVar::operator=(const STRING& text)
{
    if (type == textType) {
        payload.text = text;
        return *this;
    }
    // The type stays empty until the new STRING is built, so clear() cannot destroy one that does
    // not exist.
    clear();
    new (&payload.text) STRING(text);
    type = textType;
    return *this;
}

DynamicVar& DynamicVar::operator=(STRING&& text) noexcept
{
    if (type == textType) {
        payload.text = std::move(text);
        return *this;
    }
    clear();
    new (&payload.text) STRING(std::move(text));
    type = textType;
    return *this;
}

DynamicVar::DynamicVar(long long value) : type(integerType) { payload.integer = value; }

DynamicVar::DynamicVar(double value) : type(floatType) { payload.real = value; }

DynamicVar::DynamicVar(const Date& value) : type(dateType) { new (&payload.date) Date(value); }

DynamicVar::DynamicVar(const Time& value) : type(timeType) { new (&payload.time) Time(value); }

DynamicVar::DynamicVar(const DynamicVar& other) { copyFrom(other); }

DynamicVar& DynamicVar::operator=(const DynamicVar& other)
{
    // Clearing first would release the text that a self-assignment still has to copy.
    if (this != &other) {
        clear();
        copyFrom(other);
    }
    return *this;
}

void DynamicVar::copyFrom(const DynamicVar& other)
{
    switch (other.type) {
    case textType:
        new (&payload.text) STRING(other.payload.text);
        break;
    case dateType:
        new (&payload.date) Date(other.payload.date);
        break;
    case timeType:
        new (&payload.time) Time(other.payload.time);
        break;
    default:
        std::memcpy(payload.bytes, other.payload.bytes, sizeof payload.bytes);
        break;
    }
    // Set last: if a copy above throws, this variable still counts as empty.
    type = other.type;
}

STRING DynamicVar::toString() const
{
    switch (type) {
    case emptyType:
        return STRING();
    case textType:
        return payload.text;
    case integerType:
        return formatNumber(payload.integer, 0, '0', 0);
    case floatType:
        return formatFloat(payload.real, 0, -1, 0);
    default:
        throw InvalidConversionError();
    }
}

Date DynamicVar::toDate() const
{
    const struct tm now = localNow();
    // The C fields count months from 0 and years from 1900: month 0 and year 124 are January 2024.
    const Date today(now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
    return type == dateType ? payload.date : today;
}

Time DynamicVar::toTime() const
{
    if (type == timeType)
        return payload.time;
    const struct tm now = localNow();
    return Time(now.tm_hour, now.tm_min, now.tm_sec);
}

Date::Date(const DynamicVar& value) : Date(value.toDate()) {}

Time::Time(const DynamicVar& value) : Time(value.toTime()) {}

void STRING::assignDynamicVar(const DynamicVar& value) { assign(value.toString()); }

} // namespace qor
