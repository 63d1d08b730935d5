#include "Source/Ledra/repository/items/item_dates.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

#include "qor/date_time.h"
#include "qor/vcl/qt_text.h"

namespace {

constexpr int64_t millisecondsPerDay = 86400000;

// Days from 1 January 1970 back to 30 December 1899.
int64_t epochDays() { return qor::GregorianTrait::toDays(30, 12, 1899); }

// The locale's long time format without its time-zone fields (runs of an unquoted 't')
// and the blanks that separated them.
QString timeFormatWithoutZone(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString kept;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && c == u't') {
            while (i + 1 < format.size() && format[i + 1] == u't')
                ++i;
            while (!kept.isEmpty() && kept.back().isSpace())
                kept.chop(1);
            while (i + 1 < format.size() && format[i + 1].isSpace() && kept.isEmpty())
                ++i;
            continue;
        }
        kept += c;
    }
    return kept.trimmed();
}

// The format with its numeric sections taking one digit or two ("dd" as "d", "HH" as
// "H", ...) and its year section as given; names of days and months and quoted text
// stay as they are.
QString loosened(const QString& format, const QString& yearSection)
{
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        qsizetype run = 1;
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted) {
            while (i + run < format.size() && format[i + run] == c)
                ++run;
        }
        if (!quoted && c == u'y')
            result += yearSection;
        else if (!quoted && run <= 2 && QStringLiteral("dMHhms").contains(c))
            result += c;
        else
            result += format.mid(i, run);
        i += run;
    }
    return result;
}

// The index of the first unquoted letter in a loosened format, -1 when none.
qsizetype sectionIndex(const QString& format, QChar letter)
{
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'\'')
            quoted = !quoted;
        else if (!quoted && format[i] == letter)
            return i;
    }
    return -1;
}

// The loosened time format as written, with a fraction after the seconds, and without
// the seconds (and the separator before them).
std::vector<QString> timeFormats(const QString& format)
{
    std::vector<QString> formats{format};
    const qsizetype seconds = sectionIndex(format, u's');
    const qsizetype minutes = sectionIndex(format, u'm');
    if (seconds < 0)
        return formats;
    formats.push_back(QString(format).insert(seconds + 1, QStringLiteral(".z")));
    if (minutes >= 0 && minutes < seconds)
        formats.push_back(QString(format).remove(minutes + 1, seconds - minutes));
    return formats;
}

// A two-digit year in the hundred years that begin 50 years before the current one.
int windowedYear(int twoDigits)
{
    const int first = QDate::currentDate().year() - 50;
    const int year = first - first % 100 + twoDigits;
    return year < first ? year + 100 : year;
}

} // namespace

double currentItemDate()
{
    struct timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct tm local{};
    ::localtime_r(&now.tv_sec, &local);
    return itemDateOf({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                       local.tm_sec, static_cast<int>(now.tv_nsec / 1000000)});
}

qor::vcl::LocalDateTime localDateTimeOfItemDate(double days)
{
    const auto milliseconds = static_cast<int64_t>(std::llround(days * double(millisecondsPerDay)));
    int64_t day = milliseconds / millisecondsPerDay;
    int64_t ofDay = milliseconds % millisecondsPerDay;
    if (ofDay < 0) {
        ofDay += millisecondsPerDay;
        --day;
    }
    int dayOfMonth = 1;
    int month = 1;
    int64_t year = 1970;
    qor::GregorianTrait::fromDays(day + epochDays(), dayOfMonth, month, year);
    return {static_cast<int>(year),
            month,
            dayOfMonth,
            static_cast<int>(ofDay / 3600000),
            static_cast<int>(ofDay / 60000 % 60),
            static_cast<int>(ofDay / 1000 % 60),
            static_cast<int>(ofDay % 1000)};
}

double itemDateOf(const qor::vcl::LocalDateTime& value)
{
    const int64_t day = qor::GregorianTrait::toDays(value.day, value.month, value.year) - epochDays();
    const int64_t ofDay = ((int64_t{value.hour} * 60 + value.minute) * 60 + value.second) * 1000 + value.millisecond;
    return double(day * millisecondsPerDay + ofDay) / double(millisecondsPerDay);
}

ItemDateFormat::ItemDateFormat(bool keepTexts) : timeFormat(timeFormatWithoutZone(locale)), keepTexts(keepTexts) {}

qor::STRING ItemDateFormat::text(double days) const
{
    // Bounded, for a caller that formats without end.
    constexpr std::size_t keptTexts = 1 << 16;
    const auto instant = static_cast<int64_t>(std::llround(days * double(millisecondsPerDay)));
    // The text shows the seconds, so the instants of one second share it; all but the
    // exact midnight, which shows the date alone.
    const bool midnight = instant % millisecondsPerDay == 0;
    const int64_t second = instant / 1000 - (instant % 1000 < 0 ? 1 : 0);
    if (keepTexts && !midnight)
        if (const auto found = written.find(second); found != written.end())
            return found->second;
    const qor::vcl::LocalDateTime at = localDateTimeOfItemDate(days);
    const int64_t day = qor::GregorianTrait::toDays(at.day, at.month, at.year);
    if (lastDayText.isNull() || day != lastDay) {
        lastDayText = locale.toString(QDate(at.year, at.month, at.day), QLocale::ShortFormat);
        lastDay = day;
    }
    QString text = lastDayText;
    if (at.hour != 0 || at.minute != 0 || at.second != 0 || at.millisecond != 0)
        text += u' ' + locale.toString(QTime(at.hour, at.minute, at.second), timeFormat);
    if (midnight || !keepTexts)
        return qor::vcl::fromQString(text);
    if (written.size() >= keptTexts)
        written.clear();
    return written.emplace(second, qor::vcl::fromQString(text)).first->second;
}

namespace {

thread_local const ItemDateFormat* formatOfThisThread = nullptr;

} // namespace

ItemDateTexts::ItemDateTexts()
{
    if (!formatOfThisThread) {
        format = std::make_unique<ItemDateFormat>();
        formatOfThisThread = format.get();
    }
}

ItemDateTexts::~ItemDateTexts()
{
    if (format)
        formatOfThisThread = nullptr;
}

qor::STRING itemDateText(double days)
{
    if (const ItemDateFormat* format = formatOfThisThread)
        return format->text(days);
    return ItemDateFormat().text(days);
}

std::vector<qor::STRING> widestItemDateTexts()
{
    std::vector<qor::STRING> texts;
    for (int month = 1; month <= 12; ++month)
        for (const int hour : {10, 22})
            texts.push_back(itemDateText(itemDateOf({2088, month, 28, hour, 58, 58, 0})));
    return texts;
}

bool readItemDateText(const qor::STRING& text, qor::vcl::LocalDateTime& value)
{
    const QLocale locale;
    const QString typed = qor::vcl::toQString(text).simplified();
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString fullYear = loosened(shortDate, QStringLiteral("yyyy"));
    const QString shortYear = loosened(shortDate, QStringLiteral("yy"));
    const std::vector<QString> times = timeFormats(loosened(timeFormatWithoutZone(locale), QString()));

    const auto readDate = [&](const QString& part, QDate& date) {
        date = locale.toDate(part, fullYear);
        if (date.isValid())
            return true;
        // Two digits read as 19xx: the same day in the hundred of the window.
        const QDate read = locale.toDate(part, shortYear);
        date = QDate(windowedYear(read.year() % 100), read.month(), read.day());
        return read.isValid() && date.isValid();
    };
    const auto readTime = [&](const QString& part, QTime& time) {
        for (const QString& format : times) {
            time = locale.toTime(part, format);
            if (time.isValid())
                return true;
        }
        return false;
    };

    QDate date;
    QTime time(0, 0);
    bool read = readDate(typed, date);
    // The date ends at one of the blanks, the time begins after it.
    for (qsizetype blank = typed.indexOf(u' '); !read && blank > 0; blank = typed.indexOf(u' ', blank + 1))
        read = readDate(typed.left(blank), date) && readTime(typed.mid(blank + 1), time);
    if (!read)
        return false;
    value = {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), 0};
    return true;
}
