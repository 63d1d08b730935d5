#pragma once
// An item's reminder date (THE_ITEM::reminderDate): seconds since 1970-01-01 00:00
// UTC, 0 for none, and the text in which users read and type it, the local date and
// time in the notation of itemDateText (item_dates.h). Local time is UTC moved by the
// offset that the system's time-zone database gives for the instant, so every time
// reads back as it was typed, on the days the offset changes too (but for the hour a
// change back repeats, which reads as its first pass); days count by the proleptic
// Gregorian calendar; 64-bit seconds reach far beyond 2038. Also the clock that says
// which reminders are due.

#include <cstdint>

#include "qor/exceptions.h"
#include "qor/string.h"

// A text that holds no date and time: "'", the text, "' is not a valid date and time".
class DateTimeConvertError : public qor::LibraryException {
public:
    explicit DateTimeConvertError(const qor::STRING& text);
};

// The seconds of a local date and time typed as readItemDateText reads it (a date
// alone is midnight), a fraction of a second dropped: the local time moved back by
// the offset in force then. A time that the change back repeats is its first pass; one
// that the change forward skips is read by the offset before the change (02:30 on the
// skipping night is 03:30 after it). DateTimeConvertError for a text that does not read.
int64_t reminderDateOfText(const qor::STRING& text);

// The local date and time of the seconds as itemDateText writes it (the date alone at
// midnight): the UTC date and time moved forward by the offset in force at the instant.
// qor::IllegalDate for seconds whose year a date cannot hold.
qor::STRING reminderDateText(int64_t seconds);

// Now in whole seconds since 1970-01-01 00:00 UTC: the installed reminder clock's
// (repository_services.h), else the system clock's.
int64_t reminderClockNow();
