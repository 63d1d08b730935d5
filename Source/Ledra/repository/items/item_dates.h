#pragma once
// The items' creation and modification times: days since 30 December 1899 00:00 local
// time, the fraction being the time of day, as a double; exact to the millisecond
// through the query helper's local date-time (qor/vcl/query.h). Days before that
// date simply count back on the number line.

#include <QLocale>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "qor/string.h"
#include "qor/vcl/query.h"

// The current local time as such a number, to the millisecond.
double currentItemDate();

// The local date-time of such a number, rounded to the millisecond.
qor::vcl::LocalDateTime localDateTimeOfItemDate(double days);

// The number of a local date-time.
double itemDateOf(const qor::vcl::LocalDateTime& value);

// Such a number as users read it (lists, the XML export): the short date of the
// default locale (the system's unless the program sets another), a blank and the
// locale's long time without a time-zone name; the date alone at exactly midnight.
qor::STRING itemDateText(double days);

// itemDateText for many numbers: the default locale and its time notation taken once,
// when the object is made.
class ItemDateFormat {
public:
    // Without keepTexts nothing is kept but the last date's text: for a writer whose
    // dates seldom repeat.
    explicit ItemDateFormat(bool keepTexts = true);
    qor::STRING text(double days) const;

private:
    QLocale locale;
    QString timeFormat;
    bool keepTexts;
    // The texts written so far by their second: the files of a folder were mostly
    // written within a few seconds, and the locale's formatting is the dear part.
    mutable std::unordered_map<int64_t, qor::STRING> written;
    // The date part of the last text, by its day: the texts of a list come mostly in
    // the order of their dates, many of one day.
    mutable int64_t lastDay = 0;
    mutable QString lastDayText;
};

// While it lives, itemDateText on the calling thread formats with one ItemDateFormat,
// made when the outermost such scope began: for a writer of many dates (an export),
// which then takes the locale and its time notation once.
class ItemDateTexts {
public:
    ItemDateTexts();
    ~ItemDateTexts();
    ItemDateTexts(const ItemDateTexts&) = delete;
    ItemDateTexts& operator=(const ItemDateTexts&) = delete;

private:
    std::unique_ptr<ItemDateFormat> format; // only in the outermost scope
};

// The widest texts itemDateText writes, for a column that must hold any date: a date
// of each month with a two-digit day, at a time before and one after noon with
// two-digit hours, minutes and seconds.
std::vector<qor::STRING> widestItemDateTexts();

// Reads a local date-time typed in the notation of itemDateText, leniently: blanks
// around and between the parts do not count, days, months, hours, minutes and seconds
// may have one digit or two, the year two digits or four (two digits give the year
// of the hundred that begins 50 years before the current one), the seconds may be
// left out or carry a fraction, which is dropped; a date alone is midnight. False,
// and the value untouched, for a text that is no such date-time (a day beyond its
// month's length included).
bool readItemDateText(const qor::STRING& text, qor::vcl::LocalDateTime& value);
