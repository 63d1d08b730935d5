/*
 * Writes the rows of a query to a CSV or an XML file. An ExportDataSet runs its query when its
 * fields or its first row are asked for, and both exports then pull rows through next(). The CSV
 * export streams them through a text buffer, while the XML export builds the whole element tree
 * before it writes. Values are converted by the kind of their column, and dates and times first
 * pass through stampOf, because the databases deliver them in different forms. ExportFile turns
 * each failed open, write or close into an exception.
 */
#include "Source/qvrViewer/export_data.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <utility>

#include "Source/qvrViewer/parameter_gui.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/number_text.h"
#include "qor/vcl/qt_text.h"

using qor::STRING;
using qor::vcl::ColumnKind;
using qor::vcl::fromQString;

namespace {

// Atomic, so that data sets made in different threads still get different numbers; the first one
// is 1.
std::atomic<std::uint64_t> lastSerial{0};

// The whole-day part of a date-time is zero on this day, the item dates' day 0.
const QDate dayZero(1899, 12, 30);

// A date and a time of day, as a date-time field holds them; no time zone is asked,
// which would cost a look at the zone's file for every value.
struct Stamp {
    // Invalid when the value was a time of day alone; dateOf checks for that.
    QDate date;
    QTime time;
};

// The value of a date, time or date-time field: Qt's own type from PostgreSQL, the
// ISO text SQLite holds ("2024-01-05", "08:30:00", "2024-01-05T08:30:00.000" or with
// a blank). ConversionError for a text that is none.
Stamp stampOf(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime read = value.toDateTime();
        return {read.date(), read.time()};
    }
    // A date alone stands for its midnight.
    case QMetaType::QDate:
        return {value.toDate(), QTime(0, 0)};
    case QMetaType::QTime:
        return {QDate(), value.toTime()};
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    Stamp read;
    // A dash at the fifth place tells a date from a time such as "08:30:00", and ten characters
    // are the length of "2024-01-05".
    if (text.size() >= 10 && text.at(4) == QLatin1Char('-')) {
        read.date = QDate::fromString(QStringView(text).left(10), Qt::ISODate);
        const QStringView rest = QStringView(text).mid(10);
        // Nothing after the date means midnight. A rest that starts with neither "T" nor a blank
        // gives an invalid time, so a text such as "2024-01-05x" ends in the ConversionError
        // below.
        read.time = rest.isEmpty() ? QTime(0, 0)
                    : (rest.front() == QLatin1Char('T') || rest.front() == QLatin1Char(' '))
                        ? QTime::fromString(rest.mid(1).toString(), Qt::ISODateWithMs)
                        : QTime();
        if (read.date.isValid() && read.time.isValid())
            return read;
    } else if (const QTime alone = QTime::fromString(text, Qt::ISODateWithMs); alone.isValid()) {
        return {QDate(), alone};
    }
    throw ConversionError(QStringLiteral("'%1' is not a valid date and time").arg(value.toString()));
}

QDate dateOf(const QVariant& value)
{
    const Stamp read = stampOf(value);
    // stampOf accepts a time alone and leaves its date invalid, which is no answer for a date
    // field.
    if (!read.date.isValid())
        throw ConversionError(QStringLiteral("'%1' is not a valid date").arg(value.toString()));
    return read.date;
}

QTime timeOf(const QVariant& value) { return stampOf(value).time; }

QString dateTimeText(const Stamp& value)
{
    return systemDateText(value.date) + QLatin1Char(' ') + systemTimeText(value.time);
}

// An integer field's decimal text, 64 bits whole; a value that is no number as it is.
QString integerText(const QVariant& value)
{
    // The flag tells a real 0 from a text that could not be read as a number.
    bool number = false;
    const qlonglong whole = value.toLongLong(&number);
    return number ? QString::number(whole) : value.toString();
}

// One character of a CSV text as csvQuote writes it.
inline void appendCsvCharacter(std::string& out, char c)
{
    switch (c) {
    case '"':
        out += "\"\"";
        break;
    case '\'':
        out += "\\'";
        break;
    case '\\':
        out += "\\\\";
        break;
    // Carriage returns are dropped, so a line end of two characters inside a text becomes a single
    // line feed.
    case '\r':
        break;
    default:
        out += c;
    }
}

void appendCsvQuoted(std::string& out, const char* text, std::size_t size)
{
    out += '"';
    for (std::size_t i = 0; i < size; ++i)
        appendCsvCharacter(out, text[i]);
    out += '"';
}

void appendAscii(std::string& out, const QString& text) { out += text.toLatin1().toStdString(); }

// The text quoted as csvQuote quotes it, in UTF-8, in one pass without a copy between.
void appendCsvQuotedUtf8(std::string& out, const QString& text)
{
    out += '"';
    const QChar* c = text.constData();
    const QChar* const end = c + text.size();
    for (; c < end; ++c) {
        const char16_t unit = c->unicode();
        // Only ASCII characters can need escaping; the bytes of longer UTF-8 sequences are all
        // 0x80 or above and cannot be taken for a quote or a backslash.
        if (unit < 0x80) {
            appendCsvCharacter(out, static_cast<char>(unit));
            continue;
        }
        char32_t code = unit;
        // The increment inside the call steps over the low half, so the loop does not meet it
        // again.
        if (QChar::isHighSurrogate(unit) && c + 1 < end && QChar::isLowSurrogate(c[1].unicode()))
            code = QChar::surrogateToUcs4(unit, (++c)->unicode());
        else if (QChar::isSurrogate(unit))
            code = 0xFFFD; // a lone half of a pair: the replacement character, as toUtf8 writes it
        // The size of the code decides the number of bytes: U+00E9 gives C3 A9, and U+20AC gives
        // E2 82 AC.
        if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        // The lowest six bits form the last byte of all three sequence lengths.
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    out += '"';
}

// The texts of the dates met so far: the system's format is read anew for every call
// of QLocale, and a report's dates come again and again.
class DateTexts {
public:
    // The reference points into the map and may dangle after the next call, which can empty the
    // map; use it at once.
    const std::string& of(const QDate& date)
    {
        constexpr std::size_t kept = 4096;
        const qint64 day = date.toJulianDay();
        auto found = texts.find(day);
        if (found != texts.end())
            return found->second;
        // The map is emptied as a whole at 4096 dates, which bounds its memory without keeping
        // track of age.
        if (texts.size() >= kept)
            texts.clear();
        return texts.emplace(day, systemDateText(date).toUtf8().toStdString()).first->second;
    }

private:
    std::unordered_map<qint64, std::string> texts;
};

// One field's CSV form at the end of out.
void appendCsvField(std::string& out, ColumnKind kind, const QVariant& value, bool utf8, DateTexts& dates)
{
    // NULL leaves the field empty without quotes, while an empty text is written as a pair of
    // quotes, so a reader can tell them apart.
    if (value.isNull())
        return;
    switch (kind) {
    case ColumnKind::text:
    case ColumnKind::memo: {
        const QString text = value.toString();
        if (utf8) {
            appendCsvQuotedUtf8(out, text);
        } else {
            // The text is converted first and escaped afterwards, byte by byte in the converted
            // form.
            const STRING ansi = fromQString(text);
            appendCsvQuoted(out, ansi.getText(), static_cast<std::size_t>(ansi.getLength()));
        }
        return;
    }
    case ColumnKind::integer: {
        bool number = false;
        const qlonglong whole = value.toLongLong(&number);
        if (!number) {
            appendAscii(out, value.toString());
            return;
        }
        // The longest 64-bit number, -9223372036854775808, takes 20 characters, so the conversion
        // cannot run out of room.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
        out.append(digits, end);
        return;
    }
    case ColumnKind::boolean:
        out += value.toBool() ? '1' : '0';
        return;
    case ColumnKind::floating: {
        // Fixed notation, six decimals, '.' whatever the locale: to_chars knows none.
        char digits[400];
        // The largest double has 309 digits before the point; with sign, point and six decimals
        // that makes 317 characters, which fit. The value 2.5 is written as 2.500000.
        const auto written = std::to_chars(digits, digits + sizeof digits, value.toDouble(), std::chars_format::fixed, 6);
        out.append(digits, written.ptr);
        return;
    }
    case ColumnKind::date:
        out += dates.of(dateOf(value));
        return;
    case ColumnKind::time:
        out += systemTimeText(timeOf(value)).toUtf8().toStdString();
        return;
    case ColumnKind::dateTime: {
        const Stamp read = stampOf(value);
        // Only the date goes through the kept texts; the time is formatted anew for each value.
        out += dates.of(read.date);
        out += ' ';
        out += systemTimeText(read.time).toUtf8().toStdString();
        return;
    }
    case ColumnKind::binary:
    case ColumnKind::other:
        break;
    }
    // Binary and other kinds get here only with a value, as a NULL has already returned as an
    // empty field.
    throw qor::LibraryException(unknownTypeText);
}

// A character that may stand in an XML name, and one that may start it (XML 1.0,
// fifth edition; ':' left out, which would name a namespace prefix).
bool isNameStart(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameCharacter(char32_t c)
{
    // Digits, the dash and the dot may follow in a name but not start it, a difference that
    // xmlName relies on.
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// A field's text value in the XML document.
QString xmlFieldText(ColumnKind kind, const QVariant& value, int precision)
{
    // Floating fields come before the NULL test because a NULL there is written as a formatted
    // zero; in the other kinds it gives an empty text.
    if (kind == ColumnKind::floating)
        return qor::vcl::toQString(qor::formatFloat(value.isNull() ? 0.0 : value.toDouble(), 0, precision));
    if (value.isNull())
        return QString();
    switch (kind) {
    case ColumnKind::integer:
        return integerText(value);
    case ColumnKind::boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ColumnKind::date:
        return systemDateText(dateOf(value));
    case ColumnKind::time:
        return systemTimeText(timeOf(value));
    case ColumnKind::dateTime: {
        const Stamp read = stampOf(value);
        // A value on day 0 carries a time of day only, so 1899-12-30 08:30 is written without its
        // date.
        return read.date == dayZero ? systemTimeText(read.time) : dateTimeText(read);
    }
    case ColumnKind::binary:
        // Bytes as they are could hold what no XML text may: their hexadecimal digits.
        return QString::fromLatin1(value.toByteArray().toHex());
    // Texts and kinds without a case of their own are written as the value's plain text; unlike
    // the CSV form, no kind is refused.
    default:
        return value.toString();
    }
}

// The file an export writes, made anew.
class ExportFile {
public:
    explicit ExportFile(const STRING& name) : name(name)
    {
        // Mode "wb" empties an existing file and writes the bytes without changing line ends.
        file.reset(std::fopen(qor::systemName(name).c_str(), "wb"));
        if (!file)
            throw qor::OpenWriteError(name, errno);
    }
    void write(const char* bytes, std::size_t size)
    {
        if (size > 0 && std::fwrite(bytes, 1, size, file.get()) != size)
            throw qor::WriteError(name, errno);
    }
    void close()
    {
        // The handle is released first, so that the owning pointer does not close it a second time
        // when fclose fails. fclose also writes out what is still buffered, so a full disk may
        // show only here. After this call the object holds no file and must not be written to.
        FILE* open = file.release();
        if (std::fclose(open) != 0)
            throw qor::WriteError(name, errno);
    }

private:
    STRING name;
    qor::FilePointer file;
};

} // namespace

// Nothing is read here; the query runs at the first call of fields() or next().
ExportDataSet::ExportDataSet(STRING databaseName, STRING sql, std::vector<qor::vcl::NamedValue> values)
    : databaseName(std::move(databaseName)), sql(std::move(sql)), values(std::move(values)), serialNumber(++lastSerial)
{
}

const std::vector<qor::vcl::ResultColumn>& ExportDataSet::fields()
{
    // The query runs once and its result is kept, so asking for the columns first costs no row and
    // no second run.
    if (!rows)
        rows.emplace(databaseName, sql, values);
    return rows->columns();
}

bool ExportDataSet::next()
{
    fields();
    return rows->next();
}

// The text a"b comes back as "a""b" with the outer quotes included; a backslash or an apostrophe
// gets a backslash before it.
STRING csvQuote(const STRING& text)
{
    std::string quoted;
    appendCsvQuoted(quoted, text.getText(), static_cast<std::size_t>(text.getLength()));
    STRING result(quoted.c_str());
    return result;
}

void exportDataSetCsv(ExportDataSet& dataSet, const STRING& fileName, bool utf8, const ExportProgress& progress)
{
    // Opening the file first makes an unwritable name fail before this function asks for the
    // query. In turn, a query that fails then leaves an empty file behind.
    ExportFile file(fileName);
    const std::vector<qor::vcl::ResultColumn>& fields = dataSet.fields();
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += fields[i].name.toLower().toUtf8().toStdString();
    }
    out += '\n';
    constexpr std::size_t flushSize = 1 << 16;
    DateTexts dates;
    try {
        while (dataSet.next()) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                appendCsvField(out, fields[i].kind, dataSet.value(static_cast<int>(i)), utf8, dates);
                // Commas stand between the fields and the line feed follows the last one, so a row
                // of three fields gets two commas.
                out += i + 1 < fields.size() ? ',' : '\n';
            }
            // The size is looked at after whole rows, so the buffer can pass 65536 bytes by the
            // length of one row.
            if (out.size() >= flushSize) {
                file.write(out.data(), out.size());
                out.clear();
            }
            // A true answer ends the export early without an error: the row just added is kept and
            // the file is completed as usual.
            if (progress && progress(dataSet))
                break;
        }
    } catch (...) {
        // The rows before the failing one stay in the file.
        file.write(out.data(), out.size());
        file.close();
        // The first failure goes on to the caller, unless the write or close above throws an error
        // of its own, which then takes its place.
        throw;
    }
    // Writes what is left since the last flush; a small export is written here as a whole.
    file.write(out.data(), out.size());
    file.close();
}

STRING xmlName(const QString& name)
{
    QString made;
    // Whole code points are walked, so a character stored as a surrogate pair is judged once and
    // replaced by one underscore, not two.
    const QList<uint> characters = name.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i];
        // A character that may stand in a name but not start it is kept behind an underscore, so
        // "2nd total" becomes "_2nd_total". One that may not stand in a name at all is simply
        // replaced, so "#a" becomes "_a".
        if (i == 0 && !isNameStart(c) && isNameCharacter(c))
            made += QLatin1Char('_');
        if (isNameCharacter(c))
            made += QString::fromUcs4(&c, 1);
        else
            made += QLatin1Char('_');
    }
    if (made.isEmpty())
        made = QStringLiteral("_");
    return fromQString(made);
}

// Makes one element of the data set's current row and does not move to another; next() must have
// delivered that row. Memo fields become child elements, the other fields attributes. The caller
// owns the result.
qor::xml::Any* recordToXml(ExportDataSet& dataSet, const STRING& recordName, int precision)
{
    auto* record = new qor::xml::Any(xmlName(qor::vcl::toQString(recordName)));
    std::vector<std::pair<STRING, STRING>> attributes;
    std::vector<qor::xml::Element*> memos;
    const std::vector<qor::vcl::ResultColumn>& fields = dataSet.fields();
    try {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const STRING name = xmlName(fields[i].name.toLower());
            const QVariant value = dataSet.value(static_cast<int>(i));
            if (fields[i].kind == ColumnKind::memo) {
                auto* memo = new qor::xml::Any(name);
                memos.push_back(memo);
                // A NULL memo still gets its element, with an empty text inside.
                memo->addObject(new qor::xml::CData(fromQString(value.toString())), true);
            } else {
                attributes.emplace_back(name, fromQString(xmlFieldText(fields[i].kind, value, precision)));
            }
        }
    } catch (...) {
        // The memos are not yet part of the record at this point, so each must be freed on its
        // own.
        for (qor::xml::Element* memo : memos)
            delete memo;
        delete record;
        throw;
    }
    record->setStringAttributes(attributes);
    // The memos are attached only after every field has been converted, which keeps the cleanup
    // above simple.
    for (qor::xml::Element* memo : memos)
        record->addObject(memo, true);
    return record;
}

// Takes the rows from the data set's present position to its end, so a data set already read
// through gives an empty table element. The caller owns the result.
qor::xml::Any* dataSetToXml(ExportDataSet& dataSet, const STRING& tableName, const STRING& recordName, int precision)
{
    auto* table = new qor::xml::Any(xmlName(qor::vcl::toQString(tableName)));
    try {
        while (dataSet.next())
            table->addObject(recordToXml(dataSet, recordName, precision), true);
    } catch (...) {
        // A record that fails has freed itself in recordToXml, which leaves only the table with
        // its finished records.
        delete table;
        throw;
    }
    return table;
}

void exportDataSetXml(ExportDataSet& dataSet, const STRING& fileName, const STRING& tableName,
                      const STRING& recordName)
{
    constexpr int precision = 2;
    ExportFile file(fileName);
    // All records stand in memory before the first byte is written, so the need for memory grows
    // with the result, and a failing row leaves the file empty.
    const std::unique_ptr<qor::xml::Any> table(dataSetToXml(dataSet, tableName, recordName, precision));
    const STRING text = table->generateWithHeader(table->getTag(), STRING());
    file.write(text.getText(), static_cast<std::size_t>(text.getLength()));
    file.close();
}
